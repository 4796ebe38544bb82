#pragma once
// Taking what the serial port's receive thread put in its ring.

#include <chrono>
#include <cstdint>
#include <vector>

#include "serial/serial_port.h"
#include "support/wait.h"

namespace orvane::testing {

/// Collects up to `count` bytes from the ring, waiting up to `limit` for them to arrive; fewer
/// when the limit passes first.
inline std::vector<std::uint8_t> TakeBytes(RingBuffer& ring, std::size_t count,
                                           std::chrono::milliseconds limit = kGenerousDeadline) {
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

}  // namespace orvane::testing
