// The link controller with the real serial port and the simulated reader on a pseudo-terminal.
// The controller's clock is driven by the test, 100 ms a tick; each tick waits until the reader
// has answered what it sent, so ten seconds of silence take ten seconds of the link's clock only.

#include <gmock/gmock.h>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "foundation/code_pages.h"
#include "serial/open_failure.h"
#include "support/link_harness.h"
#include "support/ser2net_fixture.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAreArray;

constexpr const wchar_t* kSimulatorEntry = L"USB Serial Port (COM7)";

class LinkEndToEnd : public ::testing::Test, protected LinkHarness<> {
protected:
    // As the dialog's initialisation leaves it.
    void SetUp() override {
        link.ShowDisconnected();
        link.FinishInitialization();
    }

    // The port list selects the simulator's entry: at start-up, or by the user's choice.
    void OpenAtStartup() {
        controls.entries = {kSimulatorEntry};
        controls.selection = 0;
        link.OpenAtStartup(kSimulatorEntry);
    }
    void ChooseSimulatorPort() {
        controls.entries = {kSimulatorEntry};
        controls.selection = 0;
        link.OnPortSelChange();
    }

    std::vector<std::wstring> Transitions() const {
        std::vector<std::wstring> transitions;
        for (const std::wstring& message : trace.Messages()) {
            if (message.find(L" -> ") != std::wstring::npos) transitions.push_back(message);
        }
        return transitions;
    }

    std::size_t PollsRecorded() const {
        std::size_t count = 0;
        for (const std::string& line : simulator->OutputLines()) {
            const auto frame = nlohmann::json::parse(line, nullptr, false);
            if (!frame.is_discarded() && frame.value("type", 0) == 0x1001 &&
                frame.value("crc", "") == "good") {
                ++count;
            }
        }
        return count;
    }
};

struct OpenCase {
    const char* name;
    bool userChoice;  // else the start-up choice of the port list
    std::vector<std::wstring> transitions;
};
void PrintTo(const OpenCase& open, std::ostream* out) { *out << open.name; }

class LinkOpening : public LinkEndToEnd, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(LinkOpening, ReaderThatAnswersConnectsAndStays) {
    StartReader({"--firmware-version", "1.5", "--radio-power", "18", "--log-text", "Simulated"});
    if (GetParam().userChoice) {
        ChooseSimulatorPort();
    } else {
        OpenAtStartup();
    }
    EXPECT_TRUE(controls.timerRunning);
    ASSERT_TRUE(TickUntilState(LinkState::Connected));
    for (int tick = 0; tick < 30; ++tick) ASSERT_TRUE(Tick());

    EXPECT_EQ(link.GetLinkState(), LinkState::Connected);
    EXPECT_THAT(Transitions(), ElementsAreArray(GetParam().transitions));
    EXPECT_EQ(controls.text[kFirmwareVersionEdit], L"01.05");
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"18");
    EXPECT_EQ(controls.text[kLogEdit], L"Simulated");
    EXPECT_EQ(link.Port().DevicePath(), simulator->Device());
}

INSTANTIATE_TEST_SUITE_P(
    Choice, LinkOpening,
    ::testing::Values(OpenCase{"ByTheUser", true, {L"Unopened -> Open", L"Open -> Connected"}},
                      OpenCase{"AtStartup", false, {L"Unopened -> Connected"}}),
    [](const auto& test) { return std::string(test.param.name); });

// A reader silenced while Connected is given up on the first tick past ten seconds; the port is
// opened again on the next tick and the reader is found again once it answers.
TEST_F(LinkEndToEnd, SilencedReaderIsLostAndFoundAgain) {
    StartReader();
    OpenAtStartup();
    ASSERT_TRUE(TickUntilState(LinkState::Connected));

    ASSERT_TRUE(simulator->SetSilent(true));
    trace.Clear();
    ASSERT_TRUE(TickUntilState(LinkState::Unopened));
    EXPECT_TRUE(trace.Contains(L"after 10.10 seconds"));
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_FALSE(controls.IsChecked(kConnectedCheck));
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_EQ(controls.logExplanation, link_texts::kSilentExplanation);

    // The port opens again, but the reader is still silent: the explanation stays.
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(link.Port().IsOpen());
    EXPECT_EQ(link.GetLinkState(), LinkState::Open);
    EXPECT_EQ(controls.logExplanation, link_texts::kSilentExplanation);

    ASSERT_TRUE(simulator->SetSilent(false));
    ASSERT_TRUE(TickUntilState(LinkState::Connected));
    EXPECT_THAT(Transitions(), ElementsAreArray({L"Connected -> Unopened", L"Unopened -> Open",
                                                 L"Open -> Connected"}));
    EXPECT_TRUE(controls.IsChecked(kConnectedCheck));
}

