// The pure parts of orvane-cli: what reaches a terminal, and how parameter values are read.

#include <gtest/gtest.h>

#include <string>

#include "support/parameter_values.h"
#include "tools/cli/parameters.h"
#include "tools/cli/port_choice.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

using testing::ValuesOf;

// EscapeForTerminal turns wide text into UTF-8 in which each C0 control, DEL and C1 control
// becomes a \xNN escape with two lowercase hex digits, and a literal backslash is doubled, so
// escaped output can never be mistaken for a real control character or for text that only looks
// escaped.
TEST(EscapeForTerminal, NoCharacterCanSteerATerminal) {
    struct Case {
        std::wstring text;
        std::string shown;
    };
    const Case cases[] = {
        {L"Reader 7 ok", "Reader 7 ok"},
        {L"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},          // OSC title change, ended by BEL
        {L"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},               // line structure stays ours
        {L"\x7f\x0081\x009d\x009f", "\\x7f\\x81\\x9d\\x9f"},  // DEL and C1 (8-bit CSI, OSC)
        {L"C:\\x1b", "C:\\\\x1b"},                            // a backslash cannot fake an escape
        {L"\x00e9\x20ac\x00a0", "\xc3\xa9\xe2\x82\xac\xc2\xa0"},  // printable text stays UTF-8
        {std::wstring(L"a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeForTerminal(c.text), c.shown);
    }
    // EscapeLines keeps each newline as a real line break but still escapes the ESC inside a line,
    // and the two trailing newlines after "two" do not appear in the result.
    EXPECT_EQ(EscapeLines(L"one \x1b[2J\ntwo\n\n"), "one \\x1b[2J\ntwo");
}

// Our own device paths are shown as they are; a control character in one still cannot reach the
// terminal.
TEST(ShowDevicePath, KeepsBackslashesAndEscapesControls) {
    // The C++ literal is \\.\COM20, and it comes back unchanged: unlike EscapeForTerminal,
    // ShowDevicePath does not double backslashes; only control characters, as in the third case,
    // are escaped.
    EXPECT_EQ(ShowDevicePath("\\\\.\\COM20"), "\\\\.\\COM20");
    EXPECT_EQ(ShowDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(ShowDevicePath("/dev/tty\x1b[2J"), "/dev/tty\\x1b[2J");
}

TEST(DumpJson, ForATerminalEveryNonAsciiCharacterIsEscaped) {
    // The text is split into separate literals because a hex escape keeps eating hex digits, so
    // "\x9dcaf" would swallow the c, a and f. The value is U+009D, then "caf", é and DEL.
    const nlohmann::ordered_json value = {{"logText",
                                           "\xc2\x9d"
                                           "caf\xc3\xa9\x7f"}};
    EXPECT_EQ(DumpJson(value, true), R"({"logText":"\u009dcaf\u00e9\u007f"})");
    EXPECT_EQ(DumpJson(value, false),
              "{\"logText\":\"\xc2\x9d"
              "caf\xc3\xa9\x7f\"}");
    // A device path that is not UTF-8 does not make the output fail.
    EXPECT_NO_THROW(DumpJson(nlohmann::ordered_json{{"device", "/dev/\xff"}}, false));
}

TEST(HexBytes, UsesTheTraceForm) {
    const std::uint8_t bytes[] = {0x10, 0x01, 0x00, 0xAB};
    // Each byte is shown as 0x plus two uppercase hex digits, joined by single spaces, so 0x00
    // keeps its leading zero.
    EXPECT_EQ(HexBytes(bytes), "0x10 0x01 0x00 0xAB");
}

// The cases fix the ranges RadioPower 2..25, QueryPeriod up to 60000 and BufferPeriod from 0. Only
// plain decimal digits are read: empty text, a unit suffix, a leading space, an exponent and a hex
// prefix are all "not a whole number". Digits too large for the type are "out of range" rather
// than a parse failure.
TEST(ParseParameterText, AcceptsOnlyWholeNumbersInTheDialogsRange) {
    struct Case {
        Parameter parameter;
        std::string text;
        bool accepted;
        std::int32_t value;
        std::string complaint;  // part of the error
    };
    const Case cases[] = {
        {Parameter::RadioPower, "2", true, 2, ""},
        {Parameter::RadioPower, "25", true, 25, ""},
        {Parameter::RadioPower, "1", false, 0, "out of range"},
        {Parameter::RadioPower, "26", false, 0, "out of range"},
        {Parameter::QueryPeriod, "60000", true, 60000, ""},
        {Parameter::QueryPeriod, "60001", false, 0, "out of range"},
        {Parameter::BufferPeriod, "0", true, 0, ""},
        {Parameter::BufferPeriod, "-1", false, 0, "out of range"},
        {Parameter::PulsePeriod, "99999999999999999999999", false, 0, "out of range"},
        {Parameter::PulseWidth, "", false, 0, "not a whole number"},
        {Parameter::PulseWidth, "40usec", false, 0, "not a whole number"},
        {Parameter::PulseWidth, " 40", false, 0, "not a whole number"},
        {Parameter::PulseWidth, "4e1", false, 0, "not a whole number"},
        {Parameter::PulseWidth, "0x28", false, 0, "not a whole number"},
    };
    for (const Case& c : cases) {
        // The value starts at -1, which is never an expected value, so a parse that reports
        // success without writing the value still fails the check.
        std::int32_t value = -1;
        std::string error;
        const bool accepted = ParseParameterText(Describe(c.parameter), c.text, value, error);
        EXPECT_EQ(accepted, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
        } else {
            // Only a fragment of the error is checked; accepted cases leave the complaint empty
            // and never look at it.
            EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
        }
    }
}

TEST(ParseParameterText, NamesTheOptionAndItsRange) {
    std::int32_t value = 0;
    std::string error;
    // "1" is below the 250 minimum. The message names the command-line option, quotes the given
    // text, then gives the dialog's name for the parameter with its range and unit.
    ASSERT_FALSE(ParseParameterText(Describe(Parameter::QueryPeriod), "1", value, error));
    EXPECT_EQ(error,
              "--timed-interval \"1\" is out of range; Timed Interval takes 250 to 60000 msec.");
}

TEST(ReadParametersJson, TakesTheKeysGetWritesAndRefusesAnythingElse) {
    // The object has the shape of a saved configuration. Keys that are not written parameters,
    // such as firmwareVersion, logText and antipassbackEnabled, are passed over here rather than
    // refused.
    const nlohmann::json backup = nlohmann::json::parse(R"({
        "firmwareVersion": "01.05", "radioPower": 18, "queryPeriod": 1500, "pulseWidth": 40,
        "pulsePeriod": 2000, "bufferPeriod": 5, "antipassbackEnabled": false,
        "antipassbackPeriod": 120, "logText": "x"})");
    PartialParameters values;
    std::string error;
    ASSERT_TRUE(ReadParametersJson(backup, "backup", values, error)) << error;
    EXPECT_EQ(Complete(values)[Parameter::RadioPower], 18);
    EXPECT_EQ(Complete(values)[Parameter::QueryPeriod], 1500);
    EXPECT_EQ(Complete(values)[Parameter::BufferPeriod], 5);

    PartialParameters partial;
    ASSERT_TRUE(ReadParametersJson(nlohmann::json{{"pulseWidth", 40}}, "f", partial, error));
    // PartialParameters is indexed in parameter order (RadioPower at 0, PulseWidth at 2), and a
    // key missing from the JSON leaves its slot empty.
    EXPECT_FALSE(partial[0].has_value());
    EXPECT_EQ(partial[2], 40);

    struct Bad {
        const char* json;
        const char* complaint;
    };
    // A digit string is refused because the JSON value must be a number. 18.5 is not whole.
    // 18446744073709551615 (the largest 64-bit unsigned value) is reported as out of range rather
    // than wrapping. A top-level array is refused outright.
    const Bad bad[] = {
        {R"({"radioPower": "18"})", "radioPower \"18\" in f is not a whole number"},
        {R"({"radioPower": 18.5})", "not a whole number"},
        {R"({"radioPower": 26})", "radioPower 26 in f is out of range; Radio Power takes 2 to 25"},
        {R"({"queryPeriod": 18446744073709551615})", "out of range"},
        {R"({"bufferPeriod": -1})", "out of range"},
        {R"([18, 1500])", "does not hold a JSON object"},
    };
    for (const Bad& b : bad) {
        PartialParameters ignored;
        EXPECT_FALSE(ReadParametersJson(nlohmann::json::parse(b.json), "f", ignored, error))
            << b.json;
        EXPECT_NE(error.find(b.complaint), std::string::npos) << error;
    }
}

TEST(Verification, ComparesTheFiveWrittenFieldsOnly) {
    // The six values are, in order, RadioPower, QueryPeriod, PulseWidth, PulsePeriod, BufferPeriod
    // and AntipassbackPeriod. The reported antipassback flag and period differ from what was
    // written (0 and 300 against 60), yet the configuration still counts as showing the write.
    const ReaderParameters written{{20, 1500, 40, 2000, 5, 60}};
    CurrentConfiguration reported{};
    reported.parameters = written;
    reported.antipassbackEnabled = 0;  // not written by "Set Parameters" as the reader shows it
    reported.parameters[Parameter::AntipassbackPeriod] = 300;
    EXPECT_TRUE(ShowsWritten(reported, written));
    EXPECT_EQ(DescribeDifferences(reported, written), "");

    // A single microsecond off in one written field is enough to fail. DescribeDifferences then
    // gives one indented line per differing field, with its unit and a trailing newline.
    reported.parameters[Parameter::PulsePeriod] = 1999;
    EXPECT_FALSE(ShowsWritten(reported, written));
    EXPECT_EQ(DescribeDifferences(reported, written),
              "  Pulse Period: reader 1999 usec, written 2000 usec\n");
}

// The text and JSON of a configuration keep one order: the written parameters, the antipassback
// flag, then the antipassback period; a frame's written fields use the same keys.
TEST(ConfigurationOutput, ListsTheParametersInTheOrderGetShowsThem) {
    // Value-initialisation zeroes the firmware fields and the log, which is why the texts show
    // 00.00, 0x0000 and an empty log.
    CurrentConfiguration reported{};
    reported.parameters = ValuesOf({{Parameter::RadioPower, 20},
                                    {Parameter::QueryPeriod, 1500},
                                    {Parameter::PulseWidth, 40},
                                    {Parameter::PulsePeriod, 2000},
                                    {Parameter::BufferPeriod, 5},
                                    {Parameter::AntipassbackPeriod, 300}});
    reported.antipassbackEnabled = 1;
    EXPECT_EQ(ConfigurationText(reported),
              "Firmware Version: 00.00\nFirmware CRC: 0x0000\nKT-330/340 Version: 00.00\n"
              "Radio Power: 20 dBm\nTimed Interval: 1500 msec\nPulse Width: 40 usec\n"
              "Pulse Period: 2000 usec\nBuffer Period: 5 sec\nAntiPassback: on\n"
              "AntiPassback Period: 300 sec\nLog: \n");
    EXPECT_EQ(
        DumpJson(ConfigurationJson(reported), false),
        R"({"firmwareVersion":"00.00","firmwareCrc":"0x0000","moduleVersion":"00.00",)"
        R"("radioPower":20,"queryPeriod":1500,"pulseWidth":40,"pulsePeriod":2000,)"
        R"("bufferPeriod":5,"antipassbackEnabled":true,"antipassbackPeriod":300,"logText":""})");
    // The round trip through the Set Configuration frame does not carry the reported antipassback
    // period of 300: it reads back as 60, with antipassback on.
    const WrittenConfiguration written =
        ReadSetConfiguration(BuildSetConfiguration(reported.parameters));
    EXPECT_EQ(DumpJson(WrittenConfigurationJson(written), false),
              R"({"radioPower":20,"queryPeriod":1500,"pulseWidth":40,"pulsePeriod":2000,)"
              R"("bufferPeriod":5,"antipassbackEnabled":true,"antipassbackPeriod":60})");
}

// --port as a user writes it: what the entries end with ("(COM7)"), the number alone, the entry
// text in any case, or a device path.
TEST(ChoosePort, TakesTheNumberWithOrWithoutCom) {
    // Each entry is a display name, a port number and a device path.
    const std::vector<PortEntry> entries = {
        {L"Communications Port (COM1)", 1, "/dev/ttyS0"},
        {L"USB Serial Port (COM7)", 7, "/dev/ttyUSB0"},
    };
    const struct {
        std::optional<std::string> given;
        std::string device;  // empty: refused
        bool byDevice;
    } cases[] = {
        {std::nullopt, "/dev/ttyUSB0", false},  // the dialog's start-up choice
        {"7", "/dev/ttyUSB0", false},
        {"COM7", "/dev/ttyUSB0", false},
        {"com1", "/dev/ttyS0", false},
        {"usb serial port (com7)", "/dev/ttyUSB0", false},
        {"/dev/ttyUSB9", "/dev/ttyUSB9", true},
        {"COM8", "", false},
        {"COM", "", false},
        {"COM7x", "", false},
        {"-7", "", false},
    };
    for (const auto& c : cases) {
        PortTarget target;
        std::string error;
        const bool chosen = ChoosePort(c.given, entries, target, error);
        // "(none)" labels the nullopt case; that case is never refused, so the label is not
        // checked against an error.
        const std::string label = c.given.value_or("(none)");
        EXPECT_EQ(chosen, !c.device.empty()) << label << ": " << error;
        if (chosen) {
            EXPECT_EQ(target.devicePath, c.device) << label;
            EXPECT_EQ(target.byDevice, c.byDevice) << label;
        } else {
            EXPECT_NE(error.find("no port \"" + label + "\""), std::string::npos) << error;
            // A refusal lists every known port, one per line, as its name, a tab, then its device
            // path.
            EXPECT_NE(error.find("USB Serial Port (COM7)\t/dev/ttyUSB0"), std::string::npos)
                << "the refusal lists the ports: " << error;
        }
    }
}

}  // namespace
}  // namespace orvane::cli
