// The tick: polling, sending, receiving, the link state, the lost link and the port choice.

#include <algorithm>
#include <cerrno>
#include <set>

#include <gmock/gmock.h>

#include "foundation/string.h"
#include "link/parameter_ranges.h"
#include "link_fixture.h"
#include "serial/open_failure.h"
#include "support/parameter_values.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The position of `message` among the trace messages, or -1.
std::ptrdiff_t Position(const std::vector<std::wstring>& messages, const std::wstring& message) {
    const auto found = std::find(messages.begin(), messages.end(), message);
    return found == messages.end() ? -1 : found - messages.begin();
}

struct PollCase {
    const char* name;
    std::uint32_t start;  // the clock before the first tick
    std::vector<int> pollTicks;
};
void PrintTo(const PollCase& poll, std::ostream* out) { *out << poll.name; }

class PollCadence : public LinkFixture, public ::testing::WithParamInterface<PollCase> {};

// The first poll goes out on the first tick past 1000 ms of the clock, then on every eleventh
// tick; a reader that never answers is polled on and on, and never timed out.
TEST_P(PollCadence, SilentReaderIsPolledEveryEleventhTickAndNeverTimedOut) {
    const PollCase& poll = GetParam();
    std::vector<int> ticks;  // numbered from 1
    for (int tick = 1; tick <= 150; ++tick) {
        TickAt(poll.start + static_cast<std::uint32_t>(tick) * kTickPeriod);
        for (const Bytes& frame : SentFrames()) {
            EXPECT_EQ(frame, kPollFrame) << "tick " << tick;
            ticks.push_back(tick);
        }
    }
    ASSERT_GE(ticks.size(), poll.pollTicks.size());
    EXPECT_THAT(std::vector<int>(ticks.begin(), ticks.begin() + static_cast<std::ptrdiff_t>(
                                                                    poll.pollTicks.size())),
                ElementsAreArray(poll.pollTicks));
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 11);

    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_TRUE(link.Port().IsOpen());
    EXPECT_FALSE(trace.Contains(L"Lost connection"));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, PollCadence,
    ::testing::Values(PollCase{"FromStart", 0, {11, 22, 33}},
                      // The clock wraps between the second and third poll.
                      PollCase{"AcrossTheWrap", 0xFFFFFFFFu - 1599u, {1, 12, 23, 34}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LinkFixture, TenQueuedMessagesLeaveOverTenTicksInOrder) {
    std::vector<Bytes> queued;
    for (std::int32_t power = 2; power < 12; ++power) {
        const SetConfigurationMessage message =
            BuildSetConfiguration(ValuesOf({{Parameter::RadioPower, power},
                                            {Parameter::QueryPeriod, 1000},
                                            {Parameter::PulseWidth, 80},
                                            {Parameter::PulsePeriod, 1600},
                                            {Parameter::BufferPeriod, 2}}));
        link.QueueMessage(message);
        queued.push_back(FrameOf(message));
    }
    for (const Bytes& expected : queued) {
        Tick();
        EXPECT_THAT(SentFrames(), ElementsAre(expected)) << "at " << now;
    }
    Tick();  // 1100 ms: the queue is empty and the poll leaves at once
    EXPECT_THAT(SentFrames(), ElementsAre(kPollFrame));
}

TEST_F(LinkFixture, MessagesQueuedWhileClosedLeaveOncePortOpens) {
    link.Port().Close();
    link.QueueMessage(BuildSetConfiguration(kDefaultParameters));
    Tick();  // closed: the re-open step, which finds no selection
    EXPECT_FALSE(link.Port().IsOpen());
    OpenLikeStartup();
    Tick();
    EXPECT_THAT(SentFrames(), ElementsAre(FrameOf(BuildSetConfiguration(kDefaultParameters))));
}

// The start-up open leaves the state Unopened; the first good frame makes it Connected.
TEST_F(LinkFixture, FirstGoodFrameAfterStartupOpenConnects) {
    Tick();
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    Arrive(GetConfigurationMessage{});
    Tick();
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
    EXPECT_THAT(trace.Messages(), ::testing::Contains(L"Unopened -> Connected"));
    EXPECT_EQ(trace.Count(L" -> "), 1u);
}

TEST_F(LinkFixture, TwoFramesInOneTickAreBothShownInThatTickInOrder) {
    CurrentConfiguration first = SampleConfiguration();
    CurrentConfiguration second = SampleConfiguration();
    std::memcpy(second.logText, "Second    ", 10);
    ArriveConfiguration(first);
    ArriveConfiguration(second);
    Tick();
    EXPECT_THAT(controls.logHistory, ElementsAre(L"Connected to Reader", L"Reader one",
                                                 L"Connected to Reader", L"Second    "));
}

TEST_F(LinkFixture, FrameSplitAcrossTicksIsShownWhenComplete) {
    const Bytes bytes = FrameOf(BuildCurrentConfiguration(SampleConfiguration()));
    link.Port().Ring().Put(bytes.data(), 20);
    Tick();
    EXPECT_TRUE(controls.logHistory.empty());
    link.Port().Ring().Put(bytes.data() + 20, static_cast<std::uint32_t>(bytes.size() - 20));
    Tick();
    EXPECT_THAT(controls.logHistory, ElementsAre(L"Connected to Reader", L"Reader one"));
}

struct TimeoutCase {
    const char* name;
    std::uint32_t received;  // the clock at the tick that took the last frame
};
void PrintTo(const TimeoutCase& timeout, std::ostream* out) { *out << timeout.name; }

class LostLink : public LinkFixture, public ::testing::WithParamInterface<TimeoutCase> {};

// While Connected, silence of exactly 10000 ms is tolerated; the first tick past it shows the
// disconnected look, closes the port and goes Unopened; the next tick re-opens the selection.
TEST_P(LostLink, FirstTickPastTenSecondsDisconnectsAndNextTickReopens) {
    const std::uint32_t received = GetParam().received;
    controls.entries = {L"Nowhere (COM250)"};
    controls.selection = 0;
    Arrive(BuildCurrentConfiguration(SampleConfiguration()));
    TickAt(received);
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);

    TickAt(received + kLinkTimeout);
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
    EXPECT_TRUE(controls.IsChecked(kConnectedCheck));

    trace.Clear();
    TickAt(received + kLinkTimeout + 1);
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_FALSE(controls.IsChecked(kConnectedCheck));
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    // Everything but the port list, Exit and the Connected box.
    const std::set<int> allButThree{3,    4,    10,   11,   13,   1000, 1003, 1007,
                                    1011, 1012, 1013, 1014, 1015, 1016, 1027, 1059,
                                    1060, 1061, 1062, 1064, 1065, 1066};
    EXPECT_EQ(controls.Disabled(), allButThree);
    const std::wstring lost =
        FormatWide(L"Lost connection @  %u after 10.00 seconds", received + kLinkTimeout + 1);
    const std::vector<std::wstring> messages = trace.Messages();
    EXPECT_GE(Position(messages, lost), 0);
    EXPECT_GT(Position(messages, L"Connected -> Unopened"), Position(messages, lost));
    EXPECT_EQ(controls.logExplanation, link_texts::kSilentExplanation);

    // The re-open step tries the selected entry; why it failed shows below the Log box's line.
    controls.logHistory.clear();
    TickAt(received + kLinkTimeout + 101);
    EXPECT_THAT(controls.logHistory, ElementsAre(L"Disconnected from Reader"));
    EXPECT_EQ(controls.logExplanation, ExplainOpenFailure(ENOENT, link.Port().AttemptedPath()));
}

