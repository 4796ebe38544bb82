// Network serial lines against a real ser2net bridging the simulated reader's pseudo-terminal:
// the same bytes as on the local line both ways, 0xFF included, in RFC 2217 and raw mode; the
// receive thread over the network; a server that goes away; and each way an open can fail.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "protocol/frame_parser.h"
#include "protocol/reader_message.h"
#include "serial/network_failure.h"
#include "serial/open_failure.h"
#include "serial/serial_port.h"
#include "serial/synchronous_port.h"
#include "support/reader_sim_process.h"
#include "support/ser2net_fixture.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::kAnswerFrameSize;
using testing::kPollFrame;
using testing::ReaderSimProcess;
using testing::ScopedDataHome;
using testing::Ser2netServer;
using testing::WaitUntil;
using Mode = Ser2netServer::Mode;
using ReadEnd = SynchronousPort::ReadEnd;
using Clock = SynchronousPort::Clock;
namespace failure = network_failure;

// Reader state that puts 0xFF (and 0xFF 0xF0, IAC SE once undoubled) into the answer's values.
const std::vector<std::string> kFFState = {
    "--radio-power",  "255",    "--pulse-width", "255",
    "--firmware-crc", "0xFFFF", "--log-hex",     "FF F0 FF FA FF FF 10 FF 0D 0A 00 FF",
    "--record",       "-"};

// Turns bytes into lower-case hex pairs joined by single spaces, so {0xFF, 0x0A} gives "ff 0a".
// This lets a frame be compared as text with the hex that RecordedFrames returns.
std::string Hex(const Bytes& bytes) {
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The first byte finds the text empty and gets no leading space. byte >> 4 picks the high
        // digit and byte & 0x0F the low one, so 0xF0 gives "f0".
        hex += std::string(hex.empty() ? "" : " ") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
    }
    return hex;
}

// The hex of every frame the simulator recorded, lower case.
std::vector<std::string> RecordedFrames(const ReaderSimProcess& sim) {
    std::vector<std::string> frames;
    for (const std::string& line : sim.OutputLines()) {
        // Parsing with exceptions off turns a line that is not JSON into a discarded value, so
        // such lines are skipped instead of throwing.
        const nlohmann::json frame = nlohmann::json::parse(line, nullptr, false);
        if (!frame.is_discarded() && frame.contains("hex")) {
            std::string hex = frame.at("hex");
            // Lower-casing means the case of the simulator's hex digits does not matter when
            // comparing with Hex.
            for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            frames.push_back(hex);
        }
    }
    return frames;
}

// Reads until count bytes have arrived or a read ends in something other than Received. Every read
// shares one deadline, five seconds from the start, so the whole call is bounded, not each read.
// Each read asks for no more than the bytes still missing, capped at 64, so it never takes past
// count. With count zero no read happens and end stays Received.
Bytes ReadBytes(SynchronousPort& port, std::size_t count, ReadEnd& end) {
    Bytes bytes;
    const auto deadline = Clock::now() + 5s;
    end = ReadEnd::Received;
    while (bytes.size() < count && end == ReadEnd::Received) {
        std::uint8_t buffer[64] = {};
        const SynchronousPort::ReadResult read =
            port.Read(buffer, std::min(sizeof buffer, count - bytes.size()), deadline);
        bytes.insert(bytes.end(), buffer, buffer + read.count);
        end = read.end;
    }
    return bytes;
}

// One poll and its whole answer.
Bytes PollAnswer(SynchronousPort& port) {
    EXPECT_TRUE(port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size())));
    // The way the read ended is dropped here; a short or cut-off answer shows up in the caller as
    // a size or content mismatch.
    ReadEnd end = ReadEnd::Received;
    return ReadBytes(port, kAnswerFrameSize, end);
}

