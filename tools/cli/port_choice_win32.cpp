/*
 * Windows rules for ChoosePort: a device path may also start with the Windows device prefix, and
 * every unlisted port number maps to its COM device path.
 */
#include "serial/port_enumeration.h"
#include "tools/cli/port_choice.h"

namespace orvane::cli {

bool IsDevicePath(const std::string& given) {
    return given.starts_with('/') || given.starts_with(kWindowsDevicePrefix);
}

std::optional<std::string> UnlistedPortDevice(std::uint64_t number) {
    return ComDevicePath(number);
}

}  // namespace orvane::cli
