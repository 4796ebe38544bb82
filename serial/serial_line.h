#pragma once
// What every way to the reader shares: which device a port number means, opening that device for
// this process alone with the line set to raw 115200 8N1 (DTR and RTS off, no flow control), and
// writing a whole frame within 200 ms. SerialPort (with its receive thread) and SynchronousPort
// (for one command at a time) both open and write through here; failures are traced with the
// same lines for both, on both platforms.
//
// Errors are the system's own: an errno on Linux (serial_line_linux.cpp, over serial_device.h),
// a GetLastError code on Windows (serial_line_win32.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "serial/network_address.h"
#include "serial/network_line.h"
#if defined(_WIN32)
#include "serial/handles_win32.h"
#else
#include "serial/unique_fd.h"
#endif

namespace orvane::serial_line {

/// The open line: a local device or a network line (`network`, then the local part is empty).
/// Local: on Windows a COM port's handle opened for overlapped I/O; on Linux a descriptor and the
/// terminal settings the device had when it was opened, which CloseLine puts back. Get() is the
/// local handle or descriptor only.
#if defined(_WIN32)
struct Device {
    UniqueHandle handle;
    std::unique_ptr<NetworkLine> network;

    HANDLE Get() const noexcept { return handle.Get(); }
    explicit operator bool() const noexcept { return handle.Valid() || network != nullptr; }
};
#else
struct Device {
    UniqueFd descriptor;
    std::vector<std::uint8_t> foundSettings;
    std::unique_ptr<NetworkLine> network;

    int Get() const noexcept { return descriptor.Get(); }
    explicit operator bool() const noexcept { return descriptor.Valid() || network != nullptr; }
};
#endif

/// The device behind the port number of `portName` (PortNumberFromText) goes into `attempted`;
/// 0, or the error of a port that cannot be there.
///  - Linux: the node that owns the number now (see port_enumeration.h). When none does,
///    `attempted` is "COMn" and the result ENOENT, traced as a failed open of "COMn".
///  - Windows: always ComDevicePath(n) and 0: Windows names COM ports itself, and CreateFile
///    tells whether the port is there.
std::uint32_t DeviceForPortName(const std::wstring& portName, std::string& attempted);

struct OpenResult {
    std::uint32_t error = 0;     // 0, or the system's error of the failed step (traced)
    bool gotDescriptor = false;  // the device itself opened; a later step may still have failed
};

/// Traces `path`, opens it for this process alone, keeps its settings for CloseLine, configures
/// the line and discards whatever input was waiting (it answers no poll of this opener);
/// `previousPath` only names the previous device in the trace. On failure `device` stays empty and
/// nothing is left locked.
///  - Linux: serial_device::OpenExclusive (a node that is no terminal is refused before it is
///    opened for writing; flock and TIOCEXCL: EBUSY when held elsewhere), then
///    serial_device::ConfigureLine (ending with tcflush TCIFLUSH).
///  - Windows: only a COM device path (IsComDevicePath) is opened; CreateFile without sharing (a
///    second open fails with ERROR_ACCESS_DENIED), then SetCommMask, GetCommState, SetCommState,
///    SetCommTimeouts and PurgeComm PURGE_RXCLEAR (a read of one byte ends when it arrives or after
///    100 ms; a write ends after 200 ms at the latest).
OpenResult OpenLine(const std::string& path, const std::string& previousPath, Device& device);

/// Traces `address`, connects to it and sets the line up within `milliseconds`
/// (NetworkLine::Open); `previousPath` only names the previous device in the trace. `error` is 0,
/// a code of network_failure.h or the system's error (traced); `gotDescriptor` is set once the
/// connection is made.
OpenResult OpenNetworkLine(const NetworkAddress& address, int milliseconds,
                           const std::string& previousPath, Device& device);

/// Linux: puts back the line settings OpenLine found and leaves the terminal's exclusive mode.
/// Then closes the device (or the connection); nothing when it is empty.
void CloseLine(Device& device);

/// Writes every byte of `data` (for a network line: as NetworkLine::Write) or gives up after 200 ms
/// in all. False when a write failed or the time ran out (both traced).
bool WriteAll(const Device& device, const std::uint8_t* data, std::uint32_t length);

/// Errors after which the device will not come back on this descriptor or handle (unplugged,
/// the other end of a pseudo-terminal or a bridged line gone).
bool IsGoneError(std::uint32_t error);

/// The number the trace shows for the open device: the descriptor, the handle's value, or the
/// socket's.
std::uint32_t TraceId(const Device& device);

}  // namespace orvane::serial_line