// A SetConfigurationMessage of 0xFF values whose CRC holds a 0xFF byte too.
Bytes SetFrameFullOfFF() {
    // Tries each first payload byte from 0 to 255 and stops at the first whose CRC holds 0xFF in
    // either byte. If none does, the frame built for 255 is kept.
    SetConfigurationMessage message;
    std::fill(std::begin(message.payload), std::end(message.payload), 0xFF);
    for (int first = 0; first < 256; ++first) {
        message.payload[0] = static_cast<std::uint8_t>(first);
        // The CRC must be recomputed after every payload change, because the test reads it from
        // the header.
        UpdateCrc(message);
        if (message.header.crcHigh == 0xFF || message.header.crcLow == 0xFF) {
            break;
        }
    }
    return testing::FrameOf(message);
}

// Open takes wide text, so URLs are converted from UTF-8 before use.
std::wstring Wide(const std::string& text) { return DecodeUtf8(text); }

// Each TEST_P of this fixture runs once per Mode and gets its own ScopedDataHome.
class NetworkLineThroughSer2net : public ::testing::TestWithParam<Mode> {
protected:
    ScopedDataHome home;
};

TEST_P(NetworkLineThroughSer2net, FramesPassByteForByteBothWaysAndAStoppedServerIsGone) {
    ReaderSimProcess sim(kFFState);
    Bytes local;
    {
        SynchronousPort direct;
        std::uint32_t error = 0;
        ASSERT_TRUE(direct.OpenDevice(sim.Device(), error)) << error;
        local = PollAnswer(direct);
    }
    ASSERT_EQ(local.size(), kAnswerFrameSize);
    // Eight or more 0xFF bytes ensure the network path has to carry the byte that telnet escapes
    // as IAC.
    ASSERT_GE(std::count(local.begin(), local.end(), 0xFF), 8);

    Ser2netServer server(sim.Device());
    SynchronousPort port;
    std::uint32_t error = 0;
    ASSERT_TRUE(port.Open(Wide(server.Url(GetParam())), error))
        << EncodeUtf8(ExplainOpenFailure(error, port.AttemptedPath()));
    EXPECT_EQ(port.DevicePath(), server.Url(GetParam()));
    EXPECT_EQ(PollAnswer(port), local);

    const Bytes set = SetFrameFullOfFF();
    ASSERT_TRUE(port.Write(set.data(), static_cast<std::uint32_t>(set.size())));
    // The simulator records the direct poll, the network poll and the set frame, in that order.
    // frames[1] is therefore the poll sent over the network.
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames(sim).size() >= 3; }));
    const std::vector<std::string> frames = RecordedFrames(sim);
    EXPECT_EQ(frames.back(), Hex(set));
    EXPECT_EQ(frames[1], Hex(kPollFrame));

    // Once the server is stopped, a one-byte read must end as Gone rather than run out at the
    // deadline.
    server.Stop();
    ReadEnd end = ReadEnd::Received;
    ReadBytes(port, 1, end);
    EXPECT_EQ(end, ReadEnd::Gone);
}

// The link's own port: the receive thread fills the ring from the network, a stopped server is
// the device going away, and the port opens again once the server is back.
TEST_P(NetworkLineThroughSer2net, SerialPortReceivesAndReopensAfterTheServerCameBack) {
    ReaderSimProcess sim({});
    Ser2netServer server(sim.Device());
    SerialPort port;
    const std::wstring entry = L"Door 1 (" + Wide(server.Url(GetParam())) + L")";
    std::uint32_t error = 0;
    ASSERT_TRUE(port.Open(entry, error)) << error;

    // Drains up to 1000 bytes from the ring through a fresh parser and reports whether any
    // complete CurrentConfigurationMessage appeared. The fresh parser keeps bytes left from an
    // earlier call from joining a new frame.
    const auto answered = [&] {
        FrameParser parser;
        std::uint8_t byte = 0;
        bool got = false;
        for (int i = 0; i < 1000 && port.Ring().Get(byte); ++i) {
            if (const auto message = parser.Feed(byte);
                message && std::holds_alternative<CurrentConfigurationMessage>(*message)) {
                got = true;
            }
        }
        return got;
    };
    ASSERT_TRUE(port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size())));
    // Waiting for a whole answer's worth of bytes first keeps the parser from seeing only part of
    // a frame.
    EXPECT_TRUE(WaitUntil([&] { return port.Ring().Count() >= kAnswerFrameSize; }));
    EXPECT_TRUE(answered());

    server.Stop();
    // The receive thread must notice the closed connection on its own. Reopening after Start must
    // then clear DeviceGone.
    EXPECT_TRUE(WaitUntil([&] { return port.DeviceGone(); })) << "the closed connection unseen";
    server.Start();
    ASSERT_TRUE(port.Open(entry, error)) << error;
    EXPECT_FALSE(port.DeviceGone());
    ASSERT_TRUE(port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size())));
    EXPECT_TRUE(WaitUntil([&] { return port.Ring().Count() >= kAnswerFrameSize; }));
    EXPECT_TRUE(answered());
}

