// The rules both dialogs follow, decided by the link: which port opens at start, what the Log box
// says while the link is down, a ranged box's value and colour, and a spin press.

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "link/log_text.h"
#include "link/parameter_ranges.h"
#include "link/ranged_box.h"
#include "link_fixture.h"
#include "serial/open_failure.h"
#include "support/data_home.h"
#include "support/fake_dialog_controls.h"
#include "support/trace_capture.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

class FrontEndRules : public ::testing::Test {
protected:
    ScopedDataHome dataHome;  // no port aliases but the test's own
    TraceCapture trace;
    FakeDialogControls controls;
    // Members are constructed in declaration order, so the fake controls exist before the
    // controller that is built over them; the controller's second argument is a callable that
    // always returns 0.
    LinkController link{controls, [] { return 0u; }};
};

// ---- the start-up port -------------------------------------------------------------------------

struct StartupCase {
    const char* name;
    std::vector<std::wstring> entries;
    int selected;  // -1: none, and nothing opened
};

// Runs the start-up test once for each StartupCase below.
class StartupPort : public FrontEndRules, public ::testing::WithParamInterface<StartupCase> {};

// The link picks the first entry whose text contains "USB Serial Port" with that exact case: the
// entry "usb serial port" is not picked. In FirstOfTwo the entries are COM1, COM250 and COM251, so
// index 1 is selected and the open is tried on a path containing "250".
TEST_P(StartupPort, SelectsAndOpensTheFirstUsbSerialEntry) {
    controls.entries = GetParam().entries;
    link.OpenStartupPort();
    EXPECT_EQ(controls.selection, GetParam().selected);
    // The timer runs exactly when an entry was selected; with none, it stays stopped.
    EXPECT_EQ(controls.timerRunning, GetParam().selected >= 0);
    const std::string attempted = link.Port().AttemptedPath();
    // With no entry selected, no open was tried, so the attempted path stays empty.
    if (GetParam().selected < 0) {
        EXPECT_EQ(attempted, "");
    } else {
        EXPECT_THAT(attempted, HasSubstr("250"));  // tried that port
    }
}

