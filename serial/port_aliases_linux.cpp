#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "serial/port_aliases.h"
#include "serial/unique_fd.h"

namespace orvane {
namespace {

// Unix 98 pseudo-terminal slaves use majors 136 to 143; the old BSD ones major 3.
bool IsPseudoTerminal(dev_t device) {
    const unsigned int deviceMajor = major(device);
    return (deviceMajor >= 136 && deviceMajor <= 143) || deviceMajor == 3;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

bool LockHeld(const std::string& lockFile) {
    const UniqueFd lock(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!lock) {
        return false;
    }
    // A shared probe: it fails only against an exclusive holder, never against another probe.
    if (::flock(lock.Get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(lock.Get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

std::vector<PortAlias> ReadPortAliases(const std::string& folder) {
    std::vector<PortAlias> aliases;
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory) {
        return aliases;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        struct stat target {};
        if (name == "." || name == ".." || !IsSymbolicLink(path) ||
            ::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) {
            continue;
        }
        if (IsPseudoTerminal(target.st_rdev) && !LockHeld(path + ".lock")) {
            continue;
        }
        const std::string resolved = ResolvedPath(path);
        if (!resolved.empty()) {
            aliases.push_back({name, resolved});
        }
    }
    return aliases;
}

}  // namespace orvane
