#pragma once
// The one serial link to the reader: 115200 8N1, no flow control, with a receive thread that moves
// every byte that arrives into a 500-byte ring.
//
// Threads: Open, Write, Close and the reading of the state belong to one thread (the dialog's or
// the command line's). The receive thread only puts into the ring. RingBuffer::Get is called by
// the owner thread. Nothing here throws; failures are traced and reported by the results.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/port_number.h"

namespace orvane {

/// 500 bytes, all usable. When full, a Put overwrites the oldest byte. Put and Get exclude each
/// other.
class RingBuffer {
public:
    static constexpr std::uint32_t kCapacity = 500;

    /// Stores `count` bytes in order; always true.
    bool Put(const std::uint8_t* bytes, std::uint32_t count);
    /// The oldest byte, or false when the ring is empty.
    bool Get(std::uint8_t& byte);
    /// Bytes stored now.
    std::uint32_t Count() const;

private:
    mutable std::mutex lock;
    std::uint8_t data[kCapacity] = {};
    bool full = false;
    std::uint32_t writeIndex = 0;
    std::uint32_t readIndex = 0;
};

class SerialPort {
public:
    enum class State { None, Closed, Opened };

    SerialPort();
    ~SerialPort();  // state None, then Close
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// How long opening a network port may take by default: the link's time-out.
    static constexpr std::chrono::milliseconds kDefaultConnectTimeLimit{10000};

    /// Closes an open port first (also when this open then fails). A port text that names a
    /// network port (NetworkAddressInPortText: a URL, or "Name (URL)") opens a network line
    /// (serial_line::OpenNetworkLine) within the connect time limit; `lastError` is then 0, a
    /// code of network_failure.h or the system's error, and DevicePath and AttemptedPath are the
    /// URL. Otherwise the port number is that of
    /// `portName` (PortNumberFromText); the device behind that number
    /// (serial_line::DeviceForPortName: on Linux the node that owns it now, see
    /// port_enumeration.h; on Windows \\.\COMn) is opened for this process alone, set raw to
    /// 115200 8N1 with DTR and RTS cleared, and the receive thread started. `lastError` is 0 at
    /// entry and the system's error of the failed step: on Linux an errno (ENOENT when no device
    /// owns the number; EBUSY when another program holds the device), on Windows a GetLastError
    /// code (ERROR_FILE_NOT_FOUND for a missing port; ERROR_ACCESS_DENIED when it is held).
    bool Open(const std::wstring& portName, std::uint32_t& lastError);
    /// How long the open of a network port may take (connection and set-up together).
    void SetConnectTimeLimit(std::chrono::milliseconds limit);

    /// The same for a given device path (`/dev/ttyUSB0`, `\\.\COM7`), without any number.
    bool OpenDevice(const std::string& devicePath, std::uint32_t& lastError);

    /// Writes every byte or gives up after 200 ms in all. False when the port is not Opened or
    /// the write failed or was short (traced).
    bool Write(const std::uint8_t* data, std::uint32_t length);

    /// Stops and joins the receive thread, releases the lock and closes the device. Nothing when
    /// closed; safe twice. The ring keeps what it holds.
    void Close();

    /// The port counts as open exactly while it holds a descriptor.
    bool IsOpen() const;
    State GetState() const;
    /// True once the receive thread saw the device hang up or vanish (unplugged, the other end
    /// of a pseudo-terminal or a bridged line closed); false again after the next successful open.
    bool DeviceGone() const;
    /// The node of the last open that got a descriptor (a later configuration step may still
    /// have failed it); empty before the first.
    const std::string& DevicePath() const;
    /// What the last Open or OpenDevice tried to open: the device node, or "COMn" when no device
    /// owns the number. For explaining a failure (serial/open_failure.h).
    const std::string& AttemptedPath() const;

    RingBuffer& Ring() { return ring; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    RingBuffer ring;
};

}  // namespace orvane