INSTANTIATE_TEST_SUITE_P(Clock, LostLink,
                         ::testing::Values(TimeoutCase{"Plain", 5000},
                                           // The clock wraps within the ten seconds.
                                           TimeoutCase{"AcrossTheWrap", 0xFFFFE000u}),
                         [](const auto& test) { return std::string(test.param.name); });

// An unplugged adapter leaves the port open on a dead descriptor: the next tick closes it so the
// re-open step can take over.
TEST_F(LinkFixture, PortWhoseDeviceIsGoneIsClosedByNextTickUnlessConnected) {
    pty.Hangup();
    ASSERT_TRUE(WaitUntil([this] { return link.Port().DeviceGone(); }));
    Tick();
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_TRUE(trace.Contains(L"Serial port device gone, closing: /dev/pts/"));
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
}

// While Connected, the link is lost at the first tick after the device went away, with the look
// of the time-out and the reason below "Disconnected from Reader".
TEST_F(LinkFixture, ConnectedPortWhoseDeviceIsGoneIsLostAtTheNextTick) {
    Arrive(BuildCurrentConfiguration(SampleConfiguration()));
    Tick();
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    pty.Hangup();
    ASSERT_TRUE(WaitUntil([this] { return link.Port().DeviceGone(); }));
    Tick();
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_FALSE(controls.IsChecked(kConnectedCheck));
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_EQ(controls.logExplanation, link_texts::kDeviceGoneExplanation);
    EXPECT_TRUE(controls.Disabled().contains(kSetDefaultsButton));
    const std::vector<std::wstring> messages = trace.Messages();
    const std::ptrdiff_t lost =
        Position(messages, FormatWide(L"Lost connection @  %u: the port's device is gone", now));
    EXPECT_GE(lost, 0);
    EXPECT_GT(Position(messages, L"Connected -> Unopened"), lost);
}