// "Set Parameters" pressed right after a poll went out: the answer to that poll holds the reader's
// earlier values and must not fill the boxes. Once the dialog fills them again, they show what the
// reader holds, and the reader's record shows the write.
TEST_F(LinkEndToEnd, BoxesShowTheWrittenValuesAfterSetParameters) {
    StartReader({"--radio-power", "23", "--timed-interval", "2000"});
    OpenAtStartup();
    ASSERT_TRUE(TickUntil([&] { return !link.Dirty(); }));
    ASSERT_EQ(controls.text[kRadioPowerEdit], L"23");

    link.OnParameterEdited();
    controls.text[kRadioPowerEdit] = L"15";
    controls.text[kQueryPeriodEdit] = L"3000";
    const std::uint64_t sent = link.MessagesSent();
    ASSERT_TRUE(TickUntil([&] { return link.MessagesSent() > sent; }));  // a poll went out
    link.OnSetParameters();
    ASSERT_TRUE(TickUntil([&] { return !link.Dirty(); }));

    EXPECT_EQ(controls.text[kRadioPowerEdit], L"15");
    EXPECT_EQ(controls.text[kQueryPeriodEdit], L"3000");
    const auto writes = [&] {
        int count = 0;
        for (const std::string& line : simulator->OutputLines()) {
            const auto frame = nlohmann::json::parse(line, nullptr, false);
            // The payload's first byte is the radio power: 15.
            if (!frame.is_discarded() && frame.value("type", 0) == 0x1002 &&
                frame.value("crc", "") == "good" && frame.value("hex", "").substr(24, 2) == "0F") {
                ++count;
            }
        }
        return count;
    };
    EXPECT_TRUE(WaitUntil([&] { return writes() == 1; })) << writes() << " writes of 15 recorded";
}

// A reader that ignores writes: the answer after "Set Parameters" shows its own value, and the
// user is told which one it kept.
TEST_F(LinkEndToEnd, ReaderThatIgnoresTheWriteIsNamedWithTheValueItKept) {
    StartReader({"--ignore-writes", "--radio-power", "23", "--antipassback", "on",
                 "--antipassback-period", "60"});
    OpenAtStartup();
    ASSERT_TRUE(TickUntil([&] { return !link.Dirty(); }));
    link.OnSpinStep(kRadioPowerSpin, 23, -1);
    link.OnSetParameters();
    ASSERT_TRUE(TickUntil([&] { return !controls.messages.empty(); }));
    EXPECT_EQ(controls.messages.front(),
              std::wstring(link_texts::kValuesKept) + L"\nRadio Power 23 dBm (written: 22 dBm)");
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"23");
}

// A reader that never answers is polled about every 1.1 s and never timed out.
TEST_F(LinkEndToEnd, ReaderSilentFromTheStartIsPolledAndNeverTimedOut) {
    StartReader();
    ASSERT_TRUE(simulator->SetSilent(true));
    ChooseSimulatorPort();
    for (int tick = 0; tick < 150; ++tick) {  // fifteen seconds of the link's clock
        ASSERT_TRUE(Tick());
    }

    EXPECT_EQ(link.GetLinkState(), LinkState::Open);
    EXPECT_TRUE(link.Port().IsOpen());
    EXPECT_FALSE(trace.Contains(L"Lost connection"));
    EXPECT_EQ(PollsRecorded(), 13u);
}

// An unplugged reader leaves the port open on a dead descriptor; while the link is not Connected
// the next tick closes it, the tick re-opens the entry once the reader is back, and the link
// connects.
TEST_F(LinkEndToEnd, ReaderUnpluggedWhileOpenIsFoundWhenPluggedBack) {
    StartReader();
    ASSERT_TRUE(simulator->SetSilent(true));  // the link stays Open
    ChooseSimulatorPort();
    ASSERT_EQ(link.GetLinkState(), LinkState::Open);

    ASSERT_TRUE(simulator->Unplug());
    ASSERT_TRUE(WaitUntil([&] { return link.Port().DeviceGone(); }));
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(link.Port().IsOpen());
    EXPECT_TRUE(trace.Contains(L"Serial port device gone, closing"));
    for (int tick = 0; tick < 5; ++tick) ASSERT_TRUE(Tick());
    EXPECT_FALSE(link.Port().IsOpen());
    // Why the port does not open shows below "Disconnected from Reader" ...
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_EQ(controls.logExplanation, ExplainOpenFailure(ENOENT, link.Port().AttemptedPath()));

    ASSERT_TRUE(simulator->Replug());
    ASSERT_TRUE(simulator->SetSilent(false));
    ASSERT_TRUE(TickUntilState(LinkState::Open));
    EXPECT_TRUE(controls.logExplanation.empty());  // ... until it opens
    ASSERT_TRUE(TickUntilState(LinkState::Connected));
    EXPECT_THAT(Transitions(), ElementsAreArray({L"Unopened -> Open", L"Open -> Connected"}));
}

