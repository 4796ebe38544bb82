// The link controller under a hostile line, over a real pseudo-terminal of the test's own: byte
// storms, bursts larger than the ring, a frame cut into single bytes, bad and unexpected frames,
// and a port that goes away for good. The bytes travel through the real serial port and its
// receive thread; the controller's clock is the test's, 100 ms a tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "fault_support.h"
#include "link/link_controller.h"
#include "support/link_harness.h"
#include "support/wait.h"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEntryName = "USB Serial Port (COM7)";
constexpr const wchar_t* kEntry = L"USB Serial Port (COM7)";
constexpr std::size_t kStormSize = 1 << 20;
/// Far longer than the storm takes at full speed: only a hang reaches it.
constexpr std::chrono::seconds kStormDeadline{120};

/// `condition` for WaitUntil, waking the port's receive thread from its pause at most once a
/// millisecond while it is awaited, so that bytes on the line reach the ring at once.
template <typename Condition>
std::function<bool()> Nudging(const ReceiveThreadNudger& nudger, Condition condition) {
    return [&nudger, condition, nextNudge = std::chrono::steady_clock::now()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextNudge) {
            nudger.Nudge();
            nextNudge = now + 1ms;
        }
        return condition();
    };
}

/// How often a nudged condition is checked: the storm delivers thousands of pieces.
constexpr std::chrono::microseconds kNudgedStep = 20us;

std::string Describe(const std::vector<Shown>& actual, const std::vector<Shown>& expected) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    std::ostringstream text;
    text << actual.size() << " shown, " << expected.size() << " expected; first difference at "
         << at;
    if (at < actual.size()) text << ", shown " << actual[at];
    if (at < expected.size()) text << ", expected " << expected[at];
    return text.str();
}

class LinkUnderFaults : public ::testing::Test, protected LinkHarness<> {
protected:
    void SetUp() override {
        reader = std::make_unique<AliasedTerminal>(dataHome.AliasFolder(), kEntryName);
    }

    /// The reader's entry chosen at start-up, as the port list chooses it: the port opens, the
    /// link stays Unopened until the first good frame.
    void OpenReaderPort() {
        controls.entries = {kEntry};
        link.OpenAtStartup(kEntry);
        ASSERT_TRUE(link.Port().IsOpen());
    }

    /// One tick, 100 ms of the link's clock later; the polls it writes are taken off the line.
    void Tick() {
        LinkHarness::Tick();
        reader->ReadWritten();
    }

    /// Writes `count` bytes (fewer than the ring holds) and ticks once all of them are in the ring.
    void Deliver(const std::uint8_t* bytes, std::size_t count) {
        ASSERT_LT(count, RingBuffer::kCapacity);
        ASSERT_TRUE(reader->Write(bytes, count));
        ASSERT_TRUE(WaitUntil(Nudging(nudger, [&] { return link.Port().Ring().Count() == count; }),
                              kGenerousDeadline, kNudgedStep))
            << link.Port().Ring().Count() << " of " << count << " bytes arrived";
        Tick();
    }
    void Deliver(const Bytes& bytes) { Deliver(bytes.data(), bytes.size()); }

    std::unique_ptr<AliasedTerminal> reader;
    ReceiveThreadNudger nudger;  // made after the test's own threads: it wakes only the port's
};

// 1 MB of noise with good frames mixed in, fed in pieces smaller than the ring with a tick after
// each: nothing is overwritten, so the link must show exactly what a fresh parser finds.
TEST_F(LinkUnderFaults, PacedStormShowsExactlyWhatAFreshParserFinds) {
    const std::uint32_t seed = TestSeed();
    const Bytes storm = MakeStorm(seed, kStormSize);
    const std::vector<Shown> expected = ShownOffline(storm);
    ASSERT_GT(expected.size(), 100u) << "the storm should hold frames to find";
    OpenReaderPort();

    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(1, RingBuffer::kCapacity - 1);
    for (std::size_t at = 0; at < storm.size() && !HasFatalFailure();) {
        const std::size_t count = std::min(piece(random), storm.size() - at);
        Deliver(storm.data() + at, count);
        at += count;
    }

    EXPECT_TRUE(controls.shown == expected) << Describe(controls.shown, expected);
}

