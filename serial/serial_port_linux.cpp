/*
 * Linux side of the receive loop: a wake-up descriptor kept beside the device, created once per
 * connection by CreateWaits. Each pass asks the driver how many bytes wait, waits until the device
 * is readable or the wake-up fires, and reads at most kReadChunk bytes into the ring. Pause sleeps
 * on the same wake-up, so StopWaits signalling it ends both a pass's wait and a pause at once. Any
 * sign that the other end hung up sets deviceGone.
 */
#include <algorithm>
#include <cerrno>

#include "diagnostics/trace.h"
#include "foundation/exception.h"
#include "serial/serial_device.h"
#include "serial/serial_port_receiver.h"

namespace orvane::serial_receiver {
namespace {

namespace device = serial_device;

constexpr const wchar_t* kWakeUpFailed = L"SetCommMask failed on: %s, reason: %s.\n";

}  // namespace

struct Waits {
    UniqueFd wakeUp;
};

void WaitsEnd::operator()(Waits* ended) const { delete ended; }

std::uint32_t CreateWaits(const serial_line::Device&, const std::wstring& path, WaitsPtr& waits) {
    WaitsPtr created(new Waits);
    if (const int error = device::CreateWakeUp(created->wakeUp); error != 0) {
        Trace(true, kWakeUpFailed, path.c_str(), GetErrorText(error).c_str());
        return static_cast<std::uint32_t>(error);
    }
    waits = std::move(created);
    return 0;
}

Pass ReceivePass(Waits& waits, const serial_line::Device& line, RingBuffer& ring,
                 std::atomic<bool>& deviceGone) {
    const int fd = line.Get();
    std::uint32_t waiting = 0;
    // When even the byte count cannot be read, the device is treated as gone and the loop pauses.
    if (device::BytesWaiting(fd, waiting) != 0) {
        deviceGone = true;  // the count was not delivered: nothing to act on
        return Pass::Pause;
    }
    // With nothing queued, HungUp checks whether the other end closed. Either way the pass asks
    // for a Pause, so an idle line costs one check every kIdlePauseMs.
    if (waiting == 0) {
        if (device::HungUp(fd)) {
            deviceGone = true;
        }
        return Pass::Pause;
    }
    // This waits up to 2000 ms for the device or the wake-up. A wake-up or a time-out returns
    // Continue, so the loop checks the stop flag again at once.
    switch (device::WaitReadable(fd, waits.wakeUp.Get(), kReadWaitMs)) {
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
    // At most kReadChunk per pass: with 35 bytes waiting, 20 are read now and the other 15 on the
    // next pass.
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

void Pause(Waits& waits) { device::Pause(waits.wakeUp.Get(), kIdlePauseMs); }

void StopWaits(Waits& waits, const serial_line::Device&) { device::WakeUp(waits.wakeUp.Get()); }

}  // namespace orvane::serial_receiver
