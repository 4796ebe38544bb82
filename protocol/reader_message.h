#pragma once
// The reader's frames: an 8-byte header (big-endian type, big-endian payload length, two bytes
// sent as 0x01, big-endian CRC-16/XMODEM of the payload) and a payload of at most 43 bytes. Each
// message structure is the byte image of its frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace orvane {

inline constexpr std::uint8_t kFrameStartByte = 0x10;
inline constexpr std::size_t kHeaderSize = 8;

enum class MessageType : std::uint16_t {
    GetConfiguration = 0x1001,
    SetConfiguration = 0x1002,
    CurrentConfiguration = 0x1003,
};

/// The frame header as it travels; multi-byte fields are big-endian.
struct MessageHeader {
    std::uint8_t typeHigh;
    std::uint8_t typeLow;
    std::uint8_t payloadLengthHigh;
    std::uint8_t payloadLengthLow;
    std::uint8_t headerByte4;
    std::uint8_t headerByte5;
    std::uint8_t crcHigh;
    std::uint8_t crcLow;

    std::uint16_t Type() const { return static_cast<std::uint16_t>(typeHigh << 8 | typeLow); }
    std::uint16_t PayloadLength() const {
        return static_cast<std::uint16_t>(payloadLengthHigh << 8 | payloadLengthLow);
    }
    std::uint16_t Crc() const { return static_cast<std::uint16_t>(crcHigh << 8 | crcLow); }
    void SetType(std::uint16_t type);
    void SetPayloadLength(std::uint16_t length);
    void SetCrc(std::uint16_t crc);
};
static_assert(sizeof(MessageHeader) == 8);

/// Type 0x1001, no payload: the poll. Newly made it is 10 01 00 00 01 01 00 00.
struct GetConfigurationMessage {
    static constexpr MessageType kType = MessageType::GetConfiguration;
    static constexpr std::uint16_t kPayloadSize = 0;
    GetConfigurationMessage();
    MessageHeader header;
};

/// Type 0x1002, 11 payload bytes: parameters written to the reader. Newly made: header
/// 10 02 00 0B 01 01 00 00 and a zero payload.
struct SetConfigurationMessage {
    static constexpr MessageType kType = MessageType::SetConfiguration;
    static constexpr std::uint16_t kPayloadSize = 11;
    SetConfigurationMessage();
    MessageHeader header;
    std::uint8_t payload[kPayloadSize];
};

/// Type 0x1003, 43 payload bytes: the reader's configuration. Only ever made by `DecodeFrame`
/// (and by the simulated reader, which builds its answers with it).
struct CurrentConfigurationMessage {
    static constexpr MessageType kType = MessageType::CurrentConfiguration;
    static constexpr std::uint16_t kPayloadSize = 43;
    CurrentConfigurationMessage();
    MessageHeader header;
    std::uint8_t payload[kPayloadSize];
};

/// The largest payload of any kind: what the parser accepts and buffers.
inline constexpr std::uint16_t kMaxPayloadLength =
    std::max({GetConfigurationMessage::kPayloadSize, SetConfigurationMessage::kPayloadSize,
              CurrentConfigurationMessage::kPayloadSize});
static_assert(kMaxPayloadLength == 43);

static_assert(sizeof(GetConfigurationMessage) == 8);
static_assert(sizeof(SetConfigurationMessage) == 19);
static_assert(sizeof(CurrentConfigurationMessage) == 51);

/// Any one of the three kinds; the index is 0, 1, 2 in this order. A default-made one holds a
/// newly made `GetConfigurationMessage`. A plain value.
using ReaderMessage =
    std::variant<GetConfigurationMessage, SetConfigurationMessage, CurrentConfigurationMessage>;

/// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection), a byte at a time from a constant
/// 256-entry table. No data gives 0x0000.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length);

/// Stores the CRC of the first `PayloadLength()` payload bytes (never more than the structure
/// holds) in the header, high byte first.
void UpdateCrc(SetConfigurationMessage& message);
void UpdateCrc(CurrentConfigurationMessage& message);

/// The bytes of the message's frame: `PayloadLength()` + 8 bytes as its header says, but never
/// beyond the structure (a decoded message keeps the received length, which may be larger).
std::span<const std::uint8_t> FrameBytes(const ReaderMessage& message);
std::span<const std::uint8_t> FrameBytes(const GetConfigurationMessage& message);
std::span<const std::uint8_t> FrameBytes(const SetConfigurationMessage& message);
std::span<const std::uint8_t> FrameBytes(const CurrentConfigurationMessage& message);

/// "GetConfigurationMessage", "SetConfigurationMessage" or "CurrentConfigurationMessage".
const wchar_t* MessageName(const ReaderMessage& message);

/// What the parser has received of one frame: the type, length and CRC as received, and its
/// 43-byte payload buffer.
struct ReceivedFrame {
    std::uint16_t type = 0;
    std::uint16_t payloadLength = 0;
    std::uint16_t crc = 0;
    const std::uint8_t* payload = nullptr;  // kMaxPayloadLength bytes
};

/// Builds the message for a received frame whose CRC was already checked: the header keeps the
/// received type, length and CRC with 0x01 in header bytes 4 and 5; the payload keeps the first
/// bytes the kind holds (min(length, kind's size)), the rest zero. False for an unknown type.
bool DecodeFrame(const ReceivedFrame& frame, ReaderMessage& message);

}  // namespace orvane