// The same storm at the full speed of the pseudo-terminal while the tick runs every 100 ms, as the
// dialog's timer does: the ring overwrites what the tick did not take in time, so most messages
// are lost and the parser sees pieces of the stream joined together. Whatever it shows must still
// be a frame that lies whole in the stream, in the stream's order, or an answer of zeros. (Not
// necessarily one that a parser reading every byte finds: a false start in the noise that would
// have swallowed a frame may itself be overwritten.)
TEST_F(LinkUnderFaults, FullSpeedStormShowsOnlyFramesOfTheStreamInOrder) {
    const std::uint32_t seed = TestSeed();
    const Bytes storm = MakeStorm(seed, kStormSize);
    OpenReaderPort();

    std::atomic<bool> written{false};
    std::thread writer([&] {
        reader->Write(storm);
        written = true;
    });
    // The tick is the condition's own step: it runs every 100 ms until the storm is through.
    const bool through = WaitUntil(
        [&] {
            if (written && reader->Pending() == 0 && link.Port().Ring().Count() == 0) {
                return true;
            }
            Tick();
            return false;
        },
        kStormDeadline, std::chrono::milliseconds(kTickPeriod));
    writer.join();
    ASSERT_TRUE(through) << "the storm was not through after " << kStormDeadline.count()
                         << " s: " << reader->Pending() << " bytes on the line";

    const std::vector<Shown> inStream = ShownAnywhere(storm);
    std::cout << controls.shown.size() << " of " << inStream.size() << " frames shown" << std::endl;
    // The CRC covers the payload alone and starts from zero, so a run of zeros is a payload whose
    // CRC holds: joined pieces of the stream's zero runs (the padding of the log texts) can form
    // an answer of zeros, and the link shows it as it would show the reader's.
    const Bytes zeroFrame = FrameOf(BuildCurrentConfiguration({}));
    ASSERT_TRUE(std::all_of(zeroFrame.begin() + kHeaderSize, zeroFrame.end(),
                            [](std::uint8_t byte) { return byte == 0; }))
        << "an answer of zeros is zeros after its header, its CRC included";
    const Shown zeroAnswer = ShownOffline(zeroFrame).at(0);
    std::vector<Shown> shown;
    std::copy_if(controls.shown.begin(), controls.shown.end(), std::back_inserter(shown),
                 [&](const Shown& s) { return !(s == zeroAnswer); });
    EXPECT_FALSE(shown.empty());
    const std::size_t broken = SubsequenceBreak(shown, inStream);
    EXPECT_EQ(broken, shown.size())
        << "shown " << shown[std::min(broken, shown.size() - 1)]
        << " is not a frame of the stream after the ones shown before it";
    EXPECT_TRUE(link.Port().IsOpen());
}

// More bytes than the ring holds arrive between two ticks: the ring keeps the 500 most recent, and
// the tick shows what those hold.
TEST_F(LinkUnderFaults, BurstLargerThanTheRingShowsWhatItsLast500BytesHold) {
    Bytes burst;
    for (std::uint32_t serial = 1; serial <= 24; ++serial) {
        const Bytes answer = NumberedAnswer(serial);
        burst.insert(burst.end(), answer.begin(), answer.end());
    }
    ASSERT_GT(burst.size(), 2 * RingBuffer::kCapacity);
    OpenReaderPort();

    ASSERT_TRUE(reader->Write(burst));
    // Settled: nothing left on the line, the ring full, and the receive thread back in its pause
    // after the last bytes it read (seen asleep after the line was seen empty).
    ASSERT_TRUE(WaitUntil(Nudging(nudger,
                                  [&] {
                                      return reader->Pending() == 0 && nudger.Asleep() &&
                                             link.Port().Ring().Count() == RingBuffer::kCapacity;
                                  }),
                          kGenerousDeadline, kNudgedStep))
        << "the burst did not settle: " << reader->Pending() << " bytes on the line, "
        << link.Port().Ring().Count() << " in the ring";
    Tick();

    const Bytes kept(burst.end() - RingBuffer::kCapacity, burst.end());
    EXPECT_EQ(controls.shown, ShownOffline(kept));
    // The nine answers wholly inside the last 500 bytes; the cut one before them is lost.
    ASSERT_EQ(controls.shown.size(), 9u);
    EXPECT_EQ(controls.shown.front().log, L"frame 16");
    EXPECT_EQ(controls.shown.back().log, L"frame 24");
}

TEST_F(LinkUnderFaults, FrameSplitByteByByteAcrossTicksIsShownOnceComplete) {
    const Bytes frame = NumberedAnswer(7);
    OpenReaderPort();

    for (std::size_t at = 0; at + 1 < frame.size(); ++at) Deliver(&frame[at], 1);
    EXPECT_TRUE(controls.shown.empty());
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);

    Deliver(&frame.back(), 1);
    EXPECT_EQ(controls.shown, (std::vector<Shown>{{L"0x0007", L"frame 7"}}));
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
}

// A damaged or unexpected frame is dropped, and the good frame right behind it is still found.
struct BadFrameCase {
    const char* name;
    Bytes before;
};

