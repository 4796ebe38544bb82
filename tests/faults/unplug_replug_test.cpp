// The simulated reader unplugged and plugged back twenty times at random moments (while an answer
// is on its way, between polls, with a Set Parameters frame queued), with the link Connected or
// Open. The link runs on the real serial port with its clock driven by the test, so that the
// ten seconds of the time-out pass in a few ticks without a real pause.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "fault_support.h"
#include "link/link_controller.h"
#include "support/reader_sim_process.h"
#include "support/trace_capture.h"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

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

class UnplugReplug : public ::testing::TestWithParam<PluggedState> {
protected:
    /// The reader answers in pieces a few milliseconds apart, so that an unplug can fall inside
    /// an answer. Chosen by the user in the Port list: the link goes to Open.
    void Start() {
        simulator.emplace(std::vector<std::string>{"--split", "9", "--split-delay", "5"});
        if (GetParam().state == LinkState::Open) Silence();
        controls.entries = {kEntry};
        link.OnPortSelChange();
        ASSERT_EQ(link.GetLinkState(), LinkState::Open);
        if (GetParam().state == LinkState::Connected) {
            ASSERT_TRUE(TickUntil([&] { return link.GetLinkState() == LinkState::Connected; }));
        }
    }

    // SIGUSR1 switches the reader between silent and answering; give it a moment to take it.
    void Silence() {
        simulator->Signal(SIGUSR1);
        std::this_thread::sleep_for(50ms);
    }
    void Answer() { Silence(); }

    /// One tick, 100 ms of the link's clock later, then `pause` of real time for the line.
    void Tick(std::chrono::milliseconds pause = 10ms) {
        now += kTickPeriod;
        const std::size_t before = controls.shown.size();
        link.OnTimer();
        if (controls.shown.size() != before) lastShownAt = now;
        std::this_thread::sleep_for(pause);
    }
    template <typename Condition>
    bool TickUntil(Condition condition, std::chrono::milliseconds pause = 10ms, int limit = 400) {
        for (int tick = 0; tick < limit; ++tick) {
            Tick(pause);
            if (condition()) return true;
        }
        return false;
    }

    /// Brings the link to `moment`; true when a Set Parameters frame was queued.
    bool Reach(Moment moment, std::mt19937& random) {
        switch (moment) {
            case Moment::DuringAnswer: {
                const std::uint64_t sent = link.MessagesSent();
                TickUntil([&] { return link.MessagesSent() > sent; });
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(random)));
                return false;
            }
            case Moment::BetweenPolls:
                for (int ticks = std::uniform_int_distribution<int>(1, 10)(random); ticks > 0;
                     --ticks) {
                    Tick();
                }
                return false;
            case Moment::SetParametersQueued:
                link.OnSetParameters();
                return true;
        }
        return false;
    }

    void Unplug() {
        const std::string alias = simulator->AliasPath();
        simulator->Signal(SIGUSR2);
        ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(alias); }));
    }

    // Connected: the port is held until the first tick past ten seconds after the last message,
    // then the link is given up. Open: the dead port is closed by the next tick.
    void ExpectTheLinkToLetGo() {
        if (GetParam().state == LinkState::Connected) {
            bool closedWhileConnected = false;
            ASSERT_TRUE(TickUntil(
                [&] {
                    const bool connected = link.GetLinkState() == LinkState::Connected;
                    closedWhileConnected |= connected && !link.Port().IsOpen();
                    return !connected;
                },
                0ms));
            EXPECT_FALSE(closedWhileConnected);
            EXPECT_EQ(link.GetLinkState(), LinkState::Unopened);
            EXPECT_EQ(now - lastShownAt, kLinkTimeout + kTickPeriod);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return link.Port().DeviceGone(); }));
            Tick(0ms);
        }
        EXPECT_FALSE(link.Port().IsOpen());
    }

    ScopedDataHome home;
    TraceCapture trace;
    RecordingControls controls;
    std::uint32_t now = 0;
    std::uint32_t lastShownAt = 0;
    LinkController link{controls, [this] { return now; }};
    std::optional<ReaderSimProcess> simulator;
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
        Unplug();
        ExpectTheLinkToLetGo();

        // Unplugged: every tick tries the entry in vain.
        for (int ticks = std::uniform_int_distribution<int>(0, 5)(random); ticks > 0; --ticks) {
            Tick(0ms);
        }
        EXPECT_FALSE(link.Port().IsOpen());

        simulator->Signal(SIGUSR2);
        ASSERT_TRUE(simulator->WaitForRegistrations(static_cast<std::size_t>(cycle) + 2));
        Tick();
        ASSERT_TRUE(link.Port().IsOpen()) << "re-opened by the first tick after the replug";
        EXPECT_EQ(link.GetLinkState(), LinkState::Open);

        if (GetParam().state == LinkState::Open) Answer();
        const std::uint64_t sentBefore = link.MessagesSent();
        ASSERT_TRUE(TickUntil([&] { return link.GetLinkState() == LinkState::Connected; }));
        // A Set Parameters frame still queued goes out before the polls.
        EXPECT_LE(link.MessagesSent() - sentBefore, kPollsToConnect + (setQueued ? 1 : 0))
            << "messages sent until Connected";

        if (GetParam().state == LinkState::Open) {
            // Back to an open port whose reader does not answer.
            Silence();
            ASSERT_TRUE(TickUntil([&] { return link.GetLinkState() == LinkState::Unopened; }, 1ms));
            Tick();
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
