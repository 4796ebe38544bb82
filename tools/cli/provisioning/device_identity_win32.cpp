#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "serial/port_enumeration.h"
#include "tools/cli/provisioning/device_identity.h"

namespace orvane::cli {

std::string DeviceIdentity(const std::string& devicePath) {
    std::string name = devicePath.starts_with(kWindowsDevicePrefix)
                           ? devicePath.substr(kWindowsDevicePrefix.size())
                           : devicePath;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char character) {
        return static_cast<char>(std::toupper(character));
    });
    std::uint64_t number = 0;
    const char* digits = name.data() + 3;
    const char* end = name.data() + name.size();
    // For example, \\.\com007 becomes COM007, its digits parse to 7, and the identity is COM7.
    if (name.size() > 3 && name.starts_with("COM") &&
        std::from_chars(digits, end, number).ptr == end && std::isdigit(*digits) != 0) {
        return "COM" + std::to_string(number);
    }
    return name;
}

}  // namespace orvane::cli
