/*
 * Gives a Linux device path an identity: major:minor of the character device stat reaches through
 * links, else the canonical path.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "tools/cli/provisioning/device_identity.h"

namespace orvane::cli {

std::string DeviceIdentity(const std::string& devicePath) {
    struct stat node {};
    if (::stat(devicePath.c_str(), &node) == 0 && S_ISCHR(node.st_mode)) {
        return "char " + std::to_string(major(node.st_rdev)) + ":" +
               std::to_string(minor(node.st_rdev));
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(devicePath, error);
    // If canonicalisation fails, the path is returned exactly as given.
    return error ? devicePath : canonical.string();
}

}  // namespace orvane::cli
