// What a received message shows, the two flags, and the two write commands.

#include <gmock/gmock.h>

#include <functional>

#include "link/parameter_ranges.h"
#include "link_fixture.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

using RangedCalls = std::vector<std::pair<int, std::int32_t>>;

// The connected look disables these three and enables every other control the disconnected look
// disables, except "Set Parameters", which it leaves alone.
const std::set<int> kConnectedEnabled{3,    4,    13,   1000, 1003, 1011, 1012, 1013, 1014,
                                      1015, 1016, 1027, 1059, 1060, 1061, 1064, 1065, 1066};
const std::set<int> kConnectedDisabled{10, 1007, 1062};

class ConfigurationDisplay : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        link.ShowDisconnected();
        link.FinishInitialization();
    }

    void Receive(const CurrentConfiguration& configuration) {
        ArriveConfiguration(configuration);
        Tick();
    }
    // A box's text, as typed by the user.
    void Type(int box, const std::wstring& text) { controls.text[box] = text; }
    void TypeValidParameters() {
        Type(kQueryPeriodEdit, L"60000");
        Type(kRadioPowerEdit, L"25");
        Type(kPulseWidthEdit, L"20");
        Type(kPulsePeriodEdit, L"200");
        Type(kBufferPeriodEdit, L"0");
    }
    /// Ticks until a poll has been written (at most a poll interval and a tick).
    void TickUntilPollWritten() {
        for (int tick = 0; tick < 12; ++tick) {
            Tick();
            for (const Bytes& frame : SentFrames()) {
                if (frame == kPollFrame) return;
            }
        }
        ADD_FAILURE() << "no poll written";
    }
    std::vector<Bytes> SentSetConfigurations() {
        Tick();
        std::vector<Bytes> frames;
        for (const Bytes& frame : SentFrames()) {
            if (frame.size() > 1 && frame[1] == 0x02) frames.push_back(frame);
        }
        return frames;
    }
};

TEST_F(ConfigurationDisplay, FirstConfigurationFillsEveryFieldAndClearsDirty) {
    CurrentConfiguration configuration = SampleConfiguration();
    const std::uint8_t text[25] = {'C', 0xE9, 'l', 'i', 'n', 'e', '-', '2', '5', '-', 'b', 'y', 't',
                                   'e', 's',  '-', 'n', 'o', '-', 'N', 'U', 'L', '!', '!', 0xFF};
    std::memcpy(configuration.logText, text, sizeof text);
    controls.logHistory.clear();
    Receive(configuration);

    EXPECT_TRUE(controls.IsChecked(kConnectedCheck));
    for (const int id : kConnectedEnabled) EXPECT_TRUE(controls.IsEnabled(id)) << id;
    for (const int id : kConnectedDisabled) EXPECT_FALSE(controls.IsEnabled(id)) << id;
    EXPECT_EQ(controls.text[kFirmwareVersionEdit], L"01.05");
    EXPECT_EQ(controls.text[kFirmwareCrcEdit], L"0xBEEF");
    EXPECT_EQ(controls.text[kModuleVersionEdit], L"02.07");
    EXPECT_THAT(controls.rangedCalls,
                ElementsAre(Pair(kRadioPowerEdit, 18), Pair(kBufferPeriodEdit, 5),
                            Pair(kPulseWidthEdit, 40), Pair(kPulsePeriodEdit, 2000),
                            Pair(kQueryPeriodEdit, 1500), Pair(kAntipassbackPeriodEdit, 120)));
    EXPECT_TRUE(controls.IsChecked(kAntiPassbackCheck));
    EXPECT_THAT(controls.logHistory,
                ElementsAre(L"Connected to Reader", L"C\u00e9line-25-bytes-no-NUL!!\u00ff"));
    EXPECT_TRUE(trace.Contains(L"Clearing dirty flag"));
    EXPECT_FALSE(controls.IsEnabled(kSetParametersButton));
    EXPECT_TRUE(controls.IsEnabled(kSetDefaultsButton));
    EXPECT_FALSE(link.Dirty());
}

