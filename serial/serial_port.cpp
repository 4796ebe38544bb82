#include "serial/serial_port.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <system_error>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/serial_device.h"
#include "serial/serial_line.h"

namespace orvane {
namespace {

namespace device = serial_device;

constexpr std::uint32_t kReadChunk = 20;
constexpr int kIdlePauseMs = 50;
constexpr int kReadWaitMs = 2000;
constexpr const wchar_t* kWakeUpFailed = L"SetCommMask failed on: %s, reason: %s.\n";
constexpr const wchar_t* kThreadFailed = L"Unable to start background thread on: %s, reason: %s.\n";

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
        serial_line::CloseLine(device);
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
    attemptedPath = path;
    auto opened = std::make_unique<Connection>();
    const serial_line::OpenResult result = serial_line::OpenLine(path, devicePath, opened->device);
    if (result.gotDescriptor) {
        devicePath = path;
    }
    if (result.error != 0) {
        lastError = static_cast<std::uint32_t>(result.error);
        return false;
    }
    const std::wstring widePath = DecodeUtf8(path);
    if (const int error = device::CreateWakeUp(opened->wakeUp); error != 0) {
        lastError = static_cast<std::uint32_t>(error);
        TraceFailure(kWakeUpFailed, widePath, error);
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
    if (const std::optional<std::string> node =
            serial_line::DeviceForPortName(portName, impl->attemptedPath)) {
        return impl->OpenNode(*node, ring, lastError);
    }
    lastError = ENOENT;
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
    return serial_line::WriteAll(impl->connection->device.Get(), data, length);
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
