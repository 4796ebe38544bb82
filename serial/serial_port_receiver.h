#pragma once
// The platform half of SerialPort's receive thread (serial_port_linux.cpp, serial_port_win32.cpp).
// serial_port.cpp owns the thread and runs the loop: while no stop is asked, one ReceivePass, and
// after a pass that found nothing to do, a Pause.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial_line.h"
#include "serial/serial_port.h"

namespace orvane::serial_receiver {

inline constexpr std::uint32_t kReadChunk = 20;  // bytes taken per pass at most
inline constexpr int kIdlePauseMs = 50;          // the pause after a pass with nothing to do
inline constexpr int kReadWaitMs = 2000;         // how long a pass waits for announced bytes

/// What the loop waits on besides the device: on Linux an eventfd, on Windows the read's
/// OVERLAPPED with its event and a stop event.
struct Waits;
struct WaitsEnd {
    void operator()(Waits* ended) const;
};
using WaitsPtr = std::unique_ptr<Waits, WaitsEnd>;

/// Makes the waits for `device`; 0 or the system's error (traced with `path`).
std::uint32_t CreateWaits(const serial_line::Device& device, const std::wstring& path,
                          WaitsPtr& waits);

enum class Pass { Continue, Pause };
/// Takes what waits in the driver, at most kReadChunk bytes, into `ring`. Sets `deviceGone` when
/// the device hung up or vanished. Pause when there was nothing to take or the device failed.
Pass ReceivePass(Waits& waits, const serial_line::Device& device, RingBuffer& ring,
                 std::atomic<bool>& deviceGone);
/// Waits kIdlePauseMs unless StopWaits comes first.
void Pause(Waits& waits);
/// Ends the current and every later wait at once (called by the owner thread, before the join).
void StopWaits(Waits& waits, const serial_line::Device& device);

}  // namespace orvane::serial_receiver