// Once filled, the boxes keep what they show: later configurations change only the versions, the
// CRC and the Log box.
TEST_F(ConfigurationDisplay, LaterConfigurationsLeaveTheParameterBoxes) {
    Receive(SampleConfiguration());
    controls.rangedCalls.clear();
    trace.Clear();

    CurrentConfiguration other = SampleConfiguration();
    other.firmwareVersionMinor = 6;
    other.firmwareCrc = 0x1234;
    other.parameters[Parameter::RadioPower] = 3;
    other.antipassbackEnabled = 2;  // reads as off
    std::memcpy(other.logText, "Reader two", 10);
    Receive(other);

    EXPECT_THAT(controls.rangedCalls, IsEmpty());
    EXPECT_TRUE(controls.IsChecked(kAntiPassbackCheck));
    EXPECT_EQ(controls.text[kFirmwareVersionEdit], L"01.06");
    EXPECT_EQ(controls.text[kFirmwareCrcEdit], L"0x1234");
    EXPECT_EQ(controls.text[kLogEdit], L"Reader two");
    EXPECT_FALSE(trace.Contains(L"Clearing dirty flag"));
}

// An edit survives the polls' answers; "Set Parameters" lets the answer to the next poll fill the
// boxes again, also when a spin moved in between.
TEST_F(ConfigurationDisplay, EditSurvivesPollsUntilSetParametersIsPressed) {
    Receive(SampleConfiguration());
    trace.Clear();

    link.OnParameterEdited();
    EXPECT_TRUE(link.Dirty());
    EXPECT_FALSE(link.ChangesSent());
    EXPECT_TRUE(controls.IsEnabled(kSetParametersButton));
    EXPECT_TRUE(controls.IsEnabled(kSetDefaultsButton));
    link.OnParameterEdited();
    EXPECT_EQ(trace.Count(L"Setting dirty flag"), 1u);

    controls.rangedCalls.clear();
    Receive(SampleConfiguration());
    EXPECT_THAT(controls.rangedCalls, IsEmpty());
    EXPECT_TRUE(controls.IsEnabled(kSetParametersButton));

    TypeValidParameters();
    link.OnSetParameters();
    EXPECT_TRUE(link.ChangesSent());
    EXPECT_FALSE(controls.IsEnabled(kSetParametersButton));
    link.OnParameterEdited();  // dirty is still true: nothing changes
    EXPECT_TRUE(link.ChangesSent());

    TickUntilPollWritten();
    Receive(SampleConfiguration());
    EXPECT_EQ(controls.rangedCalls.size(), 6u);
    EXPECT_FALSE(link.Dirty());
}

// After "Set Parameters" an answer to a poll written before the Set message holds the reader's
// earlier values: it shows the versions and the text but leaves the boxes and `dirty`, whether it
// arrives before the message is written or after. The answer to the next poll fills the boxes.
TEST_F(ConfigurationDisplay, OnlyAnAnswerToAPollAfterSetParametersFillsTheBoxes) {
    for (const bool beforeTheWrite : {true, false}) {
        SCOPED_TRACE(beforeTheWrite ? "stale answer before the write" : "stale answer after it");
        Receive(SampleConfiguration());
        link.OnParameterEdited();
        TypeValidParameters();
        Type(kRadioPowerEdit, L"15");
        TickUntilPollWritten();  // its answer will hold the earlier values
        controls.rangedCalls.clear();

        link.OnSetParameters();
        if (!beforeTheWrite) {
            ASSERT_EQ(SentSetConfigurations().size(), 1u);
        }
        CurrentConfiguration earlier = SampleConfiguration();
        earlier.firmwareVersionMinor = 9;
        Receive(earlier);
        if (beforeTheWrite) {
            ASSERT_EQ(SentSetConfigurations().size(), 1u);
        }
        EXPECT_THAT(controls.rangedCalls, IsEmpty());
        EXPECT_TRUE(link.Dirty());
        EXPECT_EQ(controls.text[kFirmwareVersionEdit], L"01.09");
        EXPECT_EQ(controls.text[kRadioPowerEdit], L"15");

        TickUntilPollWritten();
        CurrentConfiguration written = SampleConfiguration();
        written.parameters[Parameter::RadioPower] = 15;
        Receive(written);
        EXPECT_THAT(controls.rangedCalls, ::testing::Contains(Pair(kRadioPowerEdit, 15)));
        EXPECT_FALSE(link.Dirty());
    }
}

