/*
 * Drives FrameParser one byte at a time. Each kind of frame comes out only on its last byte and
 * converts back to the same bytes, and where the stream is split makes no difference. A frame with
 * an unknown type, a payload length over 43 or a wrong CRC is dropped without trace output, and
 * the next good frame is still found. After every complete or rejected frame the parser is back in
 * WaitingForMsbType.
 */
#include "protocol/frame_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "frame_test_support.h"
#include "support/trace_capture.h"

namespace orvane {
namespace {

using testing::Bytes;
using testing::CurrentFrame;
using testing::FeedAll;
using testing::Join;
using testing::kPollFrame;
using testing::kSetDefaultsFrame;

// The indices are the variant positions of the poll, set and current-configuration kinds.
TEST(FrameParser, YieldsEachKindOnTheLastByteOfItsFrame) {
    const std::vector<std::pair<Bytes, std::size_t>> frames = {
        {kPollFrame, 0}, {kSetDefaultsFrame, 1}, {CurrentFrame(43), 2}};
    for (const auto& [frame, index] : frames) {
        FrameParser parser;
        for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
            ASSERT_FALSE(parser.Feed(frame[i])) << "byte " << i << " of kind " << index;
        }
        const auto message = parser.Feed(frame.back());
        ASSERT_TRUE(message) << "kind " << index;
        EXPECT_EQ(message->index(), index);
        EXPECT_EQ(testing::FrameOf(*message), frame);
        EXPECT_EQ(parser.State(), ParserState::WaitingForMsbType);
    }
}

TEST(FrameParser, TwoFramesSplitAtEveryPointGiveTheSameTwoMessages) {
    const Bytes stream = Join({kSetDefaultsFrame, CurrentFrame(43)});
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        FrameParser parser;
        const Bytes head(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(split));
        const Bytes tail(stream.begin() + static_cast<std::ptrdiff_t>(split), stream.end());
        std::vector<Bytes> frames = FeedAll(parser, head);
        // The set frame is 19 bytes and the current frame 51, 70 in all. A split anywhere from 19
        // to 69 leaves one complete frame in the head, and only a split at 70 leaves two.
        const std::size_t completeInHead =
            (split >= kSetDefaultsFrame.size() ? 1u : 0u) + (split == stream.size() ? 1u : 0u);
        EXPECT_EQ(frames.size(), completeInHead) << "split at " << split;
        for (Bytes& frame : FeedAll(parser, tail)) {
            frames.push_back(std::move(frame));
        }
        EXPECT_EQ(frames, (std::vector<Bytes>{kSetDefaultsFrame, CurrentFrame(43)}))
            << "split at " << split;
    }
}

struct RejectionCase {
    std::string name;
    Bytes input;
    std::vector<Bytes> expected;
};

class FrameParserRejection : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(FrameParserRejection, DropsTheBadFrameAndFindsTheNextOne) {
    const RejectionCase& c = GetParam();
    // Collects any trace lines raised while the parser runs.
    const orvane::testing::TraceCapture capture;
    FrameParser parser;
    EXPECT_EQ(FeedAll(parser, c.input), c.expected);
    EXPECT_EQ(parser.State(), ParserState::WaitingForMsbType);
    // Every line the parser has is switched off.
    EXPECT_TRUE(capture.Lines().empty());
}

Bytes WithByte(Bytes frame, std::size_t offset, std::uint8_t value) {
    frame[offset] = value;
    return frame;
}

