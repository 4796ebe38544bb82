#pragma once
// A pseudo-terminal pair of the test's own: the test holds the controlling side, the code under
// test opens `device`. What that code writes is read back from `master`; closing `master` hangs
// the line up, as an unplugged adapter does.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "serial/unique_fd.h"

namespace orvane::testing {

struct PseudoTerminalPair {
    UniqueFd master;     // non-blocking
    std::string device;  // empty when the pair could not be made

    PseudoTerminalPair() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
        char name[128] = {};
        if (master && ::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0 &&
            ::ptsname_r(master.Get(), name, sizeof name) == 0) {
            device = name;
        }
    }

    /// Everything the terminal side has written so far (a pseudo-terminal hands it over at once).
    std::vector<std::uint8_t> ReadAvailable() {
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[512];
        for (;;) {
            const ssize_t count = ::read(master.Get(), buffer, sizeof buffer);
            if (count <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        return bytes;
    }

    void Hangup() { master.Reset(); }
};

}  // namespace orvane::testing
