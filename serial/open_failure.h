#pragma once
// What a user can do about a port that would not open.

#include <cstdint>
#include <string>

namespace orvane {

/// Plain-text lines (separated by "\n", no markup) explaining `error`, the errno of a failed
/// SerialPort::Open or OpenDevice on `devicePath` (SerialPort::AttemptedPath()):
///  - EACCES, EPERM: the group that owns the device and how to join it;
///  - EBUSY, EAGAIN: another program holds the device;
///  - ENOENT, ENODEV, ENXIO, EIO: the device is not there (unplugged, or no device owns the port);
///  - anything else: the system's text for the error.
/// Empty for 0.
std::wstring ExplainOpenFailure(std::uint32_t error, const std::string& devicePath);

}  // namespace orvane
