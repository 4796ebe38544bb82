/*
 * Watches a byte stream through the frame parser and keeps each frame's bytes from its first byte,
 * so a frame the parser drops for a bad CRC is reported as well as a parsed one. RecordLine then
 * turns each watched frame into one JSON line.
 */
#include "tools/reader_sim/frame_watcher.h"

#include <nlohmann/json.hpp>

#include "foundation/code_pages.h"
#include "foundation/hex_bytes.h"

namespace orvane::sim {

std::optional<WatchedFrame> FrameWatcher::Feed(std::uint8_t byte) {
    const ParserState before = parser.State();
    std::optional<ReaderMessage> message = parser.Feed(byte);
    const ParserState after = parser.State();
    // In the start state, a byte either begins a frame (the parser leaves that state) or is
    // skipped noise. assign restarts the buffer so that bytes of an earlier rejected header do not
    // carry over.
    if (before == ParserState::WaitingForMsbType) {
        if (after != ParserState::WaitingForMsbType) {
            frame.assign(1, byte);
        }
        return std::nullopt;
    }
    frame.push_back(byte);
    if (message) {
        return WatchedFrame{frame, true, std::move(message)};
    }
    const bool ended = after == ParserState::WaitingForMsbType;
    // Only a return to the start from the CRC or payload state counts as a bad-CRC frame; a return
    // from a header state is a rejected header, not a frame.
    const bool hadCrc =
        before == ParserState::WaitingForLsbCrc || before == ParserState::WaitingForPayload;
    if (ended && hadCrc) {
        return WatchedFrame{frame, false, std::nullopt};
    }
    return std::nullopt;
}

std::string RecordLine(const WatchedFrame& frame, std::uint64_t milliseconds) {
    const auto at = [&](std::size_t index) -> unsigned {
        return index < frame.bytes.size() ? frame.bytes[index] : 0U;
    };
    nlohmann::json line = {
        {"time", milliseconds},
        {"hex", SpacedHex(frame.bytes)},
        {"crc", frame.goodCrc ? "good" : "bad"},
        {"type", at(0) << 8 | at(1)},
        {"length", at(2) << 8 | at(3)},
    };
    if (frame.message) {
        line["name"] = EncodeUtf8(MessageName(*frame.message));
    }
    return line.dump();
}

}  // namespace orvane::sim
