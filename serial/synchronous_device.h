#pragma once
// The operating system behind SynchronousPort: one wait for bytes with a time limit, and the read
// of what arrived. synchronous_device_linux.cpp implements it with poll and read; on Windows
// synchronous_port_win32.cpp waits on an overlapped read itself.

#include <cstddef>
#include <cstdint>

namespace orvane::synchronous_device {

enum class ReadEnd {
    Received,     // `received` bytes (at least one) are in the buffer
    TimedOut,     // nothing arrived within the time given
    Interrupted,  // a signal ended the wait early; the caller decides whether to wait again
    Gone,         // the device hung up or vanished; it will not come back on this descriptor
    Failed,       // the wait or the read failed otherwise (`error` says how)
};

#if !defined(_WIN32)
/// Waits up to `milliseconds` (negative: without limit) for `device` to have bytes, then reads
/// what waits, up to `capacity`. `error` is the errno of a failed call, else 0.
ReadEnd WaitAndRead(int device, std::uint8_t* buffer, std::size_t capacity, int milliseconds,
                    std::size_t& received, int& error);
#else
/// Windows has no signal that ends a wait: a console control handler calls this (from its own
/// thread) to end every SynchronousPort::Read waiting now or later with Interrupted, at once.
void InterruptWaits();
#endif

}  // namespace orvane::synchronous_device
