#pragma once
// The frames in the bytes the simulator receives, good and bad, as the program's own parser
// finds them, and their JSON record lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame_parser.h"

namespace orvane::sim {

struct WatchedFrame {
    std::vector<std::uint8_t> bytes;  // the whole frame as received
    bool goodCrc = false;
    std::optional<ReaderMessage> message;  // with a good CRC
};

/// Feeds the parser and keeps the bytes of the frame it is reading, so that a frame with a bad
/// CRC, which the parser drops silently, is seen too: it is the frame whose last byte sends the
/// parser from the CRC or payload state back to the start without a message. Headers rejected
/// for their type or length are not frames.
class FrameWatcher {
public:
    std::optional<WatchedFrame> Feed(std::uint8_t byte);

private:
    FrameParser parser;
    std::vector<std::uint8_t> frame;
};

/// {"time":ms,"hex":"10 01 ...","crc":"good"|"bad","type":4097,"length":0,"name":...}
std::string RecordLine(const WatchedFrame& frame, std::uint64_t milliseconds);

}  // namespace orvane::sim
