#pragma once
// Small helpers of the serial tests: reading the ring, the terminal's exclusive mode.

#include <fcntl.h>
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
#include "support/pseudo_terminal.h"
#include "support/wait.h"
#include "support/wire_bytes.h"

namespace orvane::testing {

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

}  // namespace orvane::testing