struct WriteAroundLoss {
    const char* name;
    bool pressedBeforeLoss;  // queued while the device was there; else asked once it was gone
    bool setDefaults;        // else "Set Parameters"
    const wchar_t* told;
};
void PrintTo(const WriteAroundLoss& write, std::ostream* out) { *out << write.name; }

class DeviceLoss : public LinkFixture, public ::testing::WithParamInterface<WriteAroundLoss> {};

// A write asked for around the moment the reader went away is never dropped silently: refused (or
// given up when it was still queued) with a message, and never written to the port.
TEST_P(DeviceLoss, WriteIsRefusedWithAMessageAndNothingIsWritten) {
    CurrentConfiguration configuration = SampleConfiguration();
    configuration.parameters[Parameter::AntipassbackPeriod] = kAntipassbackPeriodSent;
    ArriveConfiguration(configuration);
    Tick();
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    for (const ParameterRange& range : kParameterRanges) {
        controls.text[range.editId] = std::to_wstring(range.minimum);
    }
    const auto press = [&] {
        if (GetParam().setDefaults) {
            link.OnSetDefaults();
        } else {
            link.OnSetParameters();
        }
    };
    if (GetParam().pressedBeforeLoss) press();
    pty.Hangup();
    ASSERT_TRUE(WaitUntil([this] { return link.Port().DeviceGone(); }));
    if (!GetParam().pressedBeforeLoss) {
        press();
        EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);  // lost at once, not at the tick
    }
    for (int tick = 0; tick < 3; ++tick) Tick();

    EXPECT_THAT(controls.messages, ElementsAre(GetParam().told));
    EXPECT_FALSE(trace.Contains(L"Sending SetConfigurationMessage"));
    EXPECT_EQ(controls.logExplanation, link_texts::kDeviceGoneExplanation);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DeviceLoss,
    ::testing::Values(
        WriteAroundLoss{"SetParametersAfter", false, false, link_texts::kWriteRefusedDeviceGone},
        WriteAroundLoss{"SetDefaultsAfter", false, true, link_texts::kWriteRefusedDeviceGone},
        WriteAroundLoss{"SetParametersQueued", true, false, link_texts::kWriteDropped},
        WriteAroundLoss{"SetDefaultsQueued", true, true, link_texts::kWriteDropped}),
    [](const auto& test) { return std::string(test.param.name); });

// Choosing another port while connected stops the tick, closes the port and opens the choice
// without touching the state; the tick is started again. When the choice does not open, the
// link still times out ten seconds after the last frame.
TEST_F(LinkFixture, ChoosingAnotherPortWhileConnectedKeepsTheStateUntilTheTimeout) {
    Arrive(GetConfigurationMessage{});
    Tick();
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    controls.entries = {L"Nowhere (COM250)"};
    controls.selection = 0;
    controls.calls.clear();

    link.OnPortSelChange();
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
    using Call = FakeDialogControls::Call;
    // The Log box keeps the reader's text while the link is up.
    EXPECT_THAT(controls.calls, ElementsAre(Call{"StopTickTimer", 0}, Call{"StartTickTimer", 0}));

    // Every later tick tries the choice again.
    const std::uint32_t received = now;
    for (int tick = 0; tick < 5; ++tick) Tick();
    TickAt(received + kLinkTimeout);
    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);

    TickAt(received + kLinkTimeout + 1);
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_FALSE(controls.IsChecked(kConnectedCheck));
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_TRUE(trace.Contains(L"Lost connection"));
    // Shown below the Log box's line.
    EXPECT_EQ(controls.logExplanation, ExplainOpenFailure(ENOENT, link.Port().AttemptedPath()));
}

TEST_F(LinkFixture, NoSelectionMeansNoOpenAttempt) {
    link.Port().Close();
    for (int tick = 0; tick < 20; ++tick) Tick();
    controls.entries = {L""};
    controls.selection = 0;
    controls.logHistory.clear();
    for (int tick = 0; tick < 20; ++tick) Tick();
    EXPECT_TRUE(controls.logHistory.empty());
    EXPECT_EQ(link.Port().AttemptedPath(), pty.device);  // the last open tried, at set-up
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_TRUE(pty.ReadAvailable().empty());
}

TEST(LinkControllerStart, StartupOpenStartsTheTickAndReportsTheFailure) {
    ScopedDataHome dataHome;
    FakeDialogControls controls;
    LinkController link{controls, [] { return 0u; }};
    link.ShowDisconnected();
    link.OpenAtStartup(L"USB Serial Port (COM250)");
    EXPECT_TRUE(controls.timerRunning);
    EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_EQ(controls.logExplanation, ExplainOpenFailure(ENOENT, link.Port().AttemptedPath()));
}

}  // namespace
}  // namespace orvane::testing