// A configuration the reader sends on its own after the Set message, before any poll went out
// after it, answers no poll: it does not fill the boxes either.
TEST_F(ConfigurationDisplay, UnaskedConfigurationAfterSetParametersLeavesTheBoxes) {
    Receive(SampleConfiguration());
    link.OnParameterEdited();
    TypeValidParameters();
    TickUntilPollWritten();
    Receive(SampleConfiguration());  // the poll's answer: the edit stays
    link.OnSetParameters();
    ASSERT_EQ(SentSetConfigurations().size(), 1u);
    controls.rangedCalls.clear();

    Receive(SampleConfiguration());
    EXPECT_THAT(controls.rangedCalls, IsEmpty());
    EXPECT_TRUE(link.Dirty());
}

// A lost link sets both flags as start-up does: another reader found on the same port fills every
// box with its own values, and an edit not sent is given up.
TEST_F(ConfigurationDisplay, ReaderFoundAfterLostLinkFillsEveryBox) {
    Receive(SampleConfiguration());
    link.OnParameterEdited();
    Type(kRadioPowerEdit, L"20");
    TickAt(now + kLinkTimeout + 1);
    ASSERT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_TRUE(link.Dirty());
    EXPECT_TRUE(link.ChangesSent());

    OpenLikeStartup();
    controls.rangedCalls.clear();
    trace.Clear();
    CurrentConfiguration other = SampleConfiguration();
    other.parameters[Parameter::RadioPower] = 12;
    other.parameters[Parameter::QueryPeriod] = 800;
    other.antipassbackEnabled = 0;
    Receive(other);
    EXPECT_THAT(controls.rangedCalls,
                ElementsAre(Pair(kRadioPowerEdit, 12), Pair(kBufferPeriodEdit, 5),
                            Pair(kPulseWidthEdit, 40), Pair(kPulsePeriodEdit, 2000),
                            Pair(kQueryPeriodEdit, 800), Pair(kAntipassbackPeriodEdit, 120)));
    EXPECT_FALSE(controls.IsChecked(kAntiPassbackCheck));
    EXPECT_TRUE(trace.Contains(L"Clearing dirty flag"));
    EXPECT_FALSE(controls.IsEnabled(kSetParametersButton));
}

TEST_F(ConfigurationDisplay, SetParametersSendsTheBoxesAsTheyRead) {
    struct Case {
        const wchar_t* queryPeriod;
        const wchar_t* radioPower;
        const wchar_t* pulseWidth;
        const wchar_t* pulsePeriod;
        const wchar_t* bufferPeriod;
        Bytes payload;
    };
    const Case cases[] = {
        {L"60000",
         L"25",
         L"200",
         L"20000",
         L"60",
         {0x19, 0x01, 0xEA, 0x60, 0xC8, 0x4E, 0x20, 0x3C, 0x01, 0x00, 0x3C}},
        {L"250",
         L"2",
         L"20",
         L"200",
         L"0",
         {0x02, 0x01, 0x00, 0xFA, 0x14, 0x00, 0xC8, 0x00, 0x01, 0x00, 0x3C}},
        // Read as the box reads its text: leading blanks and a sign, digits up to the first other
        // character.
        {L" 1000",
         L"+18",
         L"80 usec",
         L"1600",
         L"2",
         {0x12, 0x01, 0x03, 0xE8, 0x50, 0x06, 0x40, 0x02, 0x01, 0x00, 0x3C}},
    };
    Receive(SampleConfiguration());
    for (const Case& c : cases) {
        Type(kQueryPeriodEdit, c.queryPeriod);
        Type(kRadioPowerEdit, c.radioPower);
        Type(kPulseWidthEdit, c.pulseWidth);
        Type(kPulsePeriodEdit, c.pulsePeriod);
        Type(kBufferPeriodEdit, c.bufferPeriod);
        link.OnSetParameters();
        const std::vector<Bytes> sent = SentSetConfigurations();
        ASSERT_EQ(sent.size(), 1u) << c.queryPeriod;
        const Bytes payload(sent[0].begin() + 8, sent[0].end());
        EXPECT_EQ(payload, c.payload) << c.queryPeriod;
        EXPECT_EQ(sent[0][6] << 8 | sent[0][7], Crc16(c.payload.data(), c.payload.size()));
    }
    EXPECT_EQ(controls.beeps, 0);
}

