/*
 * Opens, configures, writes to and closes a Windows COM port, and hands writes and trace ids to
 * the network line instead when the Device holds one. OpenLine refuses any path that is not a COM
 * device, opens the port for this process alone with overlapped I/O, then ConfigureLine sets the
 * event mask, 115200 8N1 without flow control, the time-outs and a receive purge. The caller's
 * Device is replaced only when every step succeeded. WriteAll makes one overlapped write and waits
 * for it to complete. IsGoneError tells the receive thread which errors mean the device has
 * vanished.
 */
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/handles_win32.h"
#include "serial/port_enumeration.h"
#include "serial/port_number.h"
#include "serial/serial_line.h"
#include "serial/serial_port.h"

namespace orvane {

// The code is read before the error text is fetched and traced, because those calls may overwrite
// the thread's last error; callers return it directly as their result.
DWORD TraceLastError(const wchar_t* format, const std::wstring& path) {
    const DWORD error = ::GetLastError();
    const String reason = GetLastErrorText();
    Trace(true, format, path.c_str(), reason.c_str());
    return error;
}

namespace serial_line {
namespace {

constexpr DWORD kReadTimeoutMs = 100;
constexpr DWORD kWriteTimeoutMs = 200;

constexpr const wchar_t* kOpenFailed = L"CreateFile failed on: %s, reason: %s.\n";
constexpr const wchar_t* kMaskFailed = L"SetCommMask failed on: %s, reason: %s.\n";
constexpr const wchar_t* kGetStateFailed = L"GetCommState failed on: %s, reason: %s.\n";
constexpr const wchar_t* kSetStateFailed = L"SetCommState failed on: %s, reason: %s.\n";
constexpr const wchar_t* kTimeoutsFailed = L"SetCommTimeouts failed on: %s, reason: %s.\n";
constexpr const wchar_t* kPurgeFailed = L"PurgeComm failed on: %s, reason: %s.\n";
constexpr const wchar_t* kWriteEventFailed = L"Unable to create write event handle error: %s.";
constexpr const wchar_t* kWriteFailed = L"Unable to get overlapped write result, reason: %s.";

// IsGoneError searches these five codes; any of them makes the receive thread set DeviceGone.
constexpr DWORD kGoneErrors[] = {ERROR_NOT_READY, ERROR_DEVICE_NOT_CONNECTED, ERROR_BAD_COMMAND,
                                 ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED};

// The line settings: only the listed DCB fields change; the rest stay as the driver gave them.
void SetLineFields(DCB& dcb) {
    dcb.BaudRate = CBR_115200;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
}

// SetCommMask, GetCommState, SetCommState, SetCommTimeouts and PurgeComm in that order; 0 or the
// error of the step that failed (traced).
DWORD ConfigureLine(HANDLE handle, const std::wstring& path) {
    if (!::SetCommMask(handle, EV_RXCHAR | EV_TXEMPTY)) {
        return TraceLastError(kMaskFailed, path);
    }
    DCB dcb{};
    // GetCommState needs DCBlength set to the structure's size before it fills the rest.
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        return TraceLastError(kGetStateFailed, path);
    }
    SetLineFields(dcb);
    if (!::SetCommState(handle, &dcb)) {
        return TraceLastError(kSetStateFailed, path);
    }
    // All other COMMTIMEOUTS fields stay zero, so only these constants bound an operation whatever
    // its length: a write of any size gets 200 ms in all.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = kReadTimeoutMs;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    if (!::SetCommTimeouts(handle, &timeouts)) {
        return TraceLastError(kTimeoutsFailed, path);
    }
    // What arrived before the open answers no poll of this program.
    if (!::PurgeComm(handle, PURGE_RXCLEAR)) {
        return TraceLastError(kPurgeFailed, path);
    }
    return 0;
}

void TraceWriteFailure() {
    const String reason = GetLastErrorText();
    Trace(true, kWriteFailed, reason.c_str());
}

}  // namespace

