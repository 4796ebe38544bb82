#pragma once
// The operating system behind the serial port: opening a device for one user, the line settings,
// and the waits of the receive thread and of Write. Every function returns 0 or the errno of the
// call that failed, so the caller decides what to trace.
// serial_device_linux.cpp implements it with termios, flock, poll and eventfd.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serial/unique_fd.h"

namespace orvane::serial_device {

/// Whether the character device `major`:`minor` names another terminal than itself: /dev/tty
/// (the caller's controlling terminal), /dev/console, /dev/ptmx and the virtual consoles. Such a
/// node answers the terminal calls but is never a serial port.
bool IsTerminalStandIn(unsigned int major, unsigned int minor);

/// Opens `path` for reading and writing without becoming its controlling terminal, without
/// blocking, and for this process alone: an exclusive `flock` (refused with EBUSY when another
/// open file holds one) and the terminal's exclusive mode (TIOCEXCL). Before that the node is
/// looked at through a read-only descriptor: one that is no terminal (/dev/zero, a file, a FIFO)
/// or a terminal stand-in is refused with ENOTTY without ever being opened for writing.
int OpenExclusive(const std::string& path, UniqueFd& device);
/// Leaves the terminal's exclusive mode (TIOCNXCL) before the descriptor is closed; the flock
/// goes with the descriptor. Failures are ignored: a vanished device has nothing left to clear.
void ReleaseExclusive(int device);

/// The configuration steps of a line, in the order they run.
enum class LineStep {
    ReadSettings,     // tcgetattr
    ApplySettings,    // tcsetattr of raw 115200 8N1 without flow control, read back to check
    ClearModemLines,  // DTR and RTS off; a device without modem lines is not an error
    DiscardInput,     // tcflush of what arrived before the open: it answers nobody's poll now
};
struct LineResult {
    int error = 0;
    LineStep failedStep = LineStep::ReadSettings;
};
/// The line's settings as they are now, as opaque bytes for RestoreSettings; empty when they
/// cannot be read. Taken before ConfigureLine, so that the device is left as it was found.
std::vector<std::uint8_t> SaveSettings(int device);
/// Puts saved settings back; nothing for an empty record. Failures are ignored: an unplugged
/// device has nothing left to restore.
void RestoreSettings(int device, const std::vector<std::uint8_t>& saved);

LineResult ConfigureLine(int device);

/// A descriptor that a wait can be woken through, and the wake-up itself (it stays signalled).
int CreateWakeUp(UniqueFd& wakeUp);
void WakeUp(int wakeUp);

/// Bytes waiting to be read (FIONREAD).
int BytesWaiting(int device, std::uint32_t& count);
/// True when the device reports a hang-up or an error condition now, without waiting.
bool HungUp(int device);

enum class WaitResult { Ready, TimedOut, WokenUp, HungUp, Failed };
/// Waits up to `milliseconds` for the device to become readable (or writable) or for a wake-up.
WaitResult WaitReadable(int device, int wakeUp, int milliseconds);
WaitResult WaitWritable(int device, int milliseconds);
/// Waits `milliseconds` unless woken first; true when woken.
bool Pause(int wakeUp, int milliseconds);

/// One read or write; `transferred` is what moved (0 with error 0 on a read means end of file).
int ReadSome(int device, std::uint8_t* buffer, std::size_t count, std::size_t& transferred);
int WriteSome(int device, const std::uint8_t* data, std::size_t count, std::size_t& transferred);

/// Errors after which a device will not come back on this descriptor.
bool IsGoneError(int error);
/// Errors that only mean "try again".
bool IsRetryError(int error);

}  // namespace orvane::serial_device
