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

/// Ends every SynchronousPort::Read and every wait of a network line (serial/network_socket.h)
/// waiting now or later with Interrupted, at once. Windows has no signal that ends a wait: a
/// console control handler calls this from its own thread. On Linux a signal ends a wait that has
/// begun, but not one that begins just after the handler ran: the handler calls this too (it only
/// writes to a descriptor made before, see PrepareInterruptWaits).
void InterruptWaits();

#if !defined(_WIN32)
/// Makes the descriptor InterruptWaits signals. Call once, before a signal handler may call
/// InterruptWaits; until then InterruptWaits does nothing.
void PrepareInterruptWaits();
/// The descriptor that becomes readable at InterruptWaits and stays so, for a poll beside the
/// device or socket; -1 before PrepareInterruptWaits.
int InterruptWaitsDescriptor();
#endif

}  // namespace orvane::synchronous_device
