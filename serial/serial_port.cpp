/*
 * Implements SerialPort on top of serial_line and the platform receive half. Each open builds a
 * Connection, opens a COM device or a network line into it, creates the waits, clears deviceGone
 * and starts the receive thread. Impl takes ownership of the Connection only after all of these
 * steps succeed. The thread runs one pass at a time, through NetworkPass for a network line or the
 * platform ReceivePass for a device, and pauses after a pass that asks for it. It writes only to
 * the ring and the deviceGone flag. Closing destroys the Connection, whose destructor stops the
 * thread before closing the line.
 */
#include "serial/serial_port.h"

#include <future>
#include <optional>
#include <system_error>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/serial_line.h"
#include "serial/serial_port_receiver.h"

namespace orvane {
namespace {

namespace receiver = serial_receiver;

constexpr const wchar_t* kThreadFailed = L"Unable to start background thread on: %s, reason: %s.\n";

// One open device with its receive thread. Destroying it stops and joins the thread, then closes
// the line, in that order.
struct Connection {
    serial_line::Device device;
    receiver::WaitsPtr waits;
    std::atomic<bool> stopRequested{false};
    std::thread thread;

    // The flag is set before the waits are woken, so the loop sees the stop as soon as its wait
    // ends. The join comes before CloseLine so the thread never touches a closed line. The waits
    // are freed only after the join because the thread uses them. A Connection whose thread never
    // started skips the stop and join and just frees its waits and line.
    ~Connection() {
        stopRequested = true;
        if (thread.joinable()) {
            receiver::StopWaits(*waits, device);
            thread.join();
        }
        waits.reset();
        serial_line::CloseLine(device);
    }
};

// A network line's pass: its wait ends after kIdlePauseMs at the latest, so a stop is seen within
// that time (the socket has no wake-up of the receive waits' own).
receiver::Pass NetworkPass(NetworkLine& line, RingBuffer& ring, std::atomic<bool>& deviceGone) {
    std::uint8_t buffer[receiver::kReadChunk] = {};
    std::size_t received = 0;
    std::uint32_t error = 0;
    // A wait that ends after kIdlePauseMs with nothing read returns TimedOut and continues without
    // a Pause, because the wait itself already took the idle time.
    switch (line.WaitAndRead(buffer, sizeof buffer, receiver::kIdlePauseMs, received, error)) {
        case NetworkLine::ReadEnd::Received:
            ring.Put(buffer, static_cast<std::uint32_t>(received));
            return receiver::Pass::Continue;
        case NetworkLine::ReadEnd::TimedOut:
        case NetworkLine::ReadEnd::Interrupted:
            return receiver::Pass::Continue;
        // A hang-up sets the flag and then pauses. The loop keeps passing until a stop is
        // requested. Failed falls through to a Pause without setting the flag.
        case NetworkLine::ReadEnd::Gone:
            deviceGone = true;
            return receiver::Pass::Pause;
        case NetworkLine::ReadEnd::Failed:
            break;
    }
    return receiver::Pass::Pause;
}

receiver::Pass OnePass(Connection& connection, RingBuffer& ring, std::atomic<bool>& deviceGone) {
    if (connection.device.network) {
        return NetworkPass(*connection.device.network, ring, deviceGone);
    }
    return receiver::ReceivePass(*connection.waits, connection.device, ring, deviceGone);
}

void ReceiveThread(Connection& connection, RingBuffer& ring, std::atomic<bool>& deviceGone,
                   std::wstring path, std::promise<void> started) {
    Trace(true, L"Starting background thread, comm port: %s (0x%08X).", path.c_str(),
          serial_line::TraceId(connection.device));
    // This is set before the loop, so StartReceiveThread returns as soon as the thread runs, not
    // after a first pass.
    started.set_value();
    while (!connection.stopRequested) {
        if (OnePass(connection, ring, deviceGone) == receiver::Pass::Pause) {
            // StartConnection creates waits for every connection, network lines included, so this
            // Pause also ends early at StopWaits.
            receiver::Pause(*connection.waits);
        }
    }
    Trace(true, L"Background thread has terminated.");
}

// Starts the thread and returns once it runs; 0 or the error of a thread that could not start
// (traced).
std::uint32_t StartReceiveThread(Connection& opened, RingBuffer& ring,
                                 std::atomic<bool>& deviceGone, const std::wstring& path) {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    try {
        // The path is copied into the thread. The Connection, ring and flag are passed by
        // reference, so they must outlive it: the destructor joins it, and ~SerialPort closes the
        // port before its members are destroyed. std::thread throws system_error when no thread
        // can start.
        opened.thread = std::thread(ReceiveThread, std::ref(opened), std::ref(ring),
                                    std::ref(deviceGone), path, std::move(started));
    } catch (const std::system_error& failure) {
        const int error = failure.code().value();
        Trace(true, kThreadFailed, path.c_str(), GetErrorText(error).c_str());
        return static_cast<std::uint32_t>(error);
    }
    // This blocks until the thread has called set_value.
    running.wait();
    return 0;
}

}  // namespace

struct SerialPort::Impl {
    // Null while closed; IsOpen tests exactly this.
    std::unique_ptr<Connection> connection;
    // None is set only by the destructor.
    State state = State::Closed;
    // Set by any open that got a descriptor, even when a later step failed; it is passed to the
    // next open for its trace line.
    std::string devicePath;
    std::string attemptedPath;
    std::atomic<bool> deviceGone{false};
    std::chrono::milliseconds connectTimeLimit{SerialPort::kDefaultConnectTimeLimit};