// A box that is empty, holds no number or one outside its range stops the whole command: a trace
// line naming the box, the dialog told which box and its range, nothing sent, and flags and
// buttons as they were.
TEST_F(ConfigurationDisplay, SetParametersRefusesEmptyOrOutOfRangeBoxes) {
    struct Case {
        int box;
        const wchar_t* text;
        const wchar_t* traced;
    };
    const Case cases[] = {
        {kRadioPowerEdit, L"300",
         L"Set Parameters refused: Radio Power \"300\" is outside 2 to 25 dBm."},
        {kRadioPowerEdit, L"1", L"Radio Power \"1\" is outside"},
        {kQueryPeriodEdit, L"", L"Set Parameters refused: Timed Interval is empty."},
        {kQueryPeriodEdit, L"99999999999999999999", L"Timed Interval \"99999999999999999999\""},
        {kPulseWidthEdit, L"abc", L"Pulse Width \"abc\" is not a number."},
        {kPulsePeriodEdit, L"20001", L"Pulse Period \"20001\" is outside 200 to 20000 usec."},
        {kBufferPeriodEdit, L"-1", L"Buffer Period \"-1\" is outside 0 to 60 sec."},
        {kBufferPeriodEdit, L"%s%n", L"Buffer Period \"%s%n\" is not a number."},
    };
    Receive(SampleConfiguration());
    link.OnParameterEdited();
    for (const Case& c : cases) {
        TypeValidParameters();
        Type(c.box, c.text);
        controls.calls.clear();
        trace.Clear();
        controls.invalidValues.clear();

        link.OnSetParameters();

        ASSERT_EQ(controls.invalidValues.size(), 1u) << c.traced;
        EXPECT_EQ(controls.invalidValues[0].first, c.box) << c.traced;
        EXPECT_TRUE(trace.Contains(c.traced)) << c.traced;
        EXPECT_THAT(controls.calls, IsEmpty()) << c.traced;
        EXPECT_TRUE(link.Dirty());
        EXPECT_FALSE(link.ChangesSent());
        EXPECT_THAT(SentSetConfigurations(), IsEmpty()) << c.traced;
    }
}

// The message names the first box that refused, in the order the boxes are read, with its range
// and unit; every refusing box is traced.
TEST_F(ConfigurationDisplay, RefusalNamesTheFirstBoxWithItsRangeAndUnit) {
    TypeValidParameters();
    Type(kRadioPowerEdit, L"");
    Type(kBufferPeriodEdit, L"99");
    link.OnSetParameters();
    EXPECT_THAT(controls.invalidValues,
                ElementsAre(Pair(kRadioPowerEdit,
                                 L"Radio Power must be a whole number from 2 to 25 dBm.")));
    EXPECT_TRUE(trace.Contains(L"Buffer Period \"99\" is outside 0 to 60 sec."));

    controls.invalidValues.clear();
    Type(kQueryPeriodEdit, L"x");
    link.OnSetParameters();
    EXPECT_THAT(
        controls.invalidValues,
        ElementsAre(Pair(kQueryPeriodEdit,
                         L"Timed Interval must be a whole number from 250 to 60000 msec.")));
}

