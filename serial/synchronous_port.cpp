#include "serial/synchronous_port.h"

#include <algorithm>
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

struct SynchronousPort::Impl {
    serial_line::Device device;
    std::string devicePath;
    std::string attemptedPath;

    bool OpenNode(const std::string& path, std::uint32_t& lastError);
};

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
    Close();
    lastError = serial_line::DeviceForPortName(portName, impl->attemptedPath);
    if (lastError != 0) {
        return false;
    }
    return impl->OpenNode(impl->attemptedPath, lastError);
}

bool SynchronousPort::OpenDevice(const std::string& path, std::uint32_t& lastError) {
    lastError = 0;
    Close();
    return impl->OpenNode(path, lastError);
}

bool SynchronousPort::Write(const std::uint8_t* data, std::uint32_t length) {
    return impl->device && serial_line::WriteAll(impl->device, data, length);
}

SynchronousPort::ReadResult SynchronousPort::Read(std::uint8_t* buffer, std::size_t capacity,
                                                  std::optional<Clock::time_point> deadline) {
    if (!impl->device) {
        return {ReadEnd::Gone, 0};
    }
    std::size_t received = 0;
    std::uint32_t error = 0;
    const ReadEnd end = synchronous_device::WaitAndRead(
        impl->device, buffer, capacity, MillisecondsUntil(deadline), received, error);
    if (end == ReadEnd::Failed) {
        Trace(true, L"Reading from %s failed, reason: %s.", DecodeUtf8(impl->devicePath).c_str(),
              GetErrorText(static_cast<int>(error)).c_str());
    }
    return {end, received};
}

void SynchronousPort::Close() { serial_line::CloseLine(impl->device); }

bool SynchronousPort::IsOpen() const { return impl->device.Valid(); }

const std::string& SynchronousPort::DevicePath() const { return impl->devicePath; }

const std::string& SynchronousPort::AttemptedPath() const { return impl->attemptedPath; }

}  // namespace orvane
