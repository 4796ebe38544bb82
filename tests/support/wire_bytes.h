#pragma once
// Frames as they travel on the line, for tests that speak to the reader or play it.

#include <cstdint>
#include <vector>

#include "protocol/reader_message.h"

namespace orvane::testing {

using Bytes = std::vector<std::uint8_t>;

/// GetConfigurationMessage: the poll the link sends about once a second.
inline const Bytes kPollFrame = {0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};
/// SetConfigurationMessage with the defaults, as "Set Defaults" sends it.
inline const Bytes kSetDefaultsFrame = {0x10, 0x02, 0x00, 0x0B, 0x01, 0x01, 0x58, 0x81, 0x19, 0x01,
                                        0x03, 0xE8, 0x50, 0x06, 0x40, 0x02, 0x01, 0x00, 0x3C};
/// A CurrentConfigurationMessage frame: 8 header bytes and a 43-byte payload.
inline constexpr std::size_t kAnswerFrameSize = sizeof(CurrentConfigurationMessage);

/// The frame of `message` as it goes on the line.
inline Bytes FrameOf(const ReaderMessage& message) {
    const auto bytes = FrameBytes(message);
    return {bytes.begin(), bytes.end()};
}

}  // namespace orvane::testing
