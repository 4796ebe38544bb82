/*
 * Builds and reads the byte images of the three message kinds. Each constructor fills its header
 * through NewHeader with CRC 0 and zeroes any payload; a sender fills the payload, calls UpdateCrc
 * and sends the span FrameBytes gives. Crc16 walks a table that MakeCrcTable builds at compile
 * time. DecodeFrame turns a frame the parser accepted into the matching variant alternative and
 * copies as much payload as that kind holds.
 */
#include "protocol/reader_message.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvane {
namespace {

constexpr std::uint16_t kCrcPolynomial = 0x1021;

// Entry i is the CRC of the single byte i: the byte shifted through the polynomial, MSB first.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        // The byte goes into the top of the 16 bits, and bits pushed past bit 15 are dropped by
        // the cast below. For i = 1, 0x0100 reaches 0x8000 after seven shifts and the eighth gives
        // 0x11021, stored as 0x1021.
        std::uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ kCrcPolynomial : crc << 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[2] == 0x2042);

// Sent in header bytes 4 and 5 of every message made here; the parser does not check them.
constexpr std::uint8_t kHeaderByteSent = 0x01;

MessageHeader NewHeader(MessageType type, std::uint16_t payloadLength) {
    MessageHeader header{};
    header.SetType(static_cast<std::uint16_t>(type));
    header.SetPayloadLength(payloadLength);
    header.headerByte4 = kHeaderByteSent;
    header.headerByte5 = kHeaderByteSent;
    // 0 is also the CRC of an empty payload, so a new GetConfigurationMessage can be sent as it
    // is.
    header.SetCrc(0);
    return header;
}

template <typename Message>
const std::uint8_t* BytesOf(const Message& message) {
    return reinterpret_cast<const std::uint8_t*>(&message);
}

// The payload bytes a header's length names, never more than the structure holds.
template <typename Message>
std::size_t StoredPayloadLength(const Message& message) {
    // For a decoded SetConfigurationMessage received with length 43 this gives 11, so its frame is
    // 19 bytes and its CRC covers 11 bytes.
    return std::min<std::size_t>(message.header.PayloadLength(), Message::kPayloadSize);
}

template <typename Message>
std::span<const std::uint8_t> FrameBytesOf(const Message& message) {
    return {BytesOf(message), kHeaderSize + StoredPayloadLength(message)};
}

template <typename Message>
void UpdateCrcOf(Message& message) {
    message.header.SetCrc(Crc16(message.payload, StoredPayloadLength(message)));
}

// The message of kind `Message` for a received frame; its payload takes what the kind holds.
template <typename Message>
Message DecodeAs(const ReceivedFrame& frame) {
    // The constructor sets header bytes 4 and 5 to 0x01 and zeroes the payload; the lines below
    // replace type, length and CRC, and the copy fills the front of the payload.
    Message message;
    message.header.SetType(frame.type);
    message.header.SetPayloadLength(frame.payloadLength);
    message.header.SetCrc(frame.crc);
    // GetConfigurationMessage has no payload member, so this branch must be dropped at compile
    // time rather than by a run-time test.
    if constexpr (Message::kPayloadSize > 0) {
        const std::size_t kept = std::min<std::size_t>(frame.payloadLength, Message::kPayloadSize);
        // With no buffer the payload stays all zero.
        if (frame.payload != nullptr) {
            std::memcpy(message.payload, frame.payload, kept);
        }
    }
    return message;
}

// Indexed by ReaderMessage::index(), so the order must follow the variant's alternatives.
constexpr std::array<const wchar_t*, std::variant_size_v<ReaderMessage>> kMessageNames = {
    L"GetConfigurationMessage",
    L"SetConfigurationMessage",
    L"CurrentConfigurationMessage",
};

}  // namespace

void MessageHeader::SetType(std::uint16_t value) {
    typeHigh = static_cast<std::uint8_t>(value >> 8);
    typeLow = static_cast<std::uint8_t>(value);
}

void MessageHeader::SetPayloadLength(std::uint16_t length) {
    payloadLengthHigh = static_cast<std::uint8_t>(length >> 8);
    payloadLengthLow = static_cast<std::uint8_t>(length);
}

void MessageHeader::SetCrc(std::uint16_t crc) {
    crcHigh = static_cast<std::uint8_t>(crc >> 8);
    crcLow = static_cast<std::uint8_t>(crc);
}

GetConfigurationMessage::GetConfigurationMessage() : header(NewHeader(kType, kPayloadSize)) {}

SetConfigurationMessage::SetConfigurationMessage()
    : header(NewHeader(kType, kPayloadSize)), payload{} {}

CurrentConfigurationMessage::CurrentConfigurationMessage()
    : header(NewHeader(kType, kPayloadSize)), payload{} {}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    // A null buffer gives 0 whatever the length.
    if (data == nullptr) {
        return crc;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // The index is the CRC's high byte XOR the next data byte: from crc 0, the single byte
        // 0x01 picks entry 1 and gives 0x1021.
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    }
    return crc;
}

void UpdateCrc(SetConfigurationMessage& message) { UpdateCrcOf(message); }
void UpdateCrc(CurrentConfigurationMessage& message) { UpdateCrcOf(message); }

std::span<const std::uint8_t> FrameBytes(const GetConfigurationMessage& message) {
    // Always just the header, whatever length the header holds.
    return {BytesOf(message), kHeaderSize};
}
std::span<const std::uint8_t> FrameBytes(const SetConfigurationMessage& message) {
    return FrameBytesOf(message);
}
std::span<const std::uint8_t> FrameBytes(const CurrentConfigurationMessage& message) {
    return FrameBytesOf(message);
}
std::span<const std::uint8_t> FrameBytes(const ReaderMessage& message) {
    return std::visit([](const auto& held) { return FrameBytes(held); }, message);
}

const wchar_t* MessageName(const ReaderMessage& message) { return kMessageNames[message.index()]; }

bool DecodeFrame(const ReceivedFrame& frame, ReaderMessage& message) {
    // Any 16-bit value converts to MessageType; one that matches no case falls through to return
    // false and leaves the message as it was.
    switch (static_cast<MessageType>(frame.type)) {
        case MessageType::GetConfiguration:
            message = DecodeAs<GetConfigurationMessage>(frame);
            return true;
        case MessageType::SetConfiguration:
            message = DecodeAs<SetConfigurationMessage>(frame);
            return true;
        case MessageType::CurrentConfiguration:
            message = DecodeAs<CurrentConfigurationMessage>(frame);
            return true;
    }
    return false;
}

}  // namespace orvane