std::uint32_t DeviceForPortName(const std::wstring& portName, std::string& attempted) {
    // Always 0: the path is built from the number without checking that the port exists, so a
    // missing port only fails later at CreateFileW in OpenLine.
    attempted = ComDevicePath(PortNumberFromText(portName));
    return 0;
}

OpenResult OpenLine(const std::string& path, const std::string& previousPath, Device& device) {
    const std::wstring widePath = DecodeUtf8(path);
    Trace(true, L"%s", widePath.c_str());
    if (!IsComDevicePath(path)) {
        // A file or another device is refused before it is opened for writing.
        ::SetLastError(ERROR_INVALID_NAME);
        // gotDescriptor is false here, so the caller keeps its previous DevicePath.
        return {TraceLastError(kOpenFailed, widePath), false};
    }
    Device opened;
    // Share mode 0 gives this process the port alone. FILE_FLAG_OVERLAPPED is needed because
    // WriteAll and the receive thread both pass an OVERLAPPED on this handle.
    opened.handle.Reset(::CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!opened) {
        return {TraceLastError(kOpenFailed, widePath), false};
    }
    Trace(true, L"Opened %s as handle 0x%08X, previous device: %s.", widePath.c_str(),
          TraceId(opened), previousPath.empty() ? L"none" : DecodeUtf8(previousPath).c_str());
    // A failed configuration still reports gotDescriptor true, so DevicePath records this path.
    // `opened` then goes out of scope and closes the handle, and `device` is left unchanged.
    if (const DWORD error = ConfigureLine(opened.Get(), widePath); error != 0) {
        return {error, true};
    }
    // The caller's device is replaced only here, after the open and every configuration step
    // succeeded.
    device = std::move(opened);
    return {0, true};
}

void CloseLine(Device& device) {
    // Both members are reset, so this works for either kind of line and does nothing more on a
    // device that is already closed.
    device.network.reset();
    device.handle.Reset();
}

// The port's 200 ms write time-out bounds the wait for a pending write.
bool WriteAll(const Device& device, const std::uint8_t* data, std::uint32_t length) {
    if (device.network) {
        return device.network->Write(data, length);
    }
    // Each write gets its own event, and creating it can fail, so a null handle is checked before
    // the write.
    const Event written;
    if (written.Get() == nullptr) {
        const String reason = GetLastErrorText();
        Trace(true, kWriteEventFailed, reason.c_str());
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = written.Get();
    DWORD sent = 0;
    // A synchronous success skips both checks. On ERROR_IO_PENDING, GetOverlappedResult waits
    // (bWait TRUE) until the write ends or its 200 ms time-out ends it. Any other error, or a
    // failed completion, is traced and gives false.
    if (!::WriteFile(device.Get(), data, length, &sent, &overlapped) &&
        (::GetLastError() != ERROR_IO_PENDING ||
         !::GetOverlappedResult(device.Get(), &overlapped, &sent, TRUE))) {
        TraceWriteFailure();
        return false;
    }
    // A time-out completes the write successfully but short: for example, 12 of 40 bytes sent
    // traces "12 of 40 bytes written in 200 ms" and returns false.
    if (sent < length) {
        const std::wstring reason =
            FormatWide(L"%u of %u bytes written in %u ms", static_cast<std::uint32_t>(sent), length,
                       static_cast<std::uint32_t>(kWriteTimeoutMs));
        Trace(true, kWriteFailed, reason.c_str());
        return false;
    }
    return true;
}

bool IsGoneError(std::uint32_t error) {
    return std::find(std::begin(kGoneErrors), std::end(kGoneErrors), error) !=
           std::end(kGoneErrors);
}

std::uint32_t TraceId(const Device& device) {
    if (device.network) {
        return device.network->TraceId();
    }
    // The handle value, cut to 32 bits, is used only to tell lines apart in the trace.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(device.Get()));
}

}  // namespace serial_line
}  // namespace orvane
