/*
 * A device path on this platform starts with '/'; an unlisted port number leads to no device.
 */
#include "tools/cli/port_choice.h"

namespace orvane::cli {

bool IsDevicePath(const std::string& given) { return given.starts_with('/'); }

std::optional<std::string> UnlistedPortDevice(std::uint64_t) { return std::nullopt; }

}  // namespace orvane::cli
