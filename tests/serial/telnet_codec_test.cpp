// The Telnet framing of RFC 2217 lines: data bytes pass through whatever the stream carries
// around them, wherever a read splits it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "serial/telnet_codec.h"

namespace orvane::telnet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the data, replies and subnegotiations of every piece fed, so a split stream can be
// compared with the expected whole.
struct Decoded {
    Bytes data;
    Bytes replies;
    std::vector<Subnegotiated> subnegotiations;
};

// Feeds `stream` in pieces that end at `cuts` (offsets, ascending).
Decoded Decode(const Bytes& stream, const std::vector<std::size_t>& cuts = {}) {
    // One decoder for all pieces, so a command cut in half at a split must be finished from the
    // decoder's own state.
    Decoder decoder;
    Decoded out;
    std::size_t start = 0;
    // Cuts {3} give pieces [0, 3) and [3, size); a cut of 0 or size gives one empty piece, which
    // Feed must accept.
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    for (const std::size_t end : ends) {
        decoder.Feed(stream.data() + start, end - start, out.data, out.replies);
        // Taken after every piece and appended, so a subnegotiation ended in the first piece
        // counts with those of the second.
        const std::vector<Subnegotiated> ended = decoder.TakeSubnegotiations();
        out.subnegotiations.insert(out.subnegotiations.end(), ended.begin(), ended.end());
        start = end;
    }
    return out;
}

TEST(TelnetCodec, EncodeDoublesEveryIacAndDecodeUndoublesIt) {
    // Four of the eight bytes are 0xFF; 0xF0 and 0xFA pass unchanged, since only IAC is escaped.
    const Bytes frame = {0x10, 0xFF, 0x00, 0xFF, 0xFF, 0xF0, 0xFA, 0xFF};
    const Bytes wire = Encode(frame.data(), frame.size());
    // Each 0xFF became 0xFF 0xFF, so 8 bytes grew to 12.
    EXPECT_EQ(wire,
              (Bytes{0x10, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFA, 0xFF, 0xFF}));
    EXPECT_EQ(Decode(wire).data, frame);
    // The payload's 0xFF is doubled inside the IAC SB ... IAC SE frame, as in data.
    EXPECT_EQ(Subnegotiation(kComPort, {1, 0xFF}),
              (Bytes{kIac, kSb, kComPort, 1, 0xFF, 0xFF, kIac, kSe}));
}

// Each stream holds data bytes mixed with commands; the data must come out whole and in order,
// with the same answers, whichever single offset a read ends at.
TEST(TelnetCodec, CommandsAndSubnegotiationsAreRemovedWhereverAReadSplitsThem) {
    struct Case {
        const char* name;
        Bytes stream;
        Bytes data;
        Bytes replies;
        std::size_t subnegotiations;
    };
    // In the 0xFF-value case, the doubled IAC inside the payload does not end the subnegotiation,
    // and the bare 0xF0 after IAC SE is data; the refusal cases answer WILL with DONT and DO with
    // WONT, while DONT and WONT for an option already off get no answer.
    const Case cases[] = {
        {"doubled IAC around data",
         {0x10, 0xFF, 0xFF, 0x20, 0xFF, 0xFF},
         {0x10, 0xFF, 0x20, 0xFF},
         {},
         0},
        {"NOP, GA and AYT between data",
         {0x41, 0xFF, 241, 0x42, 0xFF, 249, 0xFF, 246, 0x43},
         {0x41, 0x42, 0x43},
         {},
         0},
        {"a line-state notification inside a frame",
         {0x10, 0x01, kIac, kSb, kComPort, 106, 0x60, kIac, kSe, 0x02},
         {0x10, 0x01, 0x02},
         {},
         1},
        {"a notification whose value is 0xFF, then data that looks like SE",
         {kIac, kSb, kComPort, 107, 0xFF, 0xFF, kIac, kSe, 0xF0, 0xFF, 0xFF, 0xF0},
         {0xF0, 0xFF, 0xF0},
         {},
         1},
        {"an option the program never enables is refused",
         {0x01, kIac, kWill, 1, 0x02, kIac, kDo, 24, 0x03},
         {0x01, 0x02, 0x03},
         {kIac, kDont, 1, kIac, kWont, 24},
         0},
        {"wanted options asked by the server are agreed to once",
         {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kBinary, 0x55},
         {0x55},
         {kIac, kWill, kBinary, kIac, kDo, kBinary},
         0},
        {"refusing what is already off is not answered",
         {kIac, kDont, 1, kIac, kWont, 1, 0x7E},
         {0x7E},
         {},
         0},
    };
    for (const Case& expected : cases) {
        // The cut runs from 0 to the stream's size inclusive, so every split is tried, including
        // an empty first or last piece.
        for (std::size_t cut = 0; cut <= expected.stream.size(); ++cut) {
            SCOPED_TRACE(std::string(expected.name) + ", split at " + std::to_string(cut));
            const Decoded decoded = Decode(expected.stream, {cut});
            EXPECT_EQ(decoded.data, expected.data);
            EXPECT_EQ(decoded.replies, expected.replies);
            EXPECT_EQ(decoded.subnegotiations.size(), expected.subnegotiations);
        }
    }
}

