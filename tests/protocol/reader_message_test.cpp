/*
 * Tests the message layer under the parser. It covers the CRC-16 in every header, the bytes and
 * names of newly made messages, and UpdateCrc. It also covers DecodeFrame, which picks the variant
 * kind from the frame type, keeps the header as received and copies no more payload than the
 * kind's structure holds. FrameOf turns each message back into bytes for the comparisons.
 */
#include "protocol/reader_message.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "frame_test_support.h"

namespace orvane {
namespace {

using testing::Bytes;
using testing::FrameOf;

TEST(Crc16, MatchesTheStandardXmodemCheckValue) {
    const char* check = "123456789";
    // This is the XMODEM variant: polynomial 0x1021, initial value zero, no reflection.
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(check), 9), 0x31C3);
}

TEST(Crc16, OfOneByteIsItsTableEntryAndOfNothingIsZero) {
    // With a zero start, a single byte's CRC is its table entry; 0x01 gives the polynomial 0x1021
    // itself.
    const std::array<std::pair<std::uint8_t, std::uint16_t>, 4> entries = {
        {{0x01, 0x1021}, {0x02, 0x2042}, {0x80, 0x9188}, {0xFF, 0x1EF0}}};
    for (const auto& [byte, crc] : entries) {
        EXPECT_EQ(Crc16(&byte, 1), crc) << "byte " << int{byte};
    }
    const std::uint8_t data[] = {0x55};
    EXPECT_EQ(Crc16(data, 0), 0x0000);
    // A zero length and a null pointer both give zero.
    EXPECT_EQ(Crc16(nullptr, 5), 0x0000);
}

TEST(ReaderMessage, NewMessagesAreTheBytesOfTheirFrames) {
    EXPECT_EQ(FrameOf(GetConfigurationMessage{}), testing::kPollFrame);
    // A default-constructed variant holds its first kind, the poll.
    const ReaderMessage byDefault;
    EXPECT_EQ(byDefault.index(), 0u);
    EXPECT_EQ(FrameOf(byDefault), testing::kPollFrame);

    // A new set message has type 0x1002, length 11, 0x01 in bytes 4 and 5, and a zero CRC. Zero is
    // consistent because the CRC of zero bytes from a zero start stays zero.
    Bytes newSet = {0x10, 0x02, 0x00, 0x0B, 0x01, 0x01, 0x00, 0x00};
    newSet.resize(19, 0x00);
    EXPECT_EQ(FrameOf(SetConfigurationMessage{}), newSet);

    EXPECT_STREQ(MessageName(GetConfigurationMessage{}), L"GetConfigurationMessage");
    EXPECT_STREQ(MessageName(SetConfigurationMessage{}), L"SetConfigurationMessage");
    EXPECT_STREQ(MessageName(CurrentConfigurationMessage{}), L"CurrentConfigurationMessage");
}

TEST(UpdateCrc, CoversThePayloadOnlyAndStoresItHighByteFirst) {
    SetConfigurationMessage message;
    for (std::uint8_t i = 0; i < SetConfigurationMessage::kPayloadSize; ++i) {
        message.payload[i] = static_cast<std::uint8_t>(0x30 + i);
    }
    UpdateCrc(message);
    const std::uint16_t crc = Crc16(message.payload, SetConfigurationMessage::kPayloadSize);
    // A zero CRC would let the byte-order checks below pass even if UpdateCrc wrote nothing.
    ASSERT_NE(crc, 0);
    EXPECT_EQ(FrameOf(message)[6], crc >> 8);
    EXPECT_EQ(FrameOf(message)[7], crc & 0xFF);

    // Header bytes 4 and 5 lie outside the CRC, so changing them leaves it the same.
    SetConfigurationMessage otherHeader = message;
    otherHeader.header.headerByte4 = 0x7F;
    otherHeader.header.headerByte5 = 0x00;
    UpdateCrc(otherHeader);
    EXPECT_EQ(otherHeader.header.Crc(), crc);

    // Flipping the low bit of any one payload byte must change the CRC.
    for (std::size_t i = 0; i < SetConfigurationMessage::kPayloadSize; ++i) {
        SetConfigurationMessage changed = message;
        changed.payload[i] ^= 0x01;
        UpdateCrc(changed);
        EXPECT_NE(changed.header.Crc(), crc) << "payload byte " << i;
    }
}

