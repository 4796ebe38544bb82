#pragma once
// The terminal's exclusive mode, as the serial tests check it.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "serial/unique_fd.h"

namespace orvane::testing {

/// Whether the terminal at `device` is in exclusive mode now (TIOCGEXCL through a fresh open).
inline bool TerminalExclusive(const std::string& device) {
    const UniqueFd probe(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!probe) {
        return errno == EBUSY;  // what a user other than root meets
    }
    int exclusive = 0;
    return ::ioctl(probe.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace orvane::testing
