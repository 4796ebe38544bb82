#include "serial/serial_port.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/port_enumeration.h"
#include "serial/serial_device.h"

namespace orvane {
namespace {

namespace device = serial_device;

constexpr std::uint32_t kReadChunk = 20;
constexpr int kIdlePauseMs = 50;
constexpr int kReadWaitMs = 2000;
constexpr std::chrono::milliseconds kWriteTimeLimit{200};

// The trace line of each configuration step that can fail.
struct StepTrace {
    device::LineStep step;
    const wchar_t* format;
};
constexpr StepTrace kStepTraces[] = {
    {device::LineStep::ReadSettings, L"GetCommState failed on: %s, reason: %s.\n"},
    {device::LineStep::ApplySettings, L"SetCommState failed on: %s, reason: %s.\n"},
    {device::LineStep::ClearModemLines, L"SetCommState failed on: %s, reason: %s.\n"},
};
constexpr const wchar_t* kOpenFailed = L"CreateFile failed on: %s, reason: %s.\n";
constexpr const wchar_t* kWakeUpFailed = L"SetCommMask failed on: %s, reason: %s.\n";
constexpr const wchar_t* kThreadFailed = L"Unable to start background thread on: %s, reason: %s.\n";
constexpr const wchar_t* kWriteFailed = L"Unable to get overlapped write result, reason: %s.";

const wchar_t* StepTraceFormat(device::LineStep step) {
    const auto* found = std::find_if(std::begin(kStepTraces), std::end(kStepTraces),
                                     [step](const StepTrace& entry) { return entry.step == step; });
    return found->format;
}

void TraceFailure(const wchar_t* format, const std::wstring& path, int error) {
    Trace(true, format, path.c_str(), GetErrorText(error).c_str());
}

// One open device with its receive thread. Destroying it stops and joins the thread, leaves the
// exclusive mode and closes the descriptors, in that order.
struct Connection {
    UniqueFd device;
    UniqueFd wakeUp;
    std::atomic<bool> stopRequested{false};
    std::thread thread;

    ~Connection() {
        stopRequested = true;
        if (thread.joinable()) {
            device::WakeUp(wakeUp.Get());
            thread.join();
        }
        if (device) {
            device::ReleaseExclusive(device.Get());
        }
    }
};

enum class Pass { Continue, Pause };

}  // namespace

struct SerialPort::Impl {
    std::unique_ptr<Connection> connection;
    State state = State::Closed;
    std::string devicePath;
    std::string attemptedPath;
    std::atomic<bool> deviceGone{false};

