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

// The link's own text, as `ls -l` shows it.
std::string LinkText(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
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
    if (IsPseudoTerminal(status.st_rdev) && !LockHeld(path + ".lock")) {
        return "its target " + target +
               " is a pseudo-terminal and no running program holds the lock file beside it";
    }
    return {};
}

void WalkAliases(const std::string& folder, std::vector<PortAlias>& aliases,
                 std::vector<SkippedAlias>* skipped) {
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