TEST(TelnetCodec, SubnegotiationPayloadsArriveUndoubledEvenByteByByte) {
    // Two subnegotiations back to back, the first with a doubled 0xFF in its payload.
    const Bytes stream = {kIac, kSb, kComPort, 101, 0x00,     0x01, 0xC2, 0xFF, 0xFF,
                          kIac, kSe, kIac,     kSb, kComPort, 112,  3,    kIac, kSe};
    std::vector<std::size_t> everyByte;
    // Cuts at 1 to size - 1 make every byte its own Feed call.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) everyByte.push_back(cut);
    const Decoded decoded = Decode(stream, everyByte);
    ASSERT_EQ(decoded.subnegotiations.size(), 2u);
    EXPECT_EQ(decoded.subnegotiations[0].option, kComPort);
    // Five payload bytes, ending in a single 0xFF: the doubling is undone across the byte-by-byte
    // feed.
    EXPECT_EQ(decoded.subnegotiations[0].payload, (Bytes{101, 0x00, 0x01, 0xC2, 0xFF}));
    EXPECT_EQ(decoded.subnegotiations[1].payload, (Bytes{112, 3}));
    EXPECT_TRUE(decoded.data.empty());
}

// The opening requests make the server's agreement no reason to answer again; its refusal of
// COM-PORT-OPTION is remembered, so the line can name it.
TEST(TelnetCodec, OpeningRequestsAndTheServersAnswers) {
    Decoder decoder;
    // WILL and DO for binary and suppress-go-ahead, but only WILL for the COM port option.
    EXPECT_EQ(decoder.OpeningRequests(),
              (Bytes{kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSuppressGoAhead, kIac,
                     kDo, kSuppressGoAhead, kIac, kWill, kComPort}));
    EXPECT_EQ(decoder.Local(kComPort), OptionState::Asked);
    const Bytes answers = {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDont, kComPort};
    Bytes data;
    Bytes replies;
    decoder.Feed(answers.data(), answers.size(), data, replies);
    // The server's DO and WILL answer requests already made, so agreeing again would only repeat
    // them.
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(decoder.Local(kBinary), OptionState::On);
    EXPECT_EQ(decoder.Remote(kBinary), OptionState::On);
    // DONT for an option asked for turns Asked into Refused.
    EXPECT_EQ(decoder.Local(kComPort), OptionState::Refused);
}

// A hostile server cannot make the decoder keep without bound.
TEST(TelnetCodec, EndlessSubnegotiationsAreBounded) {
    // 100 subnegotiations, each with a payload of 1001 bytes: the code and 1000 spaces.
    Bytes stream;
    for (int i = 0; i < 100; ++i) {
        stream.insert(stream.end(), {kIac, kSb, kComPort, 106});
        stream.insert(stream.end(), 1000, 0x20);
        stream.insert(stream.end(), {kIac, kSe});
    }
    Decoder decoder;
    Bytes data;
    Bytes replies;
    decoder.Feed(stream.data(), stream.size(), data, replies);
    const std::vector<Subnegotiated> kept = decoder.TakeSubnegotiations();
    // Only kKeptMost of them are kept, and the last is cut to kLongestPayload bytes.
    EXPECT_EQ(kept.size(), Decoder::kKeptMost);
    EXPECT_EQ(kept.back().payload.size(), Decoder::kLongestPayload);
    // None of the payload spaces leak out as data.
    EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace orvane::telnet