// "Set Defaults" sends the fixed frame and, like "Set Parameters", leaves the boxes to the answer
// to the next poll: they show what the reader then holds, not what they showed before the write.
TEST_F(ConfigurationDisplay, SetDefaultsSendsTheFixedFrameAndTheNextAnswerFillsTheBoxes) {
    Receive(SampleConfiguration());
    Type(kRadioPowerEdit, L"300");  // not read
    controls.calls.clear();
    trace.Clear();

    link.OnSetDefaults();

    EXPECT_TRUE(link.Dirty());
    EXPECT_TRUE(link.ChangesSent());
    // The line, then the same line over a dump of the payload.
    EXPECT_EQ(trace.Count(L"Set Default Parameters CRC should be:0x5881 on 11 bytes."), 2u);
    EXPECT_TRUE(
        trace.Contains(L"(11 bytes):  0x19 0x01 0x03 0xE8 0x50 0x06 0x40 0x02 0x01 0x00 0x3C"));
    EXPECT_THAT(SentSetConfigurations(), ElementsAre(testing::kSetDefaultsFrame));

    // An answer that was on its way before the write does not fill the boxes ...
    CurrentConfiguration before = SampleConfiguration();
    before.parameters[Parameter::RadioPower] = 24;
    Receive(before);
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"300");
    // ... the answer to a poll written after it does.
    TickUntilPollWritten();
    CurrentConfiguration after = SampleConfiguration();
    after.parameters[Parameter::RadioPower] = 25;
    after.parameters[Parameter::QueryPeriod] = 1000;
    Receive(after);
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"25");
    EXPECT_EQ(controls.text[kQueryPeriodEdit], L"1000");
    EXPECT_FALSE(link.Dirty());
    EXPECT_FALSE(controls.enabled[kSetParametersButton]);
}

// Every write sets antipassback on with 60 sec. A reader that has it otherwise is asked about
// first, naming the change; both writes ask, and a no writes nothing and changes nothing.
struct AntipassbackCase {
    std::uint8_t enabled;
    std::uint16_t period;
    const wchar_t* question;  // empty: written without a question
};

TEST_F(ConfigurationDisplay, WriteThatChangesAntipassbackAsksFirst) {
    const AntipassbackCase cases[] = {
        {1, 60, L""},
        {0, 120,
         L"AntiPassback is off with 120 sec on the reader; this write sets it on with 60 "
         L"sec. Write anyway?"},
        {0, 60,
         L"AntiPassback is off with 60 sec on the reader; this write sets it on with 60 sec. "
         L"Write anyway?"},
        {1, 120,
         L"AntiPassback is on with 120 sec on the reader; this write sets it on with 60 "
         L"sec. Write anyway?"},
        {2, 60,
         L"AntiPassback is off with 60 sec on the reader; this write sets it on with 60 sec. "
         L"Write anyway?"},
    };
    const auto pressSetParameters = [&] {
        link.OnParameterEdited();
        TypeValidParameters();
        link.OnSetParameters();
    };
    const auto pressSetDefaults = [&] { link.OnSetDefaults(); };
    for (const AntipassbackCase& reader : cases) {
        for (const auto& press :
             {std::function<void()>(pressSetParameters), std::function<void()>(pressSetDefaults)}) {
            SCOPED_TRACE(::testing::Message() << int{reader.enabled} << "/" << reader.period);
            CurrentConfiguration configuration = SampleConfiguration();
            configuration.antipassbackEnabled = reader.enabled;
            configuration.parameters[Parameter::AntipassbackPeriod] = reader.period;
            Receive(configuration);
            SentSetConfigurations();  // nothing left over from the case before
            const bool asks = reader.question[0] != L'\0';
            for (const bool yes : {false, true}) {
                controls.questions.clear();
                controls.confirmAnswer = yes;
                const bool dirtyBefore = link.Dirty();
                press();
                if (asks) {
                    EXPECT_THAT(controls.questions, ElementsAre(reader.question));
                } else {
                    EXPECT_THAT(controls.questions, IsEmpty());
                }
                const bool written = yes || !asks;
                EXPECT_EQ(SentSetConfigurations().size(), written ? 1u : 0u) << "yes " << yes;
                if (!written) {
                    EXPECT_EQ(link.Dirty(), dirtyBefore);
                }
            }
        }
    }
}