Bytes WithCrcBroken(Bytes frame) {
    frame[7] ^= 0xFF;
    return frame;
}

Bytes Concatenated(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void PrintTo(const BadFrameCase& value, std::ostream* out) { *out << value.name; }

class BadFrames : public LinkUnderFaults, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrames, AreDroppedAndTheNextFrameIsShown) {
    OpenReaderPort();
    Deliver(Concatenated({GetParam().before, NumberedAnswer(2)}));

    EXPECT_EQ(controls.shown, (std::vector<Shown>{{L"0x0002", L"frame 2"}}));
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
}

const Bytes kZeros44(44, 0x00);

INSTANTIATE_TEST_SUITE_P(
    Line, BadFrames,
    ::testing::Values(
        BadFrameCase{"BadCrc", WithCrcBroken(NumberedAnswer(1))},
        BadFrameCase{"PollWithCrcField", {0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x12, 0x34}},
        BadFrameCase{"UnknownType", Concatenated({{0x10, 0x04, 0x00, 0x2B, 0x01, 0x01, 0x00, 0x00},
                                                  Bytes(43, 0x00)})},
        BadFrameCase{"LengthAbove43",
                     Concatenated({{0x10, 0x03, 0x00, 0x2C, 0x01, 0x01, 0x00, 0x00}, kZeros44})},
        // A lone start byte costs the frame it stands before.
        BadFrameCase{"StrayStartByte", Concatenated({{0x10}, NumberedAnswer(1)})}),
    [](const auto& test) { return std::string(test.param.name); });

// The reader answers with each of the three kinds: every kind gives the connected look; only a
// configuration fills the boxes, the other two are traced as unexpected.
struct KindCase {
    const char* name;
    Bytes frame;
    Shown shown;
    std::size_t unexpectedLines;
};

void PrintTo(const KindCase& value, std::ostream* out) { *out << value.name; }

class AnswerKinds : public LinkUnderFaults, public ::testing::WithParamInterface<KindCase> {};

TEST_P(AnswerKinds, EachConnectsTheLink) {
    OpenReaderPort();
    Deliver(GetParam().frame);

    EXPECT_EQ(controls.shown, std::vector<Shown>{GetParam().shown});
    EXPECT_TRUE(controls.connected);
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
    EXPECT_EQ(trace.Count(L"Unexcepted message type, expecting CurrentConfiguration."),
              GetParam().unexpectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, AnswerKinds,
    ::testing::Values(KindCase{"GetConfiguration",
                               FrameOf(GetConfigurationMessage{}),
                               {L"", L"Connected to Reader"},
                               1},
                      KindCase{"SetConfiguration",
                               FrameOf(BuildSetConfiguration(kDefaultParameters)),
                               {L"", L"Connected to Reader"},
                               1},
                      KindCase{
                          "CurrentConfiguration", NumberedAnswer(3), {L"0x0003", L"frame 3"}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The pseudo-terminal is closed under the open port and never comes back: the first tick gives the
// dead port and the link up, then every tick tries the entry, and nothing of the port is left:
// its receive thread has ended, and while it ran it paused between looks at the dead line
// rather than spinning on it. (What the dead port costs in CPU time is measured in bench/.)
TEST_F(LinkUnderFaults, PortGoneForGoodIsGivenUpAndTheTickKeepsTrying) {
    OpenReaderPort();
    Deliver(NumberedAnswer(1));
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    const std::vector<pid_t> receiveThreads = nudger.Threads();
    ASSERT_EQ(receiveThreads.size(), 1u) << "the port's receive thread";
    const std::uint64_t pausesBefore = VoluntarySwitches(receiveThreads.front());
    reader->Vanish();
    ASSERT_TRUE(WaitUntil([&] { return link.Port().DeviceGone(); }));
    EXPECT_TRUE(WaitUntil([&] {
        return VoluntarySwitches(receiveThreads.front()) >= pausesBefore + 3;
    })) << "a receive thread that never waits spins on the dead line";

    constexpr int kTicks = 30;
    constexpr std::uint32_t kLinkTimePerTick = 500;
    for (int tick = 0; tick < kTicks; ++tick) {
        now += kLinkTimePerTick;
        link.OnTimer();
    }

    EXPECT_TRUE(trace.Contains(L"Lost connection @"));
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_TRUE(trace.Contains(L"the port's device is gone"));
    EXPECT_EQ(trace.Count(L"CreateFile failed on: COM7"), 30u)
        << "one attempt a tick, from the tick that found the loss";
    EXPECT_TRUE(nudger.Threads().empty()) << "the receive thread ended with the port";
}

}  // namespace
}  // namespace orvane::testing
