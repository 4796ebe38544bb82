#pragma once
// Frames and helpers shared by the protocol tests.

#include <cstdint>
#include <vector>

#include "protocol/frame_parser.h"
#include "protocol/reader_message.h"

namespace orvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline const Bytes kPollFrame = {0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};
inline const Bytes kSetDefaultsFrame = {0x10, 0x02, 0x00, 0x0B, 0x01, 0x01, 0x58, 0x81, 0x19, 0x01,
                                        0x03, 0xE8, 0x50, 0x06, 0x40, 0x02, 0x01, 0x00, 0x3C};

inline Bytes FrameOf(const ReaderMessage& message) {
    const auto bytes = FrameBytes(message);
    return {bytes.begin(), bytes.end()};
}

/// A CurrentConfigurationMessage frame of `length` payload bytes `first`, `first` + 1, ...
/// with its CRC.
inline Bytes CurrentFrame(std::uint16_t length, std::uint8_t first = 0x20) {
    CurrentConfigurationMessage message;
    message.header.SetPayloadLength(length);
    for (std::uint16_t i = 0; i < length; ++i) {
        message.payload[i] = static_cast<std::uint8_t>(first + i);
    }
    UpdateCrc(message);
    return FrameOf(message);
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// Feeds every byte and collects the frames of the messages that come out.
inline std::vector<Bytes> FeedAll(FrameParser& parser, const Bytes& bytes) {
    std::vector<Bytes> frames;
    for (const std::uint8_t byte : bytes) {
        if (const auto message = parser.Feed(byte)) {
            frames.push_back(FrameOf(*message));
        }
    }
    return frames;
}

}  // namespace orvane::testing