// The question is modal and the tick runs on while it is shown: when the link is lost before the
// user says yes, nothing is written to whichever reader comes next.
TEST_F(ConfigurationDisplay, YesAfterTheLinkWasLostWritesNothing) {
    CurrentConfiguration configuration = SampleConfiguration();
    configuration.antipassbackEnabled = 0;
    Receive(configuration);
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    controls.whileAsked = [&] {
        for (int tick = 0; tick < 110 && link.GetLinkState() == LinkState::Connected; ++tick) {
            Tick();
        }
    };
    trace.Clear();

    link.OnSetDefaults();

    ASSERT_EQ(controls.questions.size(), 1u);
    EXPECT_NE(link.GetLinkState(), LinkState::Connected);
    controls.whileAsked = nullptr;
    EXPECT_THAT(SentSetConfigurations(), IsEmpty());
    EXPECT_TRUE(trace.Contains(L"Write cancelled: the link was lost while the user was asked."));
}

// A message of another kind gives the connected look and its trace line, and shows nothing else.
TEST_F(ConfigurationDisplay, OtherMessageKindsOnlyGiveTheConnectedLook) {
    const ReaderMessage others[] = {SetConfigurationMessage{}, GetConfigurationMessage{}};
    for (const ReaderMessage& other : others) {
        controls.calls.clear();
        trace.Clear();
        Arrive(other);
        Tick();
        EXPECT_TRUE(controls.IsChecked(kConnectedCheck));
        for (const int id : kConnectedEnabled) EXPECT_TRUE(controls.IsEnabled(id)) << id;
        EXPECT_EQ(controls.text[kLogEdit], L"Connected to Reader");
        EXPECT_TRUE(trace.Contains(L"Unexcepted message type, expecting CurrentConfiguration."));
        EXPECT_THAT(controls.rangedCalls, IsEmpty());
        EXPECT_EQ(controls.text.count(kFirmwareVersionEdit), 0u);
        EXPECT_TRUE(link.Dirty());
    }
}

// When the answer to the first poll after a write does not show what was written, the user is told
// which values the reader kept; an answer that was on its way before the write tells nothing, nor
// does one that shows every value written.
TEST_F(ConfigurationDisplay, AnswerWithoutTheWrittenValuesNamesTheValuesKept) {
    Receive(SampleConfiguration());  // antipassback on with 120 sec: asked, and the fake says yes
    link.OnParameterEdited();
    TypeValidParameters();  // 60000 msec, 25 dBm, 20 usec, 200 usec, 0 sec
    link.OnSetParameters();
    Receive(SampleConfiguration());  // an answer to a poll written before the Set
    EXPECT_THAT(controls.messages, IsEmpty());

    TickUntilPollWritten();
    CurrentConfiguration kept = SampleConfiguration();
    kept.parameters[Parameter::QueryPeriod] = 60000;
    kept.parameters[Parameter::PulseWidth] = 20;
    kept.parameters[Parameter::PulsePeriod] = 200;
    kept.parameters[Parameter::BufferPeriod] = 0;
    Receive(kept);  // radio power and antipassback as before the write
    EXPECT_THAT(controls.messages,
                ElementsAre(L"The reader did not take every value written; it kept these:\n"
                            L"Radio Power 18 dBm (written: 25 dBm)\n"
                            L"AntiPassback on with 120 sec (written: on with 60 sec)"));
    EXPECT_EQ(controls.text[kRadioPowerEdit], L"18");  // the boxes show what the reader holds

    controls.messages.clear();
    link.OnSetDefaults();
    TickUntilPollWritten();
    CurrentConfiguration defaults = SampleConfiguration();
    defaults.parameters = kDefaultParameters;
    defaults.antipassbackEnabled = 1;
    Receive(defaults);
    Receive(defaults);
    EXPECT_THAT(controls.messages, IsEmpty());
}

