#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/port_number.h"
#include "serial/serial_port.h"
#include "serial/synchronous_port.h"

namespace orvane {
namespace {

// The rest of what waits in the driver is read at once; this only bounds a driver that stalls.
constexpr DWORD kRestWaitMs = 1000;

constexpr const wchar_t* kOpenFailed = L"CreateFile failed on: %s, reason: %s.\n";
constexpr const wchar_t* kMaskFailed = L"SetCommMask failed on: %s, reason: %s.\n";
constexpr const wchar_t* kGetStateFailed = L"GetCommState failed on: %s, reason: %s.\n";
constexpr const wchar_t* kSetStateFailed = L"SetCommState failed on: %s, reason: %s.\n";
constexpr const wchar_t* kTimeoutsFailed = L"SetCommTimeouts failed on: %s, reason: %s.\n";
constexpr const wchar_t* kEventFailed = L"Unable to create read event on: %s, reason: %s.\n";
constexpr const wchar_t* kWriteEventFailed = L"Unable to create write event handle error: %s.";
constexpr const wchar_t* kWriteFailed = L"Unable to get overlapped write result, reason: %s.";
constexpr const wchar_t* kReadFailed = L"Reading from %s failed, reason: %s.";

// Errors after which the device does not come back on this handle.
bool IsGoneError(DWORD error) {
    return error == ERROR_NOT_READY || error == ERROR_DEVICE_NOT_CONNECTED ||
           error == ERROR_BAD_COMMAND || error == ERROR_INVALID_HANDLE ||
           error == ERROR_ACCESS_DENIED;
}

// A read whose time-out ran out with nothing: Windows completes it with 0 bytes, Wine fails it
// with the time-out status.
bool IsTimeoutError(DWORD error) {
    return error == WAIT_TIMEOUT || error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT ||
           error == ERROR_OPERATION_ABORTED;
}

DWORD TraceLastError(const wchar_t* format, const std::wstring& path) {
    const DWORD error = ::GetLastError();
    const String reason = GetLastErrorText();
    Trace(true, format, path.c_str(), reason.c_str());
    return error;
}

class Event {
public:
    Event() : handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE Get() const { return handle; }

private:
    HANDLE handle;
};

// Set once by InterruptWaits and never reset: every later wait ends at once.
HANDLE InterruptEvent() {
    static const Event interrupt;
    return interrupt.Get();
}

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

// SetCommMask, GetCommState, SetCommState and SetCommTimeouts as SerialPort sets them; 0 or the
// error of the step that failed (traced). A read of one byte ends when the byte arrives or after
// 100 ms with nothing.
DWORD ConfigureLine(HANDLE handle, const std::wstring& path) {
    if (!::SetCommMask(handle, EV_RXCHAR | EV_TXEMPTY)) {
        return TraceLastError(kMaskFailed, path);
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        return TraceLastError(kGetStateFailed, path);
    }
    SetLineFields(dcb);
    if (!::SetCommState(handle, &dcb)) {
        return TraceLastError(kSetStateFailed, path);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutConstant = 200;
    if (!::SetCommTimeouts(handle, &timeouts)) {
        return TraceLastError(kTimeoutsFailed, path);
    }
    return 0;
}

// The wait in milliseconds until `deadline`, rounded up; INFINITE without a deadline.
DWORD MillisecondsUntil(std::optional<SynchronousPort::Clock::time_point> deadline) {
    if (!deadline) {
        return INFINITE;
    }
    const auto left = *deadline - SynchronousPort::Clock::now();
    if (left <= SynchronousPort::Clock::duration::zero()) {
        return 0;
    }
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<decltype(rounded)>(rounded, INFINITE - 1));
}

}  // namespace

namespace synchronous_device {

void InterruptWaits() { ::SetEvent(InterruptEvent()); }

}  // namespace synchronous_device

struct SynchronousPort::Line {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;
    Event readEvent;

    ~Line() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }

    // How a read of up to `capacity` bytes into `buffer` ended, once it is complete: a pending
    // read is waited for until `wait` ends (the deadline or an interrupt) and then cancelled and
    // completed, so that `buffer` is free again when this returns.
    enum class Wait { Completed, Stopped };
    DWORD ReadInto(std::uint8_t* buffer, DWORD capacity, DWORD milliseconds, Wait& wait,
                   DWORD& error);
};

DWORD SynchronousPort::Line::ReadInto(std::uint8_t* buffer, DWORD capacity, DWORD milliseconds,
                                      Wait& wait, DWORD& error) {
    wait = Wait::Completed;
    error = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent.Get();
    ::ResetEvent(readEvent.Get());
    DWORD received = 0;
    if (::ReadFile(handle, buffer, capacity, &received, &overlapped)) {
        return received;
    }
    if (const DWORD failure = ::GetLastError(); failure != ERROR_IO_PENDING) {
        error = IsTimeoutError(failure) ? 0 : failure;
        return 0;
    }
    const HANDLE waits[] = {readEvent.Get(), InterruptEvent()};
    if (::WaitForMultipleObjects(2, waits, FALSE, milliseconds) != WAIT_OBJECT_0) {
        wait = Wait::Stopped;
        ::CancelIoEx(handle, &overlapped);
    }
    if (!::GetOverlappedResult(handle, &overlapped, &received, TRUE)) {
        const DWORD failure = ::GetLastError();
        error = IsTimeoutError(failure) ? 0 : failure;
        return 0;
    }
    return received;
}