// A reader behind ser2net, chosen as the dialog lists a network port ("Name (URL)"): the link
// connects through the network line; the server stopping is the device going away, the port is
// closed and its reopening explained, and the link connects again once the server is back.
TEST_F(LinkEndToEnd, ReaderBehindSer2netIsFoundAgainWhenTheServerComesBack) {
    StartReader({"--radio-power", "18"});
    Ser2netServer server(simulator->Device());
    const std::string url = server.Url(Ser2netServer::Mode::Rfc2217);
    controls.entries = {L"Door 1 (" + DecodeUtf8(url) + L")"};
    controls.selection = 0;
    link.OnPortSelChange();
    ASSERT_TRUE(TickUntilState(LinkState::Connected));
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"18");
    EXPECT_EQ(link.Port().DevicePath(), url);

    server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return link.Port().DeviceGone(); }));
    ASSERT_TRUE(TickUntil([&] { return !link.Port().IsOpen(); }));
    ASSERT_TRUE(Tick());
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_NE(controls.logExplanation.find(L"the server refused the connection"),
              std::wstring::npos)
        << EncodeUtf8(controls.logExplanation);

    server.Start();
    ASSERT_TRUE(TickUntilState(LinkState::Connected));
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"18");
}

// Frames of `type` with a good CRC in a reader's record.
std::size_t Recorded(const ReaderSimProcess& reader, int type) {
    std::size_t count = 0;
    for (const std::string& line : reader.OutputLines()) {
        const auto frame = nlohmann::json::parse(line, nullptr, false);
        if (!frame.is_discarded() && frame.value("type", 0) == type &&
            frame.value("crc", "") == "good") {
            ++count;
        }
    }
    return count;
}

// A "Set Parameters" still queued when its reader's port goes away was meant for that reader:
// the reader found on the port next (here the simulator plugged in again, on a new terminal)
// never receives it.
TEST_F(LinkEndToEnd, QueuedSetIsDroppedWhenThePortGoesAway) {
    StartReader();
    OpenAtStartup();
    ASSERT_TRUE(TickUntilState(LinkState::Connected));
    link.OnParameterEdited();
    controls.text[kRadioPowerEdit] = L"15";
    link.OnSetParameters();  // queued; the next tick would write it

    ASSERT_TRUE(simulator->Unplug());
    ASSERT_TRUE(WaitUntil([&] { return link.Port().DeviceGone(); }));
    ASSERT_TRUE(ReplugReader());
    const std::size_t pollsBefore = Recorded(*simulator, 0x1001);
    trace.Clear();
    link.OnPortSelChange();  // the user chooses the reader's entry again
    EXPECT_TRUE(trace.Contains(L"Port closed: dropped 1 queued message(s) not yet written."));

    ASSERT_TRUE(TickUntil([&] { return Recorded(*simulator, 0x1001) >= pollsBefore + 2; }));
    EXPECT_EQ(Recorded(*simulator, 0x1002), 0u);
}

// After "Set Defaults" the boxes show the defaults as the reader holds them (25 dBm here where
// they showed 24), as after "Set Parameters".
TEST_F(LinkEndToEnd, BoxesShowTheReadersValuesAfterSetDefaults) {
    StartReader({"--radio-power", "24", "--timed-interval", "2000"});
    OpenAtStartup();
    ASSERT_TRUE(TickUntil([&] { return !link.Dirty(); }));
    ASSERT_EQ(controls.text[kRadioPowerEdit], L"24");

    link.OnSetDefaults();
    ASSERT_TRUE(TickUntil([&] { return !link.Dirty(); }));

    EXPECT_EQ(controls.text[kRadioPowerEdit], L"25");
    EXPECT_EQ(controls.text[kQueryPeriodEdit], L"1000");
    EXPECT_EQ(Recorded(*simulator, 0x1002), 1u);
}

}  // namespace
}  // namespace orvane::testing
