#pragma once
// What a user can do about a port that would not open.

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

/// How the port was named: by its port number (the list's entry, "COM7"), or by a device path the
/// user typed. A missing device means something else in each case.
enum class PortNaming { Number, Path };

/// Plain-text lines (separated by "\n", no markup) explaining `error`, the errno of a failed
/// SerialPort::Open or OpenDevice on `devicePath` (SerialPort::AttemptedPath()):
///  - a node that exists but is no character device, and ENOTTY: not a serial device;
///  - EACCES, EPERM: AdvisePermission over what ReadDeviceAccess finds;
///  - EBUSY, EAGAIN: another program holds the device;
///  - ENOENT, ENODEV, ENXIO, EIO: the device is not there (unplugged; for a number, no device
///    owns it; for a path, the path may be wrong);
///  - anything else: the system's text for the error.
/// Empty for 0. A `devicePath` that is a network port's URL (ParseNetworkAddress) is explained by
/// network_failure::ExplainNetworkFailure instead, on both platforms. On Windows `error` is the
/// GetLastError of the failed step and `naming` does not matter: a path that names a file or a
/// folder is no serial device; otherwise "COMn could not be opened: " and the system's text, then
/// what to do: for a missing port (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DEV_NOT_EXIST,
/// ERROR_DEVICE_NOT_CONNECTED) where Device Manager shows its number; for a port held elsewhere
/// (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_BUSY) to close the other program; for
/// anything else to check the adapter and its driver. Both front-ends and the command line show
/// this one explanation.
std::wstring ExplainOpenFailure(std::uint32_t error, const std::string& devicePath,
                                PortNaming naming = PortNaming::Number);

/// "X is not a serial device: it is a regular file." and what to do, when `devicePath` exists and
/// is not a character device; empty otherwise (a character device, or nothing there). On Windows
/// every path that is no COM device path (IsComDevicePath) is explained so.
std::wstring ExplainNotACharacterDevice(const std::string& devicePath);

#if !defined(_WIN32)
/// Who may open a device node, as far as this session can tell.
struct DeviceAccess {
    std::string devicePath;
    bool known = false;          // false when the node could not be looked at (nothing else is set)
    mode_t mode = 0;             // the permission bits
    std::string owner;           // the owning user's name (or number)
    gid_t groupId = 0;           // the owning group
    std::string group;           // its name (or number)
    bool listedInGroup = false;  // the group database makes this user a member of that group
    bool groupInSession = false;  // this process already has that group
};

/// Looks at the node, the group database and this process's groups.
DeviceAccess ReadDeviceAccess(const std::string& devicePath);

/// Advice for a device this user may not open. A group is named only when it may read and write
/// the device and is neither root nor tty (joining those would give far more than one port):
///  - listed in it but not in this session: log out and in again;
///  - not listed: the usermod command that joins it, then log out and in again;
///  - otherwise: an administrator must give access, with a udev rule as an example.
std::wstring AdvisePermission(const DeviceAccess& access);
#endif

}  // namespace orvane
