#pragma once
// Frames and helpers shared by the protocol tests.

#include <cstdint>
#include <vector>

#include "protocol/frame_parser.h"
#include "protocol/reader_message.h"
#include "support/wire_bytes.h"

namespace orvane::testing {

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