// An empty payload's CRC is zero, so a low CRC byte of 0x01 cannot match.
const Bytes kCrcMismatchPoll = WithByte(kPollFrame, 7, 0x01);
// Changes the last payload byte of the set frame, which the builder writes as 0x3C, so the stored
// CRC no longer matches.
const Bytes kCrcMismatchSet = WithByte(kSetDefaultsFrame, 18, 0x3D);
// Type 0x1003 with length 44, one above the 43 accepted.
const Bytes kLength44Header = {0x10, 0x03, 0x00, 0x2C, 0x01, 0x01, 0x00, 0x00};
// Length 0x0100 has a low byte of zero, so it is refused only if the high byte is counted.
const Bytes kLength256Header = {0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00};
const Bytes kUnknownTypeFrame = {0x10, 0x04, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameParserRejection,
    ::testing::Values(
        RejectionCase{
            "GarbageBeforeAFrame", Join({{0x00, 0xFF, 0x7E, 0x01}, kPollFrame}), {kPollFrame}},
        // The stray byte starts the frame, the frame's own 0x10 fails the type check and the
        // frame is lost; the next one is found.
        RejectionCase{"StrayStartByteLosesTheFrame",
                      Join({{0x10}, kSetDefaultsFrame, kPollFrame}),
                      {kPollFrame}},
        RejectionCase{"UnknownType", Join({kUnknownTypeFrame, kPollFrame}), {kPollFrame}},
        RejectionCase{"Length44", Join({kLength44Header, kPollFrame}), {kPollFrame}},
        RejectionCase{"LengthHighByteCounts", Join({kLength256Header, kPollFrame}), {kPollFrame}},
        RejectionCase{"EmptyPayloadWithACrc",
                      Join({kCrcMismatchPoll, kSetDefaultsFrame}),
                      {kSetDefaultsFrame}},
        RejectionCase{
            "CrcMismatchThenAGoodFrame", Join({kCrcMismatchSet, kPollFrame}), {kPollFrame}},
        RejectionCase{"HeaderBytes4And5AreNotChecked",
                      Join({WithByte(WithByte(kPollFrame, 4, 0xAB), 5, 0x10)}),
                      {kPollFrame}}),
    [](const auto& test) { return test.param.name; });

// Each prefix shows where rejection happens. Type 0x1004 is refused on its second byte. Length
// 0x2C (44) is refused on the fourth byte while 0x2B (43) goes on. A full header with length 5
// waits for the payload.
TEST(FrameParser, RejectsTypeAndLengthAtTheByteThatCarriesThem) {
    const std::vector<std::pair<Bytes, ParserState>> cases = {
        {{0x10}, ParserState::WaitingForLsbType},
        {{0x10, 0x04}, ParserState::WaitingForMsbType},
        {{0x10, 0x03, 0x00, 0x2B}, ParserState::WaitingForHeaderByte4},  // 43 is accepted
        {{0x10, 0x03, 0x00, 0x2C}, ParserState::WaitingForMsbType},
        {{0x10, 0x03, 0x00, 0x05, 0x01, 0x01, 0x00, 0x00}, ParserState::WaitingForPayload},
    };
    for (const auto& [bytes, state] : cases) {
        FrameParser parser;
        FeedAll(parser, bytes);
        EXPECT_EQ(parser.State(), state) << bytes.size() << " bytes";
    }
}

// The first frame fills all 43 payload bytes from 0xA0 up. The second, of length 3, must hold only
// its own 0x01 0x02 0x03 with zeros after, so nothing of the earlier frame is left in the parser's
// buffer.
TEST(FrameParser, ShortFrameAfterALongOneCarriesNoLeftoverBytes) {
    FrameParser parser;
    std::vector<ReaderMessage> messages;
    for (const std::uint8_t byte : Join({CurrentFrame(43, 0xA0), CurrentFrame(3, 0x01)})) {
        if (auto message = parser.Feed(byte)) {
            messages.push_back(*message);
        }
    }
    ASSERT_EQ(messages.size(), 2u);
    const auto& current = std::get<CurrentConfigurationMessage>(messages[1]);
    EXPECT_EQ(current.header.PayloadLength(), 3);
    EXPECT_EQ(current.payload[2], 0x03);
    for (std::size_t i = 3; i < CurrentConfigurationMessage::kPayloadSize; ++i) {
        EXPECT_EQ(current.payload[i], 0) << "payload byte " << i;
    }
}

}  // namespace
}  // namespace orvane
