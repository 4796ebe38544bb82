#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "serial/port_aliases.h"
#include "serial/serial_device.h"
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

// The link's own text, as `ls -l` shows it.
std::string LinkText(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Whether the kernel files the device as a terminal. Pseudo-terminals have no sysfs entry; every
// other tty driver registers its devices in the tty class. Judged from the numbers alone: opening
// a listed device, even to look, would disturb a line another program (or this one) uses.
bool IsTerminalDevice(dev_t device) {
    if (IsPseudoTerminal(device)) {
        return true;
    }
    const std::string subsystem = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                  std::to_string(minor(device)) + "/subsystem";
    const std::string kTtyClass = "/tty";
    const std::string classPath = LinkText(subsystem);
    return classPath.size() >= kTtyClass.size() &&
           classPath.compare(classPath.size() - kTtyClass.size(), kTtyClass.size(), kTtyClass) == 0;
}

// Why the link at `path` is no port now; empty when it is one.
std::string SkipReason(const std::string& path) {
    const std::string target = LinkText(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return "its target " + target + " does not exist";
    }
    if (!S_ISCHR(status.st_mode)) {
        return "its target " + target + " is not a character device";
    }
    if (serial_device::IsTerminalStandIn(major(status.st_rdev), minor(status.st_rdev))) {
        return "its target " + target +
               " is a controlling terminal or a console, not a serial port";
    }
    if (!IsTerminalDevice(status.st_rdev)) {
        return "its target " + target + " is not a serial (terminal) device";
    }
    if (IsPseudoTerminal(status.st_rdev) && !LockHeld(path + ".lock")) {
        return "its target " + target +
               " is a pseudo-terminal and no running program holds the lock file beside it";
    }
    return {};
}

void WalkAliases(const std::string& folder, std::vector<PortAlias>& aliases,
                 std::vector<SkippedAlias>* skipped) {
    if (folder.empty()) {
        return;
    }
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory) {
        return;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || !IsSymbolicLink(path)) {
            continue;
        }
        std::string reason = SkipReason(path);
        const std::string resolved = reason.empty() ? ResolvedPath(path) : std::string();
        if (reason.empty() && resolved.empty()) {
            reason = "its target cannot be resolved";
        }
        if (!reason.empty()) {
            if (skipped != nullptr) skipped->push_back({name, reason});
            continue;
        }
        aliases.push_back({name, resolved});
    }
}

}  // namespace

bool LockHeld(const std::string& lockFile) {
    // Without O_NONBLOCK a FIFO planted under the lock's name would block the open for ever.
    const UniqueFd lock(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!lock || ::fstat(lock.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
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
    WalkAliases(folder, aliases, nullptr);
    return aliases;
}

std::vector<SkippedAlias> SkippedPortAliases(const std::string& folder) {
    std::vector<PortAlias> aliases;
    std::vector<SkippedAlias> skipped;
    WalkAliases(folder, aliases, &skipped);
    return skipped;
}

}  // namespace orvane
