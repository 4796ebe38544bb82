#pragma once
// A serial link to the reader for a program that does one thing at a time (the command line):
// no receive thread and no ring. Bytes are read when they arrive, by a wait with a deadline
// (synchronous_device.h: poll on Linux, an overlapped read on Windows). The port is opened, locked
// and set up exactly as SerialPort does it (serial_line.h), with the same port-number and path
// rules. One thread uses it; nothing here throws.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "serial/synchronous_device.h"

namespace orvane {

class SynchronousPort {
public:
    using Clock = std::chrono::steady_clock;

    SynchronousPort();
    ~SynchronousPort();  // Close
    SynchronousPort(const SynchronousPort&) = delete;
    SynchronousPort& operator=(const SynchronousPort&) = delete;

    /// As SerialPort::Open: closes an open port first; a network port's text (a URL or "Name
    /// (URL)") opens a network line within the connect time limit (lastError: 0, a code of
    /// network_failure.h, or the system's error; kInterrupted when a signal or InterruptWaits
    /// ended the open). Otherwise it opens the device behind the port number of
    /// `portName` (serial_line::DeviceForPortName), for this process alone, raw 115200 8N1 with
    /// DTR and RTS cleared. `lastError` is 0 at entry and the system's error of the failed step:
    /// an errno on Linux (ENOENT when no device owns the number), a GetLastError code on Windows.
    bool Open(const std::wstring& portName, std::uint32_t& lastError);
    /// How long the open of a network port may take (connection and set-up together); by default
    /// SerialPort::kDefaultConnectTimeLimit.
    void SetConnectTimeLimit(std::chrono::milliseconds limit);

    /// The same for a given device node, without any number.
    bool OpenDevice(const std::string& devicePath, std::uint32_t& lastError);

    /// Writes every byte or gives up after 200 ms in all; false when not open or the write failed
    /// or was short (traced).
    bool Write(const std::uint8_t* data, std::uint32_t length);

    /// Received: at least one byte; TimedOut: the deadline passed with nothing received;
    /// Interrupted: a signal arrived (Linux) or synchronous_device::InterruptWaits was called
    /// (Windows), the caller looks at its flags and may read again; Gone: the device hung up or
    /// vanished (or the port is not open); Failed: traced.
    using ReadEnd = synchronous_device::ReadEnd;
    struct ReadResult {
        ReadEnd end = ReadEnd::TimedOut;
        std::size_t count = 0;  // bytes put into the buffer
    };
    /// Waits until bytes arrive or `deadline` passes (nothing: without limit) and reads what
    /// waits, up to `capacity` bytes.
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity,
                    std::optional<Clock::time_point> deadline);

    /// Leaves the exclusive mode and closes the device; nothing when closed.
    void Close();

    bool IsOpen() const;
    /// The node of the last open that got a descriptor (or handle); empty before the first.
    const std::string& DevicePath() const;
    /// What the last open tried: the device node, or "COMn" when no device owns the number.
    const std::string& AttemptedPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace orvane