// Names each instance after its case's name field, so a failing run reports it as, for example,
// FirstOfTwo.
INSTANTIATE_TEST_SUITE_P(
    Entries, StartupPort,
    ::testing::Values(
        StartupCase{"NoEntries", {}, -1},
        StartupCase{"NoUsbSerialEntry", {L"Communications Port (COM1)", L"usb serial port"}, -1},
        StartupCase{"FirstOfTwo",
                    {L"Communications Port (COM1)", L"USB Serial Port (COM250)",
                     L"USB Serial Port (COM251)"},
                    1},
        StartupCase{"WithinALongerName", {L"Prolific USB Serial Port Adapter (COM250)"}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- the Log box while the link is down --------------------------------------------------------

TEST_F(FrontEndRules, WithNoPortChosenTheLogBoxGivesTheNoPortHint) {
    // The Log box shows the Disconnected line, and the explanation is what NoPortHint gives for an
    // empty port.
    link.ShowDisconnected();
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_EQ(controls.logExplanation, NoPortHint({}));
    EXPECT_THAT(controls.logExplanation, HasSubstr(L"No reader port is chosen."));
}

// The explanation follows the reason: shown once per change, on the Disconnected line only. That
// it goes once a port opens is shown end to end with the simulated reader.
TEST_F(FrontEndRules, AFailedOpenIsExplainedOncePerReason) {
    // The selection change tries to open COM250; nothing reaches logHistory until ShowDisconnected
    // is called.
    controls.entries = {L"Nowhere (COM250)"};
    controls.selection = 0;
    link.OnPortSelChange();  // the Log box shows nothing of the link's yet: nothing to explain
    EXPECT_TRUE(controls.logHistory.empty());

    link.ShowDisconnected();
    // The explanation shown must be exactly what ExplainOpenFailure gives for "no such file" on
    // the path that was tried.
    const std::wstring explained = ExplainOpenFailure(ENOENT, link.Port().AttemptedPath());
    EXPECT_THAT(explained, HasSubstr(L"250"));
    EXPECT_EQ(controls.text[kLogEdit], L"Disconnected from Reader");
    EXPECT_EQ(controls.logExplanation, explained);

    controls.logHistory.clear();
    // Each timer tick repeats the same failed open; because the reason has not changed, nothing is
    // added to the Log history.
    for (int tick = 0; tick < 3; ++tick) link.OnTimer();  // the same failure again
    EXPECT_TRUE(controls.logHistory.empty());

    // A different port is a new reason, so the Disconnected line is written once more, with an
    // explanation naming COM251.
    controls.entries = {L"Nowhere (COM251)"};
    link.OnPortSelChange();
    EXPECT_THAT(controls.logHistory, ElementsAre(L"Disconnected from Reader"));
    EXPECT_THAT(controls.logExplanation, HasSubstr(L"251"));
}

struct ShownCase {
    const char* name;
    LogText log;
    bool fit;
    std::wstring shown;
};

class LogShown : public ::testing::TestWithParam<ShownCase> {};

// The fit turns every space into a line break. The OnlyTheExplanationIsFitted case shows that the
// fit touches only the explanation: "Down here" keeps its space. An empty Fit leaves the
// explanation as it is, and an empty explanation adds no blank line.
TEST_P(LogShown, PutsTheFittedExplanationBelowABlankLine) {
    const LogText::Fit breakAtSpaces = [](const std::wstring& text) {
        std::wstring out = text;  // each space becomes a line break
        for (wchar_t& c : out) c = c == L' ' ? L'\n' : c;
        return out;
    };
    EXPECT_EQ(GetParam().log.Shown(GetParam().fit ? breakAtSpaces : LogText::Fit{}),
              GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogShown,
    ::testing::Values(
        ShownCase{"TextAlone", {L"Connected to Reader", L""}, true, L"Connected to Reader"},
        ShownCase{"WithExplanation", {L"Down", L"why it is"}, false, L"Down\n\nwhy it is"},
        ShownCase{"OnlyTheExplanationIsFitted",
                  {L"Down here", L"why it is"},
                  true,
                  L"Down here\n\nwhy\nit\nis"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- a ranged box ------------------------------------------------------------------------------

struct LookCase {
    const char* name;
    std::wstring text;
    BoxColor color;
    std::optional<std::int32_t> spin;
};

class RangedLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(RangedLook, ColoursByTheTypedNumberAndMovesTheSpinToIt) {
    // The range is 20 to 200. The text is read as the box reads it: leading blanks and a sign,
    // then digits up to the first other character, so " 200x" reads as 200 and "abc" reads as 0.
    // Empty text gives the default colour and leaves the spin where it is. Numbers past 32 bits
    // saturate, so "-99999999999" becomes kMin.
    const RangedBoxLook look = LookOfRangedBox(GetParam().text, 20, 200);
    EXPECT_EQ(look.color, GetParam().color);
    EXPECT_EQ(look.spinPosition, GetParam().spin);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RangedLook,
    ::testing::Values(LookCase{"Empty", L"", BoxColor::Default, std::nullopt},
                      LookCase{"LowEnd", L"20", BoxColor::InRange, 20},
                      LookCase{"HighEndWithTrailingText", L" 200x", BoxColor::InRange, 200},
                      LookCase{"Below", L"19", BoxColor::OutOfRange, 19},
                      LookCase{"Above", L"201", BoxColor::OutOfRange, 201},
                      LookCase{"Negative", L"-50", BoxColor::OutOfRange, -50},
                      LookCase{"NoNumber", L"abc", BoxColor::OutOfRange, 0},
                      LookCase{"PastThe32BitsSaturates", L"4294967346", BoxColor::OutOfRange, kMax},
                      LookCase{"BelowThe32BitsSaturates", L"-99999999999", BoxColor::OutOfRange,
                               kMin}),
    [](const auto& test) { return std::string(test.param.name); });

struct WriteCase {
    const char* name;
    std::wstring shown;
    std::int32_t value;
    bool beep;
    bool moveSpin;
    std::int32_t spin;  // when moveSpin
    std::wstring text;
};

class RangedWrite : public ::testing::TestWithParam<WriteCase> {};

// A value outside 20 to 200 is clamped with a beep; for example, 250 becomes 200. If the shown
// text already reads as the value, the value is only rewritten in plain decimal: there is no
// clamp, no beep and no spin move. Negative values are written as unsigned, so -1 becomes
// "4294967295". The text "4294967346" saturates to kMax rather than wrapping to 50, so writing 50
// still moves the spin. An empty box reads as 0, so writing 0 counts as already shown.
TEST_P(RangedWrite, ClampsWithABeepUnlessTheBoxAlreadyShowsTheValue) {
    const WriteCase& c = GetParam();
    const RangedBoxWrite write = WriteRangedBox(c.shown, c.value, 20, 200);
    EXPECT_EQ(write.beep, c.beep);
    EXPECT_EQ(write.moveSpin, c.moveSpin);
    // The spin value is compared only in the cases that move the spin.
    if (c.moveSpin) {
        EXPECT_EQ(write.value, c.spin);
    }
    EXPECT_EQ(write.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RangedWrite,
    ::testing::Values(WriteCase{"InRange", L"", 50, false, true, 50, L"50"},
                      WriteCase{"Above", L"", 250, true, true, 200, L"200"},
                      WriteCase{"Below", L"40", 10, true, true, 20, L"20"},
                      // Already shown: neither clamped nor moved, only rewritten in plain decimal.
                      WriteCase{"AlreadyShownWithZeros", L"050", 50, false, false, 0, L"50"},
                      WriteCase{"AlreadyShownOutOfRange", L"5", 5, false, false, 0, L"5"},
                      WriteCase{"NegativeShownAsUnsigned", L"-1", -1, false, false, 0,
                                L"4294967295"},
                      // A number past 32 bits is not the value it would wrap to.
                      WriteCase{"WrapIsNotEqual", L"4294967346", 50, false, true, 50, L"50"},
                      WriteCase{"EmptyBoxIsZero", L"", 0, false, false, 0, L"0"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- a spin press ------------------------------------------------------------------------------

struct StepCase {
    const char* name;
    std::int32_t position;
    std::int32_t delta;
    std::int32_t value;   // asked of the box
    const wchar_t* line;  // traced
};

class SpinStep : public FrontEndRules, public ::testing::WithParamInterface<StepCase> {};

// The box is given position plus delta saturated to 32 bits, while the trace prints both numbers
// with unsigned 32-bit arithmetic. For example, kMax-5+10 is handed to the box as kMax but traced
// as 2147483652. A position of -1 is traced as 4294967295, and -1 minus 10 as 4294967285.
TEST_P(SpinStep, TracesTheStepAndHandsTheBoxTheSaturatedSum) {
    const StepCase& c = GetParam();
    link.OnSpinStep(kPulseWidthSpin, c.position, c.delta);
    EXPECT_THAT(controls.rangedCalls, ElementsAre(std::pair{kPulseWidthEdit, c.value}));
    EXPECT_THAT(trace.Messages(), ::testing::Contains(std::wstring(c.line)));
}

INSTANTIATE_TEST_SUITE_P(
    Presses, SpinStep,
    ::testing::Values(StepCase{"Up", 40, 10, 50, L"Changing pulse width from 40 to 50 usec."},
                      StepCase{"DownFromMinusOne", -1, -10, -11,
                               L"Changing pulse width from 4294967295 to 4294967285 usec."},
                      StepCase{"SaturatesAtTheTop", kMax - 5, 10, kMax,
                               L"Changing pulse width from 2147483642 to 2147483652 usec."},
                      StepCase{"SaturatesAtTheBottom", kMin + 5, -10, kMin,
                               L"Changing pulse width from 2147483653 to 2147483643 usec."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FrontEndRules, OnlyAParameterSpinSteps) {
    // Only a spin's id steps. An edit id, the Log id and 0 each call nothing on a box and trace no
    // line.
    for (const int id : {int{kPulseWidthEdit}, int{kLogEdit}, 0}) link.OnSpinStep(id, 40, 10);
    EXPECT_TRUE(controls.rangedCalls.empty());
    EXPECT_TRUE(trace.Lines().empty());
}

// After the reader's values filled the boxes, a spin press marks the parameters edited.
TEST_F(LinkFixture, SpinPressMarksTheParametersEdited) {
    // Once a configuration arrives and is handled on the tick, the boxes are filled and dirty is
    // cleared. Stepping from 18 by 1 then writes 19, sets dirty for the first time, which traces
    // that, and enables Set Parameters.
    link.FinishInitialization();
    ArriveConfiguration(SampleConfiguration());
    Tick();
    ASSERT_FALSE(link.Dirty());
    link.OnSpinStep(kRadioPowerSpin, 18, 1);
    EXPECT_THAT(controls.rangedCalls.back(), ::testing::Pair(kRadioPowerEdit, 19));
    EXPECT_TRUE(link.Dirty());
    EXPECT_TRUE(controls.IsEnabled(kSetParametersButton));
    EXPECT_TRUE(trace.Contains(L"Setting dirty flag"));
}

}  // namespace
}  // namespace orvane::testing
