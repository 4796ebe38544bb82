#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/serial_port.h"

namespace orvane {
namespace {

constexpr DWORD kReadChunk = 20;
constexpr DWORD kIdlePauseMs = 50;
constexpr DWORD kReadWaitMs = 2000;

constexpr const wchar_t* kOpenFailed = L"CreateFile failed on: %s, reason: %s.\n";
constexpr const wchar_t* kMaskFailed = L"SetCommMask failed on: %s, reason: %s.\n";
constexpr const wchar_t* kGetStateFailed = L"GetCommState failed on: %s, reason: %s.\n";
constexpr const wchar_t* kSetStateFailed = L"SetCommState failed on: %s, reason: %s.\n";
constexpr const wchar_t* kTimeoutsFailed = L"SetCommTimeouts failed on: %s, reason: %s.\n";
constexpr const wchar_t* kThreadFailed = L"Unable to start background thread on: %s, reason: %s.\n";
constexpr const wchar_t* kWriteEventFailed = L"Unable to create write event handle error: %s.";
constexpr const wchar_t* kWriteFailed = L"Unable to get overlapped write result, reason: %s.";

// Errors after which the device does not come back on this handle: unplugged, or the other end of
// a bridged line gone.
bool IsGoneError(DWORD error) {
    return error == ERROR_NOT_READY || error == ERROR_DEVICE_NOT_CONNECTED ||
           error == ERROR_BAD_COMMAND || error == ERROR_INVALID_HANDLE ||
           error == ERROR_ACCESS_DENIED;
}

// Traces `format` with the path and the system's text for the calling thread's last error, and
// gives that error.
DWORD TraceLastError(const wchar_t* format, const std::wstring& path) {
    const DWORD error = ::GetLastError();
    const String reason = GetLastErrorText();
    Trace(true, format, path.c_str(), reason.c_str());
    return error;
}

class Event {
public:
    explicit Event(bool manualReset)
        : handle(::CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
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

// One open COM port with its receive thread. Destroying it stops the thread (cancels its read and
// joins it, never terminates it), then closes the read event and the handle.
struct Connection {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;
    Event readEvent{true};
    Event stopEvent{true};
    OVERLAPPED readOverlapped{};
    std::atomic<bool> stopRequested{false};
    std::thread thread;

    ~Connection() {
        stopRequested = true;
        if (thread.joinable()) {
            ::SetEvent(stopEvent.Get());
            ::CancelIoEx(handle, &readOverlapped);
            thread.join();
        }
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};

}  // namespace

struct SerialPort::Impl {
    std::unique_ptr<Connection> connection;
    State state = State::Closed;
    std::string devicePath;
    std::string attemptedPath;
    std::atomic<bool> deviceGone{false};

    bool OpenNode(const std::string& path, RingBuffer& receiveRing, std::uint32_t& lastError);
};

namespace {

enum class Pass { Continue, Pause };

// Completes the pending read: waits up to 2000 ms for it (or for a stop), cancels it when it is
// still pending and waits for the cancellation, so the buffer and the OVERLAPPED are free again.
// Gives what the read delivered.
DWORD FinishPendingRead(Connection& connection) {
    const HANDLE waits[] = {connection.readEvent.Get(), connection.stopEvent.Get()};
    if (::WaitForMultipleObjects(2, waits, FALSE, kReadWaitMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(connection.handle, &connection.readOverlapped);
    }
    DWORD received = 0;
    if (!::GetOverlappedResult(connection.handle, &connection.readOverlapped, &received, TRUE)) {
        return 0;
    }
    return received;
}

// One pass of the receive loop: take what waits, at most 20 bytes, into the ring.
Pass ReceivePass(Connection& connection, RingBuffer& ring, std::atomic<bool>& deviceGone) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(connection.handle, &errors, &status)) {
        // No count was delivered: nothing to act on.
        if (IsGoneError(::GetLastError())) {
            deviceGone = true;
        }
        return Pass::Pause;
    }
    if (status.cbInQue == 0) {
        return Pass::Pause;
    }
    std::uint8_t buffer[kReadChunk] = {};
    const DWORD wanted = std::min<DWORD>(status.cbInQue, kReadChunk);
    DWORD received = 0;
    ::ResetEvent(connection.readEvent.Get());
    if (::ReadFile(connection.handle, buffer, wanted, &received, &connection.readOverlapped)) {
        ring.Put(buffer, received);
        return Pass::Continue;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING) {
        received = FinishPendingRead(connection);
        ring.Put(buffer, received);
        return Pass::Continue;
    }
    if (IsGoneError(error)) {
        deviceGone = true;
        return Pass::Pause;
    }
    return Pass::Continue;
}

void ReceiveThread(Connection& connection, RingBuffer& ring, std::atomic<bool>& deviceGone) {
    Trace(true, L"Starting background thread, comm port: %s (0x%08X).", connection.path.c_str(),
          static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(connection.handle)));
    while (!connection.stopRequested) {
        if (ReceivePass(connection, ring, deviceGone) == Pass::Pause) {
            // Sleep(50), woken early by a stop.
            ::WaitForSingleObject(connection.stopEvent.Get(), kIdlePauseMs);
        }
    }
    Trace(true, L"Background thread has terminated.");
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

// SetCommMask, GetCommState, SetCommState and SetCommTimeouts in that order; 0 or the error of the
// step that failed (traced).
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

}  // namespace

bool SerialPort::Impl::OpenNode(const std::string& path, RingBuffer& receiveRing,
                                std::uint32_t& lastError) {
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
    auto opened = std::make_unique<Connection>();
    opened->handle = handle;
    opened->path = widePath;
    opened->readOverlapped.hEvent = opened->readEvent.Get();
    Trace(true, L"Opened %s as handle 0x%08X, previous device: %s.", widePath.c_str(),
          static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)),
          devicePath.empty() ? L"none" : DecodeUtf8(devicePath).c_str());
    devicePath = path;
    if (opened->readEvent.Get() == nullptr || opened->stopEvent.Get() == nullptr) {
        lastError = TraceLastError(kThreadFailed, widePath);
        return false;
    }
    if (const DWORD error = ConfigureLine(handle, widePath); error != 0) {
        lastError = error;
        return false;
    }
    // Cleared before the thread starts, so that a loss it sees at once is not lost.
    const bool wasGone = deviceGone.exchange(false);
    try {
        opened->thread = std::thread(ReceiveThread, std::ref(*opened), std::ref(receiveRing),
                                     std::ref(deviceGone));
    } catch (const std::system_error& failure) {
        deviceGone = wasGone;
        lastError = static_cast<std::uint32_t>(failure.code().value());
        Trace(true, kThreadFailed, widePath.c_str(), GetErrorText(failure.code().value()).c_str());
        return false;
    }
    connection = std::move(opened);
    state = State::Opened;
    return true;
}

SerialPort::SerialPort() : impl(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() {
    impl->state = State::None;
    Close();
}

bool SerialPort::Open(const std::wstring& portName, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    // The documented device path; with a trailing backslash the driver would get a file name.
    return impl->OpenNode("\\\\.\\COM" + std::to_string(PortNumberFromText(portName)), ring,
                          lastError);
}

bool SerialPort::OpenDevice(const std::string& devicePath, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    return impl->OpenNode(devicePath, ring, lastError);
}

bool SerialPort::Write(const std::uint8_t* data, std::uint32_t length) {
    if (impl->state != State::Opened || !impl->connection) {
        return false;
    }
    const Event written(true);
    if (written.Get() == nullptr) {
        const String reason = GetLastErrorText();
        Trace(true, kWriteEventFailed, reason.c_str());
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = written.Get();
    const HANDLE handle = impl->connection->handle;
    DWORD sent = 0;
    if (!::WriteFile(handle, data, length, &sent, &overlapped)) {
        if (::GetLastError() != ERROR_IO_PENDING) {
            const String reason = GetLastErrorText();
            Trace(true, kWriteFailed, reason.c_str());
            return false;
        }
        // The port's 200 ms write time-out bounds this wait.
        if (!::GetOverlappedResult(handle, &overlapped, &sent, TRUE)) {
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

void SerialPort::Close() {
    if (!impl->connection) {
        return;
    }
    impl->connection.reset();
    if (impl->state != State::None) {
        impl->state = State::Closed;
    }
}

bool SerialPort::IsOpen() const { return impl->connection != nullptr; }

SerialPort::State SerialPort::GetState() const { return impl->state; }

bool SerialPort::DeviceGone() const { return impl->deviceGone; }

const std::string& SerialPort::DevicePath() const { return impl->devicePath; }

const std::string& SerialPort::AttemptedPath() const { return impl->attemptedPath; }

}  // namespace orvane