// A box stepped with its spin between a write and the answer that fills the boxes keeps the
// user's value and stays to be written; the other boxes show the reader's values.
TEST_F(ConfigurationDisplay, SpinEditMadeAfterAWriteIsKept) {
    for (const bool setDefaults : {true, false}) {
        SCOPED_TRACE(setDefaults ? "Set Defaults" : "Set Parameters");
        Receive(SampleConfiguration());
        link.OnParameterEdited();
        TypeValidParameters();
        if (setDefaults) {
            link.OnSetDefaults();
        } else {
            link.OnSetParameters();
        }
        link.OnSpinStep(kRadioPowerSpin, 20, -1);
        ASSERT_EQ(controls.text[kRadioPowerEdit], L"19");

        TickUntilPollWritten();
        CurrentConfiguration reader = SampleConfiguration();
        reader.parameters[Parameter::QueryPeriod] = 1000;
        Receive(reader);
        EXPECT_EQ(controls.text[kRadioPowerEdit], L"19");
        EXPECT_EQ(controls.text[kQueryPeriodEdit], L"1000");
        EXPECT_TRUE(link.Dirty());
        EXPECT_FALSE(link.ChangesSent());
        EXPECT_TRUE(controls.IsEnabled(kSetParametersButton));
        Receive(reader);  // later answers leave the edit too
        EXPECT_EQ(controls.text[kRadioPowerEdit], L"19");
    }
}

// A control disabled while it has the focus hands it on first, to a control that stays enabled:
// "Set Parameters" to the next button, and the disconnected look past every control it disables.
TEST_F(ConfigurationDisplay, DisabledControlHandsTheFocusOnFirst) {
    Receive(SampleConfiguration());
    controls.tabOrder = {kPortCombo,   kSetParametersButton, kSetDefaultsButton,
                         kPauseButton, kClearButton,         kExitButton};
    link.OnParameterEdited();
    TypeValidParameters();
    controls.focused = kSetParametersButton;
    link.OnSetParameters();
    EXPECT_FALSE(controls.IsEnabled(kSetParametersButton));
    EXPECT_EQ(controls.focused, kSetDefaultsButton);

    controls.handOvers.clear();
    TickAt(now + kLinkTimeout + 1);
    ASSERT_EQ(link.GetLinkState(), LinkState::Unopened);
    EXPECT_EQ(controls.focused, kExitButton);
    ASSERT_EQ(controls.handOvers.size(), 1u);
    EXPECT_TRUE(controls.handOvers[0].disabledThen.contains(kPauseButton));
    EXPECT_FALSE(controls.handOvers[0].disabledThen.contains(kSetDefaultsButton));
    EXPECT_FALSE(controls.IsEnabled(kSetDefaultsButton));
}

// An answer to the antipassback question belongs to the reader it was asked about: when the link
// is lost and a reader is found again while the box is shown, a yes writes nothing and the user
// is told why; what the lost reader had is not asked about again.
TEST_F(ConfigurationDisplay, AnswerToTheQuestionIsForgottenWithItsReader) {
    CurrentConfiguration first = SampleConfiguration();
    first.antipassbackEnabled = 0;
    Receive(first);
    controls.whileAsked = [&] {
        TickAt(now + kLinkTimeout + 1);
        OpenLikeStartup();
        CurrentConfiguration second = SampleConfiguration();
        second.parameters[Parameter::AntipassbackPeriod] = kAntipassbackPeriodSent;
        Receive(second);
    };

    link.OnSetDefaults();

    ASSERT_EQ(controls.questions.size(), 1u);
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    controls.whileAsked = nullptr;
    EXPECT_THAT(SentSetConfigurations(), IsEmpty());
    EXPECT_THAT(controls.messages, ElementsAre(link_texts::kWriteRefusedLinkChanged));

    // A reader whose first message is no configuration: nothing of the last one is assumed.
    TickAt(now + kLinkTimeout + 1);
    OpenLikeStartup();
    Arrive(GetConfigurationMessage{});
    Tick();
    ASSERT_EQ(link.GetLinkState(), LinkState::Connected);
    controls.questions.clear();
    controls.messages.clear();
    link.OnSetDefaults();
    EXPECT_THAT(controls.questions, IsEmpty());
    EXPECT_THAT(controls.messages, ElementsAre(link_texts::kWriteRefusedNotRead));
    EXPECT_THAT(SentSetConfigurations(), IsEmpty());
}

}  // namespace
}  // namespace orvane::testing
