/*
 * Creates the simulator's pseudo-terminal and the locked symbolic-link alias that names it. Create
 * opens the master, grants and unlocks it, opens the device side as well and makes it raw at
 * 115200. Acquire checks the name, makes the folder and takes an exclusive non-blocking flock on
 * the .lock file. Publish and Withdraw then put up or take down the link while the lock stays
 * held, and the destructor removes both files only when the lock was taken.
 */
#include "tools/reader_sim/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvane::sim {
namespace {

// Reads errno when called, so callers build the text straight after the failed call.
std::string SystemText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Rejects names that would leave the folder or name the folder itself: empty, ".", "..", or
// anything containing '/'.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(std::string& error) {
    auto terminal = std::unique_ptr<PseudoTerminal>(new PseudoTerminal());
    // O_NONBLOCK makes reads of the master return at once instead of stalling; O_NOCTTY keeps the
    // terminal from becoming the controlling one.
    terminal->master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    char name[128] = {};
    // A failed posix_openpt leaves master empty, and the short-circuit stops before the descriptor
    // is used; errno then comes from whichever call failed.
    if (!terminal->master || ::grantpt(terminal->master.Get()) != 0 ||
        ::unlockpt(terminal->master.Get()) != 0 ||
        ::ptsname_r(terminal->master.Get(), name, sizeof name) != 0) {
        error = SystemText("cannot make a pseudo-terminal");
        return nullptr;
    }
    terminal->device = name;
    terminal->deviceSide.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    termios settings{};
    if (!terminal->deviceSide || ::tcgetattr(terminal->deviceSide.Get(), &settings) != 0) {
        error = SystemText("cannot open the pseudo-terminal's device");
        return nullptr;
    }
    // A fresh pseudo-terminal echoes and edits lines: make it a plain byte pipe first.
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    // CLOCAL ignores the modem-control lines and CREAD turns the receiver on; cfmakeraw leaves
    // both flags as they were.
    settings.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(terminal->deviceSide.Get(), TCSANOW, &settings) != 0) {
        error = SystemText("cannot make the pseudo-terminal raw");
        return nullptr;
    }
    return terminal;
}

std::unique_ptr<AliasRegistration> AliasRegistration::Acquire(const std::string& folder,
                                                              const std::string& name,
                                                              std::string& error) {
    if (!IsPlainFileName(name)) {
        error = "the alias name must be a file name without '/': " + name;
        return nullptr;
    }
    if (folder.empty()) {
        error =
            "no alias folder: neither XDG_DATA_HOME nor HOME is an absolute folder and the user "
            "has no home; give --alias-folder";
        return nullptr;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "cannot make the alias folder " + folder + ": " + made.message();
        return nullptr;
    }
    auto registration = std::unique_ptr<AliasRegistration>(new AliasRegistration());
    registration->path = folder + "/" + name;
    registration->lockPath = registration->path + ".lock";
    // Not blocking, and only a regular file: a FIFO planted under the lock's name must not hang.
    registration->lock.Reset(::open(registration->lockPath.c_str(),
                                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!registration->lock) {
        error = SystemText(("cannot open " + registration->lockPath).c_str());
        return nullptr;
    }
    struct stat status {};
    // The check runs on the open descriptor, so the file inspected is the very file that is about
    // to be locked.
    if (::fstat(registration->lock.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "the lock file " + registration->lockPath + " is not a regular file";
        return nullptr;
    }
    // With LOCK_NB, a second simulator on the same alias fails at once with EWOULDBLOCK instead of
    // waiting for the lock.
    if (::flock(registration->lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK
                    ? "another process holds the alias " + registration->path
                    : SystemText(("cannot lock " + registration->lockPath).c_str());
        return nullptr;
    }
    // Set only once the lock is taken, so the object of a failed Acquire removes nothing when it
    // is destroyed.
    registration->held = true;
    return registration;
}

AliasRegistration::~AliasRegistration() {
    if (held) {
        Withdraw();
        ::unlink(lockPath.c_str());
    }
}

bool AliasRegistration::Publish(const std::string& target, std::string& error) {
    // Made under a hidden name and renamed over the alias, so that no reader of the folder sees a
    // half-made alias.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // The process id keeps two simulators in one folder from sharing a staging name. A leftover
    // from an earlier run with the same id is unlinked first, so symlink does not fail with
    // EEXIST.
    const std::string staging = folder + "/.alias-" + std::to_string(::getpid()) + ".tmp";
    ::unlink(staging.c_str());
    if (::symlink(target.c_str(), staging.c_str()) != 0) {
        error = SystemText(("cannot make the link " + staging).c_str());
        return false;
    }
    // rename replaces an existing link of that name in one step within the folder.
    if (::rename(staging.c_str(), path.c_str()) != 0) {
        error = SystemText(("cannot make the alias " + path).c_str());
        ::unlink(staging.c_str());
        return false;
    }
    return true;
}

void AliasRegistration::Withdraw() { ::unlink(path.c_str()); }

}  // namespace orvane::sim