// A received frame: its payload buffer holds 43 bytes 0x41, 0x42, ... whatever the length says.
struct DecodeCase {
    std::uint16_t type;
    std::uint16_t payloadLength;
    std::size_t index;
    std::size_t keptBytes;  // payload bytes the decoded structure holds from the frame
};

class DecodeFrameTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFrameTest, KeepsTheReceivedHeaderAndWhatTheKindHolds) {
    const DecodeCase& c = GetParam();
    std::array<std::uint8_t, kMaxPayloadLength> buffer{};
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::uint8_t>(0x41 + i);
    }
    ReaderMessage message;
    // The CRC given, 0xBEEF, is not the payload's, so DecodeFrame accepts it without checking and
    // stores it as is.
    ASSERT_TRUE(DecodeFrame({c.type, c.payloadLength, 0xBEEF, buffer.data()}, message));
    ASSERT_EQ(message.index(), c.index);

    // The frame never reaches beyond the structure, although the header keeps the length.
    const Bytes frame = FrameOf(message);
    ASSERT_EQ(frame.size(), kHeaderSize + c.keptBytes);
    const Bytes header(frame.begin(), frame.begin() + kHeaderSize);
    // The header echoes the received type and length, even a length of 43 on a poll, with 0x01 in
    // bytes 4 and 5.
    EXPECT_EQ(header,
              (Bytes{static_cast<std::uint8_t>(c.type >> 8), static_cast<std::uint8_t>(c.type),
                     static_cast<std::uint8_t>(c.payloadLength >> 8),
                     static_cast<std::uint8_t>(c.payloadLength), 0x01, 0x01, 0xBE, 0xEF}));
    EXPECT_EQ(0, std::memcmp(frame.data() + kHeaderSize, buffer.data(), c.keptBytes));

    // Past the kept bytes the structure is zero.
    std::visit(
        [&](const auto& held) {
            // Reads the held structure as raw bytes, with the header at its start and the payload
            // straight after it.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&held);
            for (std::size_t i = kHeaderSize + c.keptBytes; i < sizeof(held); ++i) {
                EXPECT_EQ(bytes[i], 0) << "offset " << i;
            }
        },
        message);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodeFrameTest,
                         ::testing::Values(DecodeCase{0x1001, 0, 0, 0},  // the poll
                                           DecodeCase{0x1001, 43, 0,
                                                      0},  // payload bytes of a poll are dropped
                                           DecodeCase{0x1002, 11, 1, 11},  // its own size
                                           DecodeCase{0x1002, 43, 1, 11},  // longer: first 11 bytes
                                           DecodeCase{0x1002, 4, 1, 4},    // shorter: the rest zero
                                           DecodeCase{0x1003, 43, 2, 43},  // its own size
                                           DecodeCase{0x1003, 5, 2, 5}));  // shorter: the rest zero

TEST(DecodeFrame, RejectsAnUnknownTypeAndLeavesTheMessageAlone) {
    const std::array<std::uint8_t, kMaxPayloadLength> buffer{};
    ReaderMessage message = SetConfigurationMessage{};
    EXPECT_FALSE(DecodeFrame({0x1004, 0, 0, buffer.data()}, message));
    EXPECT_FALSE(DecodeFrame({0x0001, 0, 0, buffer.data()}, message));
    // Both refusals leave the set message in place.
    EXPECT_EQ(message.index(), 1u);
}

}  // namespace
}  // namespace orvane
