/*
 * Drives a reader port for a program that does one call at a time. Open chooses between a network
 * line and a device node, and both land in Impl's device, devicePath and attemptedPath. Read turns
 * the deadline into milliseconds and hands the wait either to the network line's own WaitAndRead
 * or to synchronous_device::WaitAndRead. Every open first closes what is open, so at most one line
 * is held. Only a Failed read is traced here; the other ends go to the caller unchanged.
 */
#include "serial/synchronous_port.h"

#include <algorithm>
#include <climits>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/network_address.h"
#include "serial/serial_line.h"
#include "serial/serial_port.h"

namespace orvane {
namespace {

// The wait in milliseconds until `deadline`, rounded up so that a wait never ends before it;
// -1 without a deadline.
int MillisecondsUntil(std::optional<SynchronousPort::Clock::time_point> deadline) {
    // synchronous_device::WaitAndRead takes a negative count as no deadline at all.
    if (!deadline) {
        return -1;
    }
    const auto left = *deadline - SynchronousPort::Clock::now();
    // A deadline already past gives 0, a single look at what is there, rather than a negative
    // count that would mean no limit.
    if (left <= SynchronousPort::Clock::duration::zero()) {
        return 0;
    }
    // Rounding up makes 1.2 ms left into 2, not 1, so the wait cannot end early; the clamp keeps a
    // far deadline within int.
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(rounded)>(rounded, INT_MAX));
}

// The two enums are mapped case by case; Failed, and any value outside the listed cases, become
// Failed.
SynchronousPort::ReadEnd NetworkReadEnd(NetworkLine::ReadEnd end) {
    switch (end) {
        case NetworkLine::ReadEnd::Received:
            return SynchronousPort::ReadEnd::Received;
        case NetworkLine::ReadEnd::TimedOut:
            return SynchronousPort::ReadEnd::TimedOut;
        case NetworkLine::ReadEnd::Interrupted:
            return SynchronousPort::ReadEnd::Interrupted;
        case NetworkLine::ReadEnd::Gone:
            return SynchronousPort::ReadEnd::Gone;
        case NetworkLine::ReadEnd::Failed:
            break;
    }
    return SynchronousPort::ReadEnd::Failed;
}

}  // namespace

// attemptedPath changes at every open attempt, while devicePath changes only when a descriptor or
// handle was obtained.
struct SynchronousPort::Impl {
    serial_line::Device device;
    std::string devicePath;
    std::string attemptedPath;
    std::chrono::milliseconds connectTimeLimit{SerialPort::kDefaultConnectTimeLimit};

    bool OpenNode(const std::string& path, std::uint32_t& lastError);
    bool OpenNetwork(const NetworkAddress& address, std::uint32_t& lastError);
};

bool SynchronousPort::Impl::OpenNetwork(const NetworkAddress& address, std::uint32_t& lastError) {
    attemptedPath = address.url;
    const serial_line::OpenResult result = serial_line::OpenNetworkLine(
        address, static_cast<int>(connectTimeLimit.count()), devicePath, device);
    // Set even when a later set-up step failed and result.error is nonzero, so DevicePath names
    // the node that was actually reached.
    if (result.gotDescriptor) {
        devicePath = address.url;
    }
    lastError = result.error;
    return result.error == 0;
}

bool SynchronousPort::Impl::OpenNode(const std::string& path, std::uint32_t& lastError) {
    attemptedPath = path;
    const serial_line::OpenResult result = serial_line::OpenLine(path, devicePath, device);
    if (result.gotDescriptor) {
        devicePath = path;
    }
    lastError = result.error;
    return result.error == 0;
}

SynchronousPort::SynchronousPort() : impl(std::make_unique<Impl>()) {}

SynchronousPort::~SynchronousPort() { Close(); }

bool SynchronousPort::Open(const std::wstring& portName, std::uint32_t& lastError) {
    lastError = 0;
    // Closing first means a failed open leaves the port closed rather than still holding the
    // previous line.
    Close();
    // Network text is recognised before any port number is looked for.
    if (const std::optional<NetworkAddress> address = NetworkAddressInPortText(portName)) {
        return impl->OpenNetwork(*address, lastError);
    }
    // DeviceForPortName writes the node, or "COMn" when no device owns the number, into
    // attemptedPath before any open is tried.
    lastError = serial_line::DeviceForPortName(portName, impl->attemptedPath);
    if (lastError != 0) {
        return false;
    }
    return impl->OpenNode(impl->attemptedPath, lastError);
}

void SynchronousPort::SetConnectTimeLimit(std::chrono::milliseconds limit) {
    impl->connectTimeLimit = limit;
}

bool SynchronousPort::OpenDevice(const std::string& path, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    return impl->OpenNode(path, lastError);
}

bool SynchronousPort::Write(const std::uint8_t* data, std::uint32_t length) {
    // A closed port fails at once without calling WriteAll.
    return impl->device && serial_line::WriteAll(impl->device, data, length);
}

SynchronousPort::ReadResult SynchronousPort::Read(std::uint8_t* buffer, std::size_t capacity,
                                                  std::optional<Clock::time_point> deadline) {
    // A port that is not open reads as Gone, the same end as a device that vanished.
    if (!impl->device) {
        return {ReadEnd::Gone, 0};
    }
    std::size_t received = 0;
    std::uint32_t error = 0;
    const ReadEnd end =
        impl->device.network
            ? NetworkReadEnd(impl->device.network->WaitAndRead(
                  buffer, capacity, MillisecondsUntil(deadline), received, error))
            : synchronous_device::WaitAndRead(impl->device, buffer, capacity,
                                              MillisecondsUntil(deadline), received, error);
    // The error code only reaches the trace, since ReadResult carries no error field.
    if (end == ReadEnd::Failed) {
        Trace(true, L"Reading from %s failed, reason: %s.", DecodeUtf8(impl->devicePath).c_str(),
              GetErrorText(static_cast<int>(error)).c_str());
    }
    return {end, received};
}

void SynchronousPort::Close() { serial_line::CloseLine(impl->device); }

bool SynchronousPort::IsOpen() const { return static_cast<bool>(impl->device); }

const std::string& SynchronousPort::DevicePath() const { return impl->devicePath; }

const std::string& SynchronousPort::AttemptedPath() const { return impl->attemptedPath; }

}  // namespace orvane