void SynchronousPort::LineEnd::operator()(Line* ended) const { delete ended; }

SynchronousPort::~SynchronousPort() { Close(); }

bool SynchronousPort::Open(const std::wstring& portName, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    // The documented device path; with a trailing backslash the driver would get a file name.
    return OpenNode("\\\\.\\COM" + std::to_string(PortNumberFromText(portName)), lastError);
}

bool SynchronousPort::OpenDevice(const std::string& path, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    return OpenNode(path, lastError);
}

bool SynchronousPort::OpenNode(const std::string& path, std::uint32_t& lastError) {
    const std::wstring widePath = DecodeUtf8(path);
    attemptedPath = path;
    Trace(true, L"%s", widePath.c_str());
    if (!IsComDevicePath(path)) {
        // A file or another device is refused before it is opened for writing.
        ::SetLastError(ERROR_INVALID_NAME);
        lastError = TraceLastError(kOpenFailed, widePath);
        return false;
    }
    const HANDLE handle = ::CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError = TraceLastError(kOpenFailed, widePath);
        return false;
    }
    std::unique_ptr<Line, LineEnd> opened(new Line);
    opened->handle = handle;
    opened->path = widePath;
    Trace(true, L"Opened %s as handle 0x%08X, previous device: %s.", widePath.c_str(),
          static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)),
          devicePath.empty() ? L"none" : DecodeUtf8(devicePath).c_str());
    devicePath = path;
    if (opened->readEvent.Get() == nullptr) {
        lastError = TraceLastError(kEventFailed, widePath);
        return false;
    }
    if (const DWORD error = ConfigureLine(handle, widePath); error != 0) {
        lastError = error;
        return false;
    }
    line = std::move(opened);
    return true;
}

bool SynchronousPort::Write(const std::uint8_t* data, std::uint32_t length) {
    if (!line) {
        return false;
    }
    const Event written;
    if (written.Get() == nullptr) {
        const String reason = GetLastErrorText();
        Trace(true, kWriteEventFailed, reason.c_str());
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = written.Get();
    DWORD sent = 0;
    if (!::WriteFile(line->handle, data, length, &sent, &overlapped)) {
        // The port's 200 ms write time-out bounds the wait for a pending write.
        if (::GetLastError() != ERROR_IO_PENDING ||
            !::GetOverlappedResult(line->handle, &overlapped, &sent, TRUE)) {
            const String reason = GetLastErrorText();
            Trace(true, kWriteFailed, reason.c_str());
            return false;
        }
    }
    if (sent < length) {
        const std::wstring reason = FormatWide(L"%u of %u bytes written in 200 ms",
                                               static_cast<std::uint32_t>(sent), length);
        Trace(true, kWriteFailed, reason.c_str());
        return false;
    }
    return true;
}

// One byte is read with the port's 100 ms read time-out, again until it arrives, the deadline
// passes or an interrupt comes; then whatever else waits in the driver joins it.
SynchronousPort::ReadResult SynchronousPort::Read(std::uint8_t* buffer, std::size_t capacity,
                                                  std::optional<Clock::time_point> deadline) {
    if (!line) {
        return {ReadEnd::Gone, 0};
    }
    if (capacity == 0) {
        return {ReadEnd::TimedOut, 0};
    }
    const DWORD room = static_cast<DWORD>(std::min<std::size_t>(capacity, INT_MAX));
    for (;;) {
        if (::WaitForSingleObject(InterruptEvent(), 0) == WAIT_OBJECT_0) {
            return {ReadEnd::Interrupted, 0};
        }
        Line::Wait wait = Line::Wait::Completed;
        DWORD error = 0;
        DWORD received = line->ReadInto(buffer, 1, MillisecondsUntil(deadline), wait, error);
        if (error != 0) {
            if (IsGoneError(error)) {
                return {ReadEnd::Gone, 0};
            }
            Trace(true, kReadFailed, line->path.c_str(), GetErrorText(error).c_str());
            return {ReadEnd::Failed, 0};
        }
        if (received > 0) {
            DWORD errors = 0;
            COMSTAT status{};
            if (room > 1 && ::ClearCommError(line->handle, &errors, &status) &&
                status.cbInQue > 0) {
                received += line->ReadInto(buffer + 1, std::min(status.cbInQue, room - 1),
                                           kRestWaitMs, wait, error);
            }
            return {ReadEnd::Received, received};
        }
        if (wait == Line::Wait::Stopped) {
            const bool interrupted = ::WaitForSingleObject(InterruptEvent(), 0) == WAIT_OBJECT_0;
            return {interrupted ? ReadEnd::Interrupted : ReadEnd::TimedOut, 0};
        }
        if (deadline && Clock::now() >= *deadline) {
            return {ReadEnd::TimedOut, 0};
        }
    }
}

void SynchronousPort::Close() { line.reset(); }

}  // namespace orvane
