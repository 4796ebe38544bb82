#include "serial/synchronous_port.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/serial_line.h"

namespace orvane {
namespace {

// The wait in milliseconds until `deadline`, rounded up so that a wait never ends before it;
// -1 without a deadline.
int MillisecondsUntil(std::optional<SynchronousPort::Clock::time_point> deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = *deadline - SynchronousPort::Clock::now();
    if (left <= SynchronousPort::Clock::duration::zero()) {
        return 0;
    }
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(rounded)>(rounded, INT_MAX));
}

}  // namespace

SynchronousPort::~SynchronousPort() { Close(); }

bool SynchronousPort::Open(const std::wstring& portName, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    if (const std::optional<std::string> node =
            serial_line::DeviceForPortName(portName, attemptedPath)) {
        return OpenNode(*node, lastError);
    }
    lastError = ENOENT;
    return false;
}

bool SynchronousPort::OpenDevice(const std::string& path, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    return OpenNode(path, lastError);
}

bool SynchronousPort::OpenNode(const std::string& path, std::uint32_t& lastError) {
    attemptedPath = path;
    const serial_line::OpenResult result = serial_line::OpenLine(path, devicePath, device);
    if (result.gotDescriptor) {
        devicePath = path;
    }
    lastError = static_cast<std::uint32_t>(result.error);
    return result.error == 0;
}

bool SynchronousPort::Write(const std::uint8_t* data, std::uint32_t length) {
    return device && serial_line::WriteAll(device.Get(), data, length);
}

SynchronousPort::ReadResult SynchronousPort::Read(std::uint8_t* buffer, std::size_t capacity,
                                                  std::optional<Clock::time_point> deadline) {
    if (!device) {
        return {ReadEnd::Gone, 0};
    }
    std::size_t received = 0;
    int error = 0;
    const ReadEnd end = synchronous_device::WaitAndRead(
        device.Get(), buffer, capacity, MillisecondsUntil(deadline), received, error);
    if (end == ReadEnd::Failed) {
        Trace(true, L"Reading from %s failed, reason: %s.", DecodeUtf8(devicePath).c_str(),
              GetErrorText(error).c_str());
    }
    return {end, received};
}

void SynchronousPort::Close() { serial_line::CloseLine(device); }

}  // namespace orvane