// A second client while the port is held: ser2net says so and closes; the explanation says the
// port is in use, in both modes.
TEST_P(NetworkLineThroughSer2net, ASecondClientIsToldThePortIsInUse) {
    ReaderSimProcess sim({});
    Ser2netServer server(sim.Device());
    SynchronousPort first;
    std::uint32_t error = 0;
    // The first client always uses RFC 2217; the second uses the parameter's mode. The same kInUse
    // result is expected either way.
    ASSERT_TRUE(first.Open(Wide(server.Url(Mode::Rfc2217)), error)) << error;

    SynchronousPort second;
    EXPECT_FALSE(second.Open(Wide(server.Url(GetParam())), error));
    EXPECT_EQ(error, failure::kInUse);
    const std::string explained = EncodeUtf8(ExplainOpenFailure(error, second.AttemptedPath()));
    EXPECT_NE(
        explained.find(server.Url(GetParam()) + ": the server says its serial port is in use"),
        std::string::npos)
        << explained;
    EXPECT_NE(explained.find("Close the other program"), std::string::npos) << explained;
}

// The name generator gives the runs the suffixes Rfc2217 and Raw.
INSTANTIATE_TEST_SUITE_P(BothModes, NetworkLineThroughSer2net,
                         ::testing::Values(Mode::Rfc2217, Mode::Raw),
                         [](const ::testing::TestParamInfo<Mode>& mode) {
                             return mode.param == Mode::Rfc2217 ? "Rfc2217" : "Raw";
                         });

// Three causes of failure. A listener that accepts but never answers the RFC 2217 negotiation. A
// loopback port that nothing listens on. A host under the reserved .invalid domain, which never
// resolves.
TEST(NetworkLineOpen, FailuresAreExplainedInTheUsersWords) {
    const testing::SilentListener silent;
    const std::string closed = "rfc2217://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    struct Case {
        std::string url;
        std::uint32_t error;
        const char* explained;
    };
    const Case cases[] = {
        {silent.Url("rfc2217"), failure::kSettingNotConfirmed,
         "did not confirm the COM-PORT option (RFC 2217) within the time-out"},
        {closed, failure::kRefused, "refused the connection"},
        {"socket://no-such-reader.invalid:4001", failure::kNameNotFound,
         "the host name was not found"},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.url);
        SynchronousPort port;
        // The 300 ms connect limit keeps the silent listener's case short.
        port.SetConnectTimeLimit(300ms);
        std::uint32_t error = 0;
        EXPECT_FALSE(port.Open(Wide(expected.url), error));
        EXPECT_EQ(error, expected.error);
        EXPECT_FALSE(port.IsOpen());
        const std::string explained = EncodeUtf8(ExplainOpenFailure(error, port.AttemptedPath()));
        // rfind with position 0 checks that the explanation starts with the URL. The newline check
        // requires a line of advice after it.
        EXPECT_EQ(explained.rfind(expected.url + ": ", 0), 0u) << explained;
        EXPECT_NE(explained.find(expected.explained), std::string::npos) << explained;
        EXPECT_NE(explained.find('\n'), std::string::npos) << "no advice: " << explained;
    }
    // Raw TCP negotiates nothing: the silent listener is a good port.
    SynchronousPort raw;
    std::uint32_t error = 0;
    EXPECT_TRUE(raw.Open(Wide(silent.Url("socket")), error)) << error;
}

}  // namespace
}  // namespace orvane
