#pragma once
// Finds frames in the byte stream from the reader, one byte at a time.

#include <cstdint>
#include <optional>

#include "protocol/reader_message.h"

namespace orvane {

enum class ParserState : std::uint8_t {
    WaitingForMsbType = 0,
    WaitingForLsbType = 1,
    WaitingForMsbPayloadLength = 2,
    WaitingForLsbPayloadLength = 3,
    WaitingForHeaderByte4 = 4,
    WaitingForHeaderByte5 = 5,
    WaitingForMsbCrc = 6,
    WaitingForLsbCrc = 7,
    WaitingForPayload = 8,
};

/// A byte-wise state machine: it checks the type (0x1001 to 0x1003), the payload length (at most
/// 43) and the CRC, and keeps its place between calls, however the stream is split. A rejected
/// frame is dropped with the byte that rejected it and the search starts again. No I/O, no
/// allocation, no exceptions; one thread at a time.
class FrameParser {
public:
    FrameParser();

    /// Consumes one byte; returns the message when that byte completes a frame with a good CRC.
    std::optional<ReaderMessage> Feed(std::uint8_t byte) {
        // Most bytes of a frame are payload bytes that do not end it: stored here, without a call.
        if (state == ParserState::WaitingForPayload && payloadCount + 1 < payloadLength) {
            receiveFrame.payload[payloadCount++] = byte;
            return std::nullopt;
        }
        return FeedByState(byte);
    }

    ParserState State() const { return state; }

private:
    std::optional<ReaderMessage> FeedByState(std::uint8_t byte);
    void OnMsbType(std::uint8_t byte);
    void OnLsbType(std::uint8_t byte);
    void OnLsbPayloadLength(std::uint8_t byte);
    std::optional<ReaderMessage> CompleteFrame();

    ParserState state = ParserState::WaitingForMsbType;
    std::uint8_t typeHigh = 0;
    std::uint16_t type = 0;
    std::uint8_t payloadLengthHigh = 0;
    std::uint16_t payloadLength = 0;
    std::uint8_t crcHigh = 0;
    std::uint8_t crcLow = 0;
    std::uint32_t payloadCount = 0;
    // The receive frame: header then the whole payload buffer, as one 51-byte image.
    CurrentConfigurationMessage receiveFrame;
};

}  // namespace orvane
