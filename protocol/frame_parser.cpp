/*
 * Runs the receive state machine: Feed stores most payload bytes inline and hands every other byte
 * to FeedByState, whose cases check the start byte, type and length, skip header bytes 4 and 5
 * unchecked and collect the CRC. Payload goes straight into receiveFrame, and the length check
 * keeps every write inside its 43-byte buffer. CompleteFrame checks the CRC, returns the parser to
 * its first state and turns the frame into a ReaderMessage through DecodeFrame.
 */
#include "protocol/frame_parser.h"

#include "diagnostics/trace.h"

namespace orvane {
namespace {

// 51 bytes: the whole receive image, header and full payload buffer, which the trace dumps.
constexpr std::uint32_t kReceiveFrameSize = sizeof(CurrentConfigurationMessage);

bool IsKnownType(std::uint16_t type) {
    return type == static_cast<std::uint16_t>(MessageType::GetConfiguration) ||
           type == static_cast<std::uint16_t>(MessageType::SetConfiguration) ||
           type == static_cast<std::uint16_t>(MessageType::CurrentConfiguration);
}

// Two wire bytes, high first, as one value: Join(0x10, 0x03) is 0x1003.
std::uint16_t Join(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

}  // namespace

FrameParser::FrameParser() {
    // The receive frame starts with type and length 0; the rest as a new message has it.
    receiveFrame.header.SetType(0);
    receiveFrame.header.SetPayloadLength(0);
}

std::optional<ReaderMessage> FrameParser::FeedByState(std::uint8_t byte) {
    switch (state) {
        case ParserState::WaitingForMsbType:
            OnMsbType(byte);
            return std::nullopt;
        case ParserState::WaitingForLsbType:
            OnLsbType(byte);
            return std::nullopt;
        case ParserState::WaitingForMsbPayloadLength:
            payloadLengthHigh = byte;
            state = ParserState::WaitingForLsbPayloadLength;
            return std::nullopt;
        case ParserState::WaitingForLsbPayloadLength:
            OnLsbPayloadLength(byte);
            return std::nullopt;
        case ParserState::WaitingForHeaderByte4:
            state = ParserState::WaitingForHeaderByte5;
            return std::nullopt;
        case ParserState::WaitingForHeaderByte5:
            state = ParserState::WaitingForMsbCrc;
            return std::nullopt;
        case ParserState::WaitingForMsbCrc:
            crcHigh = byte;
            state = ParserState::WaitingForLsbCrc;
            return std::nullopt;
        case ParserState::WaitingForLsbCrc:
            crcLow = byte;
            state = ParserState::WaitingForPayload;
            // A frame with no payload, such as the 8-byte poll 10 01 00 00 01 01 00 00, ends on
            // its last CRC byte.
            return payloadLength == 0 ? CompleteFrame() : std::nullopt;
        case ParserState::WaitingForPayload:
            // Feed stores every payload byte but the last, so this case gets only the final one:
            // with length 11, Feed stores indexes 0 to 9, and index 10 arrives here and makes the
            // count 11.
            receiveFrame.payload[payloadCount++] = byte;
            return payloadCount >= payloadLength ? CompleteFrame() : std::nullopt;
    }
    return std::nullopt;
}

void FrameParser::OnMsbType(std::uint8_t byte) {
    if (byte != kFrameStartByte) {
        Trace(false, L"Ignoring byte: 0x%02X while awaiting: 0x%02X", static_cast<unsigned>(byte),
              static_cast<unsigned>(kFrameStartByte));
        return;
    }
    Trace(false, L"Start of message: 0x%02X", static_cast<unsigned>(byte));
    typeHigh = byte;
    // Cleared at each start byte, so a new frame's payload starts at index 0.
    payloadCount = 0;
    state = ParserState::WaitingForLsbType;
}

void FrameParser::OnLsbType(std::uint8_t byte) {
    const std::uint16_t received = Join(typeHigh, byte);
    // The rejected byte is not looked at again as a start byte: in 10 10 01 the second 0x10 makes
    // type 0x1010 and is dropped.
    if (!IsKnownType(received)) {
        Trace(false, L"Restarting parsing from WaitingForLsbType, byte was: 0x%02X",
              static_cast<unsigned>(byte));
        state = ParserState::WaitingForMsbType;
        return;
    }
    Trace(false, L"Valid Message type!");
    type = received;
    state = ParserState::WaitingForMsbPayloadLength;
}

void FrameParser::OnLsbPayloadLength(std::uint8_t byte) {
    const std::uint16_t received = Join(payloadLengthHigh, byte);
    // The only bound on the length, whatever the type, and the one that keeps payload writes
    // within the 43-byte buffer.
    if (received > kMaxPayloadLength) {
        Trace(false,
              L"Restarting parsing from WaitingForLsbPayloadLength, Payload Length: %u bytes, "
              L"max: %u.",
              static_cast<unsigned>(received), static_cast<unsigned>(kMaxPayloadLength));
        state = ParserState::WaitingForMsbType;
        return;
    }
    payloadLength = received;
    Trace(false, L"Payload Length: %u bytes", static_cast<unsigned>(payloadLength));
    // Written now so that the dumped image carries this frame's type and length.
    receiveFrame.header.SetType(type);
    receiveFrame.header.SetPayloadLength(payloadLength);
    state = ParserState::WaitingForHeaderByte4;
}

std::optional<ReaderMessage> FrameParser::CompleteFrame() {
    // Reset first so that both the CRC failure and the success path look for a new start byte
    // next.
    state = ParserState::WaitingForMsbType;
    // Covers the received length only; for an empty payload the CRC is 0, so such a frame must
    // carry 00 00.
    const std::uint16_t computed = Crc16(receiveFrame.payload, payloadLength);
    const std::uint16_t expected = Join(crcHigh, crcLow);
    if (computed != expected) {
        Trace(false, L"Invalid CRC: %04X, expecting: %04X.", static_cast<unsigned>(computed),
              static_cast<unsigned>(expected));
        Trace(false, L"Restarting parsing from WaitingForPayload.");
        return std::nullopt;
    }
    receiveFrame.header.SetCrc(expected);
    // The whole buffer, so that bytes left from an earlier, longer frame show in the dump.
    TraceBytes(false, L"Got valid message from Orvane!", kReceiveFrameSize,
               reinterpret_cast<const std::uint8_t*>(&receiveFrame));
    ReaderMessage message;
    // DecodeFrame's result goes unchecked because OnLsbType let through only the three types it
    // decodes.
    DecodeFrame({type, payloadLength, expected, receiveFrame.payload}, message);
    return message;
}

}  // namespace orvane
