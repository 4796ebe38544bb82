// The simulated reader unplugged and plugged back twenty times at random moments (while an answer
// is on its way, between polls, with a Set Parameters frame queued), with the link Connected or
// Open. The link runs on the real serial port with its clock driven by the test, so that the
// ten seconds of the time-out pass in a hundred ticks without a real pause; each tick waits for the
// reader to answer what it sent.

#include <gtest/gtest.h>

#include <random>

#include "fault_support.h"
#include "link/link_controller.h"
#include "support/link_harness.h"

namespace orvane::testing {
namespace {

constexpr const wchar_t* kEntry = L"USB Serial Port (COM7)";
constexpr int kCycles = 20;
constexpr std::uint64_t kPollsToConnect = 3;

enum class Moment { DuringAnswer, BetweenPolls, SetParametersQueued };
constexpr const char* kMomentNames[] = {"during an answer", "between polls",
                                        "with Set Parameters queued"};

/// The state the link is in when the reader is unplugged.
struct PluggedState {
    const char* name;
    LinkState state;
};
void PrintTo(const PluggedState& value, std::ostream* out) { *out << value.name; }

class UnplugReplug : public ::testing::TestWithParam<PluggedState>, protected LinkHarness<> {
protected:
    /// The reader answers in pieces a few milliseconds apart, so that an unplug can fall inside
    /// an answer. Chosen by the user in the Port list: the link goes to Open.
    void Start() {
        StartReader({"--split", "9", "--split-delay", "5"});
        if (GetParam().state == LinkState::Open) {
            ASSERT_TRUE(simulator->SetSilent(true));
        }
        controls.entries = {kEntry};
        link.OnPortSelChange();
        ASSERT_EQ(link.GetLinkState(), LinkState::Open);
        if (GetParam().state == LinkState::Connected) {
            ASSERT_TRUE(TickNotingUntil([&] { return Reached(LinkState::Connected); }));
        }
    }

    /// One tick, noting when the link last showed a message.
    bool TickNoting() {
        const std::size_t before = controls.shown.size();
        const bool settled = Tick();
        if (controls.shown.size() != before) lastShownAt = now;
        return settled;
    }
    static constexpr int kTickLimit = 400;
    template <typename Condition>
    bool TickNotingUntil(Condition condition, int limit = kTickLimit) {
        for (int tick = 0; tick < limit; ++tick) {
            if (!TickNoting()) return false;
            if (condition()) return true;
        }
        return false;
    }
    bool Reached(LinkState state) const { return link.GetLinkState() == state; }

    /// Brings the link to `moment`; true when a Set Parameters frame was queued.
    bool Reach(Moment moment, std::mt19937& random) {
        switch (moment) {
            case Moment::DuringAnswer: {
                // The poll is sent without waiting for its answer; the reader has it once it is
                // in the record, and its pieces are then on their way.
                const std::uint64_t sent = link.MessagesSent();
                for (int tick = 0; link.MessagesSent() == sent && !HasFailure(); ++tick) {
                    if (tick == kTickLimit) {
                        ADD_FAILURE() << "no poll went out in " << kTickLimit << " ticks";
                        break;
                    }
                    const std::size_t recorded = simulator->OutputLines().size();
                    const std::size_t shown = controls.shown.size();
                    TickUnsettled();
                    if (controls.shown.size() != shown) lastShownAt = now;
                    if (link.MessagesSent() != sent) {
                        EXPECT_TRUE(simulator->WaitForOutputLines(recorded + 1));
                    }
                }
                return false;
            }
            case Moment::BetweenPolls:
                for (int ticks = std::uniform_int_distribution<int>(1, 10)(random); ticks > 0;
                     --ticks) {
                    EXPECT_TRUE(TickNoting());
                }
                return false;
            case Moment::SetParametersQueued:
                link.OnSetParameters();
                return true;
        }
        return false;
    }

    // The dead port is closed by the next tick; a Connected link is then lost at once, without
    // waiting for the time-out.
    void ExpectTheLinkToLetGo() {
        ASSERT_TRUE(WaitUntil([&] { return link.Port().DeviceGone(); }));
        ASSERT_TRUE(TickNoting());
        EXPECT_FALSE(link.Port().IsOpen());
        if (GetParam().state == LinkState::Connected) {
            EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
            EXPECT_LT(now - lastShownAt, kLinkTimeout);
        }
    }

    std::uint32_t lastShownAt = 0;
};

TEST_P(UnplugReplug, TwentyCyclesAtRandomMomentsReconnectAndLeakNothing) {
    const std::uint32_t seed = TestSeed();
    std::mt19937 random(seed);
    Start();
    if (HasFatalFailure()) return;
    const ProcessResources before = CountProcessResources();

    for (int cycle = 0; cycle < kCycles && !HasFatalFailure(); ++cycle) {
        const auto moment = static_cast<Moment>(std::uniform_int_distribution<int>(0, 2)(random));
        SCOPED_TRACE(::testing::Message() << "cycle " << cycle << ", unplugged "
                                          << kMomentNames[static_cast<int>(moment)]);
        const bool setQueued = Reach(moment, random);
        ASSERT_TRUE(simulator->Unplug());
        ExpectTheLinkToLetGo();

        // Unplugged: every tick tries the entry in vain.
        for (int ticks = std::uniform_int_distribution<int>(0, 5)(random); ticks > 0; --ticks) {
            ASSERT_TRUE(TickNoting());
        }
        EXPECT_FALSE(link.Port().IsOpen());

        ASSERT_TRUE(ReplugReader());
        ASSERT_TRUE(TickNoting());
        ASSERT_TRUE(link.Port().IsOpen()) << "re-opened by the first tick after the replug";
        EXPECT_EQ(link.GetLinkState(), LinkState::Open);

        if (GetParam().state == LinkState::Open) {
            ASSERT_TRUE(simulator->SetSilent(false));
        }
        const std::uint64_t sentBefore = link.MessagesSent();
        ASSERT_TRUE(TickNotingUntil([&] { return Reached(LinkState::Connected); }));
        // A Set Parameters frame still queued goes out before the polls.
        EXPECT_LE(link.MessagesSent() - sentBefore, kPollsToConnect + (setQueued ? 1 : 0))
            << "messages sent until Connected";

        if (GetParam().state == LinkState::Open) {
            // Back to an open port whose reader does not answer.
            ASSERT_TRUE(simulator->SetSilent(true));
            ASSERT_TRUE(TickNotingUntil([&] { return Reached(LinkState::Unopened); }));
            ASSERT_TRUE(TickNoting());
            ASSERT_EQ(link.GetLinkState(), LinkState::Open);
        }
    }

    EXPECT_EQ(CountProcessResources(), before) << "after " << kCycles << " cycles";
}

INSTANTIATE_TEST_SUITE_P(Link, UnplugReplug,
                         ::testing::Values(PluggedState{"WhileConnected", LinkState::Connected},
                                           PluggedState{"WhileOpen", LinkState::Open}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::testing