    bool OpenNode(const std::string& path, RingBuffer& receiveRing, std::uint32_t& lastError);
    void StartReceiveThread(Connection& opened, RingBuffer& receiveRing);
};

namespace {

// One pass of the receive loop: take what waits, at most 20 bytes, into the ring.
Pass ReceivePass(Connection& connection, RingBuffer& ring, std::atomic<bool>& deviceGone) {
    const int fd = connection.device.Get();
    std::uint32_t waiting = 0;
    if (device::BytesWaiting(fd, waiting) != 0) {
        deviceGone = true;  // the count was not delivered: nothing to act on
        return Pass::Pause;
    }
    if (waiting == 0) {
        if (device::HungUp(fd)) {
            deviceGone = true;
        }
        return Pass::Pause;
    }
    switch (device::WaitReadable(fd, connection.wakeUp.Get(), kReadWaitMs)) {
        case device::WaitResult::Ready:
            break;
        case device::WaitResult::HungUp:
            deviceGone = true;
            return Pass::Pause;
        case device::WaitResult::Failed:
            return Pass::Pause;
        case device::WaitResult::TimedOut:
        case device::WaitResult::WokenUp:
            return Pass::Continue;
    }
    std::uint8_t buffer[kReadChunk] = {};
    std::size_t received = 0;
    const int error = device::ReadSome(fd, buffer, std::min(waiting, kReadChunk), received);
    if (error == 0 && received > 0) {
        ring.Put(buffer, static_cast<std::uint32_t>(received));
        return Pass::Continue;
    }
    if (error == EINTR) {
        return Pass::Continue;
    }
    // End of file on a terminal is a hang-up that lasts for ever.
    if (error == 0 || device::IsGoneError(error)) {
        deviceGone = true;
    }
    return Pass::Pause;
}

void ReceiveThread(Connection& connection, RingBuffer& ring, std::atomic<bool>& deviceGone,
                   std::wstring path, std::promise<void> started) {
    Trace(true, L"Starting background thread, comm port: %s (0x%08X).", path.c_str(),
          static_cast<std::uint32_t>(connection.device.Get()));
    started.set_value();
    while (!connection.stopRequested) {
        if (ReceivePass(connection, ring, deviceGone) == Pass::Pause) {
            device::Pause(connection.wakeUp.Get(), kIdlePauseMs);
        }
    }
    Trace(true, L"Background thread has terminated.");
}

}  // namespace

void SerialPort::Impl::StartReceiveThread(Connection& opened, RingBuffer& receiveRing) {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    opened.thread = std::thread(ReceiveThread, std::ref(opened), std::ref(receiveRing),
                                std::ref(deviceGone), DecodeUtf8(devicePath), std::move(started));
    running.wait();
}

bool SerialPort::Impl::OpenNode(const std::string& path, RingBuffer& receiveRing,
                                std::uint32_t& lastError) {
    const std::wstring widePath = DecodeUtf8(path);
    attemptedPath = path;
    Trace(true, L"%s", widePath.c_str());

    auto opened = std::make_unique<Connection>();
    if (const int error = device::OpenExclusive(path, opened->device); error != 0) {
        lastError = static_cast<std::uint32_t>(error);
        TraceFailure(kOpenFailed, widePath, error);
        return false;
    }
    Trace(true, L"Opened %s as descriptor %d, previous device: %s.", widePath.c_str(),
          opened->device.Get(), devicePath.empty() ? L"none" : DecodeUtf8(devicePath).c_str());
    devicePath = path;

    if (const int error = device::CreateWakeUp(opened->wakeUp); error != 0) {
        lastError = static_cast<std::uint32_t>(error);
        TraceFailure(kWakeUpFailed, widePath, error);
        return false;
    }
    if (const device::LineResult line = device::ConfigureLine(opened->device.Get());
        line.error != 0) {
        lastError = static_cast<std::uint32_t>(line.error);
        TraceFailure(StepTraceFormat(line.failedStep), widePath, line.error);
        return false;
    }
    // Cleared before the thread starts, so that a hang-up it sees at once is not lost.
    const bool wasGone = deviceGone.exchange(false);
    try {
        StartReceiveThread(*opened, receiveRing);
    } catch (const std::system_error& failure) {
        deviceGone = wasGone;
        lastError = static_cast<std::uint32_t>(failure.code().value());
        TraceFailure(kThreadFailed, widePath, failure.code().value());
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
    const std::uint32_t number = PortNumberFromText(portName);
    if (const std::optional<std::string> node = DeviceForPortNumber(number)) {
        return impl->OpenNode(*node, ring, lastError);
    }
    // No device owns the number: fail as opening a missing device does, naming the port.
    const std::string name = "COM" + std::to_string(number);
    const std::wstring wideName = DecodeUtf8(name);
    impl->attemptedPath = name;
    Trace(true, L"%s", wideName.c_str());
    lastError = ENOENT;
    TraceFailure(kOpenFailed, wideName, ENOENT);
    return false;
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
    const int fd = impl->connection->device.Get();
    const auto deadline = std::chrono::steady_clock::now() + kWriteTimeLimit;
    std::uint32_t sent = 0;
    while (sent < length) {
        std::size_t put = 0;
        const int error = device::WriteSome(fd, data + sent, length - sent, put);
        sent += static_cast<std::uint32_t>(put);
        if (error != 0 && !device::IsRetryError(error)) {
            Trace(true, kWriteFailed, GetErrorText(error).c_str());
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (sent == length || left.count() <= 0) {
            break;
        }
        if (error != 0) {
            device::WaitWritable(fd, static_cast<int>(left.count()));
        }
    }
    if (sent < length) {
        const std::wstring reason = FormatWide(L"%u of %u bytes written in %u ms", sent, length,
                                               static_cast<std::uint32_t>(kWriteTimeLimit.count()));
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
