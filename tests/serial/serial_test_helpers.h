#pragma once
// Small helpers of the serial tests: a pseudo-terminal of the test's own, and reading the ring.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "serial/unique_fd.h"
#include "support/reader_sim_process.h"

namespace orvane::testing {

/// A pseudo-terminal whose master side the test holds and nobody reads.
struct OwnPseudoTerminal {
    UniqueFd master;
    std::string device;

    OwnPseudoTerminal() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
        char name[128] = {};
        if (master && ::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0 &&
            ::ptsname_r(master.Get(), name, sizeof name) == 0) {
            device = name;
        }
    }
};

/// Collects `count` bytes from the ring, waiting up to `limit` for them to arrive.
inline std::vector<std::uint8_t> TakeBytes(
    RingBuffer& ring, std::size_t count,
    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::vector<std::uint8_t> bytes;
    WaitUntil(
        [&] {
            std::uint8_t byte = 0;
            while (bytes.size() < count && ring.Get(byte)) {
                bytes.push_back(byte);
            }
            return bytes.size() >= count;
        },
        limit);
    return bytes;
}

/// Whether the terminal at `device` is in exclusive mode now (TIOCGEXCL through a fresh open).
inline bool TerminalExclusive(const std::string& device) {
    const UniqueFd probe(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!probe) {
        return errno == EBUSY;  // what a user other than root meets
    }
    int exclusive = 0;
    return ::ioctl(probe.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

inline const std::vector<std::uint8_t> kPoll = {0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};

}  // namespace orvane::testing
