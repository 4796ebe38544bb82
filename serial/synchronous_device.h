#pragma once
// The operating system behind SynchronousPort::Read: one wait for bytes with a time limit, and the
// read of what arrived. synchronous_device_linux.cpp waits in poll and reads; on Windows
// synchronous_device_win32.cpp waits on overlapped reads of the COM port.

#include <cstddef>
#include <cstdint>

#include "serial/serial_line.h"

namespace orvane::synchronous_device {

enum class ReadEnd {
    Received,     // `received` bytes (at least one) are in the buffer
    TimedOut,     // nothing arrived within the time given
    Interrupted,  // a signal (Linux) or InterruptWaits (Windows) ended the wait early; the caller
                  // decides whether to wait again
    Gone,         // the device hung up or vanished; it will not come back on this device
    Failed,       // the wait or the read failed otherwise (`error` says how)
};

/// Waits up to `milliseconds` (negative: without limit) for `device` to have bytes, then reads
/// what waits, up to `capacity`. `error` is the system's error of a failed call (an errno on
/// Linux, a GetLastError code on Windows), else 0.
ReadEnd WaitAndRead(const serial_line::Device& device, std::uint8_t* buffer, std::size_t capacity,
                    int milliseconds, std::size_t& received, std::uint32_t& error);

#if defined(_WIN32)
/// Windows has no signal that ends a wait: a console control handler calls this (from its own
/// thread) to end every SynchronousPort::Read waiting now or later with Interrupted, at once.
/// (On Linux the signal itself ends the wait.)
void InterruptWaits();
#endif

}  // namespace orvane::synchronous_device