    bool OpenNode(const std::string& path, RingBuffer& receiveRing, std::uint32_t& lastError);
    bool OpenNetwork(const NetworkAddress& address, RingBuffer& receiveRing,
                     std::uint32_t& lastError);
    bool StartConnection(std::unique_ptr<Connection> opened, const std::string& path,
                         RingBuffer& receiveRing, std::uint32_t& lastError);
};

bool SerialPort::Impl::OpenNode(const std::string& path, RingBuffer& receiveRing,
                                std::uint32_t& lastError) {
    attemptedPath = path;
    auto opened = std::make_unique<Connection>();
    const serial_line::OpenResult result = serial_line::OpenLine(path, devicePath, opened->device);
    // devicePath is passed to OpenLine as the previous device before it is overwritten here.
    if (result.gotDescriptor) {
        devicePath = path;
    }
    // This is set on success too (0), so a stale code from an earlier attempt never remains.
    lastError = result.error;
    if (result.error != 0) {
        return false;
    }
    return StartConnection(std::move(opened), path, receiveRing, lastError);
}

bool SerialPort::Impl::OpenNetwork(const NetworkAddress& address, RingBuffer& receiveRing,
                                   std::uint32_t& lastError) {
    attemptedPath = address.url;
    auto opened = std::make_unique<Connection>();
    const serial_line::OpenResult result = serial_line::OpenNetworkLine(
        address, static_cast<int>(connectTimeLimit.count()), devicePath, opened->device);
    if (result.gotDescriptor) {
        devicePath = address.url;
    }
    lastError = result.error;
    if (result.error != 0) {
        return false;
    }
    return StartConnection(std::move(opened), address.url, receiveRing, lastError);
}

bool SerialPort::Impl::StartConnection(std::unique_ptr<Connection> opened, const std::string& path,
                                       RingBuffer& receiveRing, std::uint32_t& lastError) {
    const std::wstring widePath = DecodeUtf8(path);
    // On an error the unique_ptr `opened` is dropped on return. No thread is running yet, so its
    // destructor just closes the device.
    lastError = receiver::CreateWaits(opened->device, widePath, opened->waits);
    if (lastError != 0) {
        return false;
    }
    // Cleared before the thread starts, so that a hang-up it sees at once is not lost.
    const bool wasGone = deviceGone.exchange(false);
    lastError = StartReceiveThread(*opened, receiveRing, deviceGone, widePath);
    if (lastError != 0) {
        // The thread never ran, so the earlier value is put back: a port that was gone and whose
        // reopen fails still reports DeviceGone true.
        deviceGone = wasGone;
        return false;
    }
    // Impl owns the Connection only once its thread is running, so IsOpen never reports a port
    // without a receive thread.
    connection = std::move(opened);
    state = State::Opened;
    return true;
}

SerialPort::SerialPort() : impl(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() {
    // With the state set to None first, Close's check keeps it from being turned back into Closed.
    impl->state = State::None;
    Close();
}

bool SerialPort::Open(const std::wstring& portName, std::uint32_t& lastError) {
    lastError = 0;
    // Closing first means a failed open leaves the port closed, not still holding the previous
    // device.
    Close();
    if (const std::optional<NetworkAddress> address = NetworkAddressInPortText(portName)) {
        return impl->OpenNetwork(*address, ring, lastError);
    }
    // On Windows this is always 0. The attempted path is stored before the open, so it is kept
    // even when the open fails.
    lastError = serial_line::DeviceForPortName(portName, impl->attemptedPath);
    if (lastError != 0) {
        return false;
    }
    return impl->OpenNode(impl->attemptedPath, ring, lastError);
}

void SerialPort::SetConnectTimeLimit(std::chrono::milliseconds limit) {
    impl->connectTimeLimit = limit;
}

bool SerialPort::OpenDevice(const std::string& devicePath, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    return impl->OpenNode(devicePath, ring, lastError);
}

bool SerialPort::Write(const std::uint8_t* data, std::uint32_t length) {
    // A connection only exists in the Opened state here. Both are checked so that a write after
    // Close or before any open returns false.
    if (impl->state != State::Opened || !impl->connection) {
        return false;
    }
    return serial_line::WriteAll(impl->connection->device, data, length);
}

void SerialPort::Close() {
    if (!impl->connection) {
        return;
    }
    // Destroying the Connection stops and joins the receive thread, then closes the line.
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
