// orvane-cli as a user runs it: the built program as a child process against the simulated
// reader on a pseudo-terminal, each test with its own XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/link_timing.h"
#include "serial/serial_port.h"
#include "support/child_program.h"
#include "support/reader_sim_process.h"

namespace orvane {
namespace {

using orvane::testing::ProgramResult;
using orvane::testing::ReaderSimProcess;
using orvane::testing::WaitUntil;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The path of the built program, supplied by the build through ORVANE_CLI_PATH.
const std::string kCli = ORVANE_CLI_PATH;
// The entry a simulator shows when started without --alias. Its "(COM7)" is what the number 7 and
// "COM7" match.
const std::string kAlias = "USB Serial Port (COM7)";

// 25 bytes of Windows-1252 without a NUL: letters outside ASCII, the euro sign, an escape
// sequence, two of the bytes the code page leaves undefined (0x9D maps to the C1 control OSC) and
// a backslash.
const std::string kLogHex =
    "C4 D6 DC E4 F6 FC DF 80 9F A9 B5 1B 5B 33 31 6D 9D 81 E9 E8 EA 5C 41 42 43";
// The same text as UTF-8.
const std::string kLogUtf8 =
    "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xC5\xB8\xC2\xA9\xC2\xB5"
    "\x1B[31m\xC2\x9D\xC2\x81\xC3\xA9\xC3\xA8\xC3\xAA\\ABC";
// And as `get` prints it: the controls escaped, the backslash doubled.
const std::string kLogShown =
    "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xC5\xB8\xC2\xA9\xC2\xB5"
    "\\x1b[31m\\x9d\\x81\xC3\xA9\xC3\xA8\xC3\xAA\\\\ABC";

// Option and value pairs for the simulator. The get test expects these values back, formatted; for
// example, firmware version 1.5 prints as "01.05", and --timed-interval appears as Timed Interval
// and as queryPeriod.
const std::vector<std::string> kReaderState = {
    "--firmware-version",    "1.5",  "--firmware-crc",   "0xBEEF", "--module-version", "2.7",
    "--radio-power",         "18",   "--timed-interval", "1500",   "--pulse-width",    "40",
    "--pulse-period",        "2000", "--buffer-period",  "5",      "--antipassback",   "on",
    "--antipassback-period", "120",  "--log-hex",        kLogHex};

// Recorded hex is compared in upper case. The cast to unsigned char keeps toupper defined for
// bytes above 0x7F.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Each test gets its own folder, record file, device root and data home (`home`), so nothing
// carries over between tests.
class CliTest : public ::testing::Test {
protected:
    CliTest() {
        char pattern[] = "/tmp/orvane-cli-test-XXXXXX";
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder, which is why
        // the pattern must be a writable array.
        folder = ::mkdtemp(pattern);
        recordPath = folder + "/record.jsonl";
        // The programs see a device tree of the test's own, empty: only the simulator's aliases.
        ::setenv("ORVANE_DEVICE_ROOT", folder.c_str(), 1);
    }
    ~CliTest() override {
        ::unsetenv("ORVANE_DEVICE_ROOT");
        // Removing the folder also removes the record file and every file WriteFile made.
        std::filesystem::remove_all(folder);
    }

    static ProgramResult Cli(const std::vector<std::string>& args) {
        // Uses a 20 second watchdog. EXPECT rather than ASSERT lets the caller still inspect the
        // result of a hung run.
        ProgramResult result = orvane::testing::RunProgram(kCli, args, 20s);
        EXPECT_FALSE(result.overran) << "orvane-cli hung";
        return result;
    }

    std::unique_ptr<ReaderSimProcess> StartReader(std::vector<std::string> args) {
        // Every simulator started this way records into the file that Recorded and RecordedOfType
        // read.
        args.insert(args.end(), {"--record", recordPath});
        return std::make_unique<ReaderSimProcess>(args);
    }

    // Every frame the simulator received, in order.
    std::vector<Json> Recorded() const {
        // The record is JSON Lines: one object per frame, with at least "type" and "hex". Blank
        // lines are skipped, and a malformed line makes Json::parse throw.
        std::vector<Json> frames;
        std::ifstream file(recordPath);
        for (std::string line; std::getline(file, line);) {
            if (!line.empty()) frames.push_back(Json::parse(line));
        }
        return frames;
    }

    // The hex of every frame of `type` the simulator received, upper case.
    std::vector<std::string> RecordedOfType(int type) const {
        std::vector<std::string> hex;
        for (const Json& frame : Recorded()) {
            // "type" is compared as a number, so kGetType selects the polls and kSetType the
            // writes.
            if (frame.at("type") == type) hex.push_back(Upper(frame.at("hex")));
        }
        return hex;
    }

    std::string WriteFile(const std::string& name, const std::string& content) const {
        const std::string path = folder + "/" + name;
        // Text mode, written exactly as given with no newline added. The returned path is what
        // --from takes.
        std::ofstream(path) << content;
        return path;
    }

    orvane::testing::ScopedDataHome home;
    std::string folder;
    std::string recordPath;
};

// Values of the record's "type" field. They match the first two bytes of the frames; the set
// frames below begin "10 02".
constexpr int kGetType = 0x1001;
constexpr int kSetType = 0x1002;

TEST_F(CliTest, PortsListsTheSimulatorsAliasAndEscapesHostileNames) {
    const auto reader = StartReader({});
    // This alias holds an escape sequence. ports must print it as the text "\x1b" and "\x07" so
    // that nothing raw reaches the user's terminal.
    const ReaderSimProcess hostile({"--alias", "Evil \x1b]0;owned\x07 (COM8)"});

    const ProgramResult text = Cli({"ports"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(kAlias + "\t"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Evil \\x1b]0;owned\\x07 (COM8)\t"), std::string::npos) << text.out;
    // Not a single raw escape byte may appear in the whole listing.
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);

    const ProgramResult json = Cli({"ports", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const Json list = Json::parse(json.out);
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [](const Json& e) { return e.at("name") == kAlias; });
    ASSERT_NE(entry, list.end()) << json.out;
    // The number comes from the "(COM7)" at the end of the alias.
    EXPECT_EQ(entry->at("number"), 7);
    EXPECT_EQ(entry->at("device"), reader->Device());
    // The text listing shows the same device.
    EXPECT_NE(text.out.find(kAlias + "\t" + reader->Device() + "\n"), std::string::npos);
}

TEST_F(CliTest, GetShowsExactlyTheReadersState) {
    const auto reader = StartReader(kReaderState);

    const ProgramResult text = Cli({"get"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    // The whole output is compared, so an extra or missing line fails. The log shows controls
    // escaped and the backslash doubled (kLogShown).
    EXPECT_EQ(text.out,
              "Firmware Version: 01.05\n"
              "Firmware CRC: 0xBEEF\n"
              "KT-330/340 Version: 02.07\n"
              "Radio Power: 18 dBm\n"
              "Timed Interval: 1500 msec\n"
              "Pulse Width: 40 usec\n"
              "Pulse Period: 2000 usec\n"
              "Buffer Period: 5 sec\n"
              "AntiPassback: on\n"
              "AntiPassback Period: 120 sec\n"
              "Log: " +
                  kLogShown + "\n");

    // The JSON form holds numbers as numbers, the antipassback switch as true, and logText as
    // plain UTF-8 without escaping.
    const ProgramResult json = Cli({"get", "--json", "--port", kAlias});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out), Json({{"firmwareVersion", "01.05"},
                                           {"firmwareCrc", "0xBEEF"},
                                           {"moduleVersion", "02.07"},
                                           {"radioPower", 18},
                                           {"queryPeriod", 1500},
                                           {"pulseWidth", 40},
                                           {"pulsePeriod", 2000},
                                           {"bufferPeriod", 5},
                                           {"antipassbackEnabled", true},
                                           {"antipassbackPeriod", 120},
                                           {"logText", kLogUtf8}}));
}

TEST_F(CliTest, SetSendsTheDialogsFrameForTheLimitsOfEveryRange) {
    struct Case {
        std::vector<std::string>
            values;  // radio power, timed interval, pulse width, period, buffer
        std::string frame;
    };
    // The first case holds the low end of every range and the second the high end. Each frame is
    // the 19 bytes the dialog sends for those values.
    const Case cases[] = {
        {{"2", "250", "20", "200", "0"},
         "10 02 00 0B 01 01 14 C0 02 01 00 FA 14 00 C8 00 01 00 3C"},
        {{"25", "60000", "200", "20000", "60"},
         "10 02 00 0B 01 01 C1 83 19 01 EA 60 C8 4E 20 3C 01 00 3C"},
    };
    // One reader serves both cases. Each run adds one set frame, so the last recorded frame
    // belongs to the current case.
    const auto reader = StartReader(kReaderState);
    for (const Case& c : cases) {
        // --accept-antipassback is given because a write sets antipassback on with 60 sec, not the
        // 120 in kReaderState.
        const ProgramResult result =
            Cli({"set", "--port", kAlias, "--accept-antipassback", "--radio-power", c.values[0],
                 "--timed-interval", c.values[1], "--pulse-width", c.values[2], "--pulse-period",
                 c.values[3], "--buffer-period", c.values[4]});
        // Exit 0 means the reader showed the written values afterwards.
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const auto sent = RecordedOfType(kSetType);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), c.frame);
    }
    // Exactly two writes in all, so no run wrote twice.
    EXPECT_EQ(RecordedOfType(kSetType).size(), 2u);
}

TEST_F(CliTest, ReaderThatKeepsItsValuesFailsVerificationNamingTheFields) {
    std::vector<std::string> args = kReaderState;
    // With --ignore-writes the simulator keeps its old values whatever is written, so verification
    // must fail.
    args.push_back("--ignore-writes");
    const auto reader = StartReader(args);
    // --timeout 1500 keeps the failing verification short.
    const ProgramResult result =
        Cli({"set", "--port", kAlias, "--accept-antipassback", "--radio-power", "20",
             "--pulse-width", "60", "--timeout", "1500"});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(RecordedOfType(kSetType).size(), 1u);  // written once, not repeated
    EXPECT_NE(result.err.find("does not show the written values"), std::string::npos) << result.err;
    // Only the two fields that differ are named; the three the reader already held are not.
    EXPECT_NE(result.err.find("Radio Power: reader 18 dBm, written 20 dBm"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Pulse Width: reader 40 usec, written 60 usec"), std::string::npos)
        << result.err;
    // Timed Interval was not given, so it must not be named.
    EXPECT_EQ(result.err.find("Timed Interval"), std::string::npos) << result.err;
}

TEST_F(CliTest, InvalidValuesExit2AndSendNothing) {
    // Valid JSON, but its value is below the 2 to 25 dBm range.
    const std::string outOfRangeFile = WriteFile("bad.json", R"({"radioPower": 1})");
    // Cut off after the colon, so it is not valid JSON.
    const std::string notJson = WriteFile("broken.json", "{\"radioPower\": ");
    // Nobody writes into it: opening it for reading would wait for ever.
    const std::string fifo = folder + "/profile.fifo";
    // The CLI must refuse the FIFO by its file type, without opening it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // A word where a number belongs gets the same range message as an out-of-range number. The
    // sixth case shows a bad option is caught even after a good one. The 70000 bytes exceed 64 KiB
    // (65536).
    const Case cases[] = {
        {{"--radio-power", "26"}, "Radio Power takes 2 to 25 dBm"},
        {{"--timed-interval", "249"}, "Timed Interval takes 250 to 60000 msec"},
        {{"--pulse-width", "forty"}, "Pulse Width takes 20 to 200 usec"},
        {{"--pulse-period", "20001"}, "Pulse Period takes 200 to 20000 usec"},
        {{"--buffer-period", "-1"}, "Buffer Period takes 0 to 60 sec"},
        {{"--buffer-period", "5", "--radio-power", "30"}, "Radio Power takes 2 to 25 dBm"},
        {{"--from", outOfRangeFile}, "radioPower 1 in"},
        {{"--from", notJson}, "not valid JSON"},
        {{"--from", folder + "/missing.json"}, "cannot read"},
        {{"--from", folder}, "is not a regular file (a folder)"},
        {{"--from", "/dev/zero"}, "\"/dev/zero\" is not a regular file (a device)"},
        {{"--from", fifo}, "\"" + fifo + "\" is not a regular file (a named pipe)"},
        {{"--from", WriteFile("huge.json", std::string(70000, ' ') + "{}")},
         "is larger than 64 KiB"},
        {{"--from", WriteFile("empty.json", "{}")}, "holds none of radioPower, queryPeriod"},
        // A mistyped key is refused as provision and check refuse it, not dropped.
        {{"--from", WriteFile("typo.json", R"({"radioPower": 20, "radio_power": 20})")},
         "unknown field \"radio_power\" in"},
        {{}, "nothing to set: give one or more of --radio-power, --timed-interval"},
    };
    const auto reader = StartReader(kReaderState);
    for (const Case& c : cases) {
        // Every case names the port, so each refusal comes from the values alone.
        std::vector<std::string> args = {"set", "--port", kAlias};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = Cli(args);
        // Every value error exits with 2.
        EXPECT_EQ(result.exitStatus, 2) << c.complaint;
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    }
    // Not even a poll was recorded: values are checked before the port is opened.
    EXPECT_TRUE(Recorded().empty()) << "a refused command reached the reader";

    // A value the reader reports outside its range is refused too, before anything is written.
    const auto odd = StartReader({"--alias", "USB Serial Port (COM9)", "--radio-power", "30"});
    // "9" matches the "(COM9)" alias of the second simulator, which reports radio power 30,
    // outside 2 to 25.
    const ProgramResult result = Cli({"set", "--port", "9", "--pulse-width", "40"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("the reader's Radio Power 30"), std::string::npos) << result.err;
    // A poll reached this reader, so the record works, and the refusal came after reading but
    // before any write.
    EXPECT_FALSE(RecordedOfType(kGetType).empty()) << "the record does not work";
    EXPECT_TRUE(RecordedOfType(kSetType).empty());
}

TEST_F(CliTest, BackupRestoresAChangedReader) {
    const auto reader = StartReader(kReaderState);
    const ProgramResult backup = Cli({"get", "--json"});
    ASSERT_EQ(backup.exitStatus, 0) << backup.err;
    // The JSON that get printed serves unchanged as the backup file.
    const std::string backupPath = WriteFile("backup.json", backup.out);

    // Every value changes, each to one end of its range.
    const ProgramResult change = Cli(
        {"set", "--port", kAlias, "--accept-antipassback", "--radio-power", "3", "--timed-interval",
         "250", "--pulse-width", "200", "--pulse-period", "200", "--buffer-period", "60"});
    ASSERT_EQ(change.exitStatus, 0) << change.err;
    const ProgramResult restore = Cli({"set", "--port", kAlias, "--from", backupPath});
    ASSERT_EQ(restore.exitStatus, 0) << restore.err;

    Json expected = Json::parse(backup.out);
    // The backup held 120, but a write always sets on with 60 sec, so 60 is expected after the
    // restore.
    expected["antipassbackPeriod"] = 60;  // always written as on with 60 s, never restored
    const ProgramResult after = Cli({"get", "--json"});
    ASSERT_EQ(after.exitStatus, 0) << after.err;
    EXPECT_EQ(Json::parse(after.out), expected);

    // An option on the command line wins over the file; a value neither gives is kept.
    const std::string partial = WriteFile("partial.json", R"({"pulseWidth": 50, "radioPower": 4})");
    // The file gives pulseWidth 50 and radioPower 4, and the command line's pulse width of 60 wins
    // over the file.
    ASSERT_EQ(Cli({"set", "--port", kAlias, "--from", partial, "--pulse-width", "60"}).exitStatus,
              0);
    const Json mixed = Json::parse(Cli({"get", "--json"}).out);
    EXPECT_EQ(mixed.at("pulseWidth"), 60);
    EXPECT_EQ(mixed.at("radioPower"), 4);
    // Neither the file nor the command line gave queryPeriod, so the restored 1500 stays.
    EXPECT_EQ(mixed.at("queryPeriod"), 1500);
}

TEST_F(CliTest, DefaultsSendsTheDialogsNineteenBytes) {
    const auto reader = StartReader(kReaderState);
    const ProgramResult result = Cli({"defaults", "--port", kAlias, "--accept-antipassback"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Exactly one write, with the same bytes as kSetDefaultsFrame.
    EXPECT_EQ(RecordedOfType(kSetType),
              std::vector<std::string>{"10 02 00 0B 01 01 58 81 19 01 03 E8 50 06 40 02 01 00 3C"});
    const Json after = Json::parse(Cli({"get", "--json"}).out);
    // The values the reader shows after the defaults frame.
    EXPECT_EQ(after.at("radioPower"), 25);
    EXPECT_EQ(after.at("pulsePeriod"), 1600);
}

TEST_F(CliTest, SilentReaderExits1AfterPollingAgain) {
    const auto reader = StartReader(kReaderState);
    // The simulator still receives and records frames but answers none.
    ASSERT_TRUE(reader->SetSilent(true));

    constexpr std::uint32_t kTimeout = 3000;  // ms
    const ProgramResult result = Cli({"get", "--timeout", std::to_string(kTimeout)});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("no answer from the reader"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
    // A poll at once and again every poll period: never more than fit in the time-out (a busy
    // machine can only make it fewer), and at least the second one.
    ASSERT_TRUE(WaitUntil([&] { return RecordedOfType(kGetType).size() >= 2; }));
    // The +1 is the poll at time zero. Later polls come one period apart, so at most timeout /
    // period of them fit.
    EXPECT_LE(RecordedOfType(kGetType).size(), kTimeout / kEffectivePollPeriod + 1);

    // `defaults` reads first: a reader that does not answer is not written to.
    const ProgramResult unread = Cli({"defaults", "--port", kAlias, "--timeout", "300"});
    EXPECT_EQ(unread.exitStatus, 1);
    EXPECT_NE(unread.err.find("no answer from the reader"), std::string::npos) << unread.err;
    EXPECT_TRUE(RecordedOfType(kSetType).empty());
}

// The adapter is pulled while a command waits for the reader: the command says so and fails
// instead of waiting out its time.
TEST_F(CliTest, DeviceGoingAwayEndsGetSetAndMonitorWith1) {
    const std::vector<std::vector<std::string>> commands = {
        {"get", "--port", kAlias, "--timeout", "60000"},
        {"set", "--port", kAlias, "--radio-power", "20", "--timeout", "60000"},
        {"monitor", "--port", kAlias},
    };
    for (const std::vector<std::string>& command : commands) {
        // A fresh reader for each command, because the previous one was unplugged.
        const auto reader = StartReader(kReaderState);
        ASSERT_TRUE(reader->SetSilent(true));
        // Frames recorded so far. A larger count later means this command's first frame arrived.
        const std::size_t heard = Recorded().size();
        // Started directly rather than through Cli, so the test can act while the command runs.
        orvane::testing::ChildProgram cli(kCli, command);
        // Its first frame arrived: the port is open and the command waits for an answer.
        ASSERT_TRUE(WaitUntil([&] { return Recorded().size() > heard; })) << command[0];
        ASSERT_TRUE(reader->Unplug());
        // A 20 s watchdog, far below the command's 60000 ms timeout.
        const ProgramResult result = cli.Wait(20s);
        EXPECT_FALSE(result.overran) << command[0];
        EXPECT_EQ(result.exitStatus, 1) << command[0] << ": " << result.err;
        EXPECT_NE(result.err.find("went away (unplugged?)"), std::string::npos)
            << command[0] << ": " << result.err;
    }
}

// Ctrl-C while a command waits for the reader: the documented status 130, and the port is let go
// (the next command opens it).
TEST_F(CliTest, InterruptedGetAndSetExit130AndReleaseThePort) {
    const auto reader = StartReader(kReaderState);
    // Silent, so get and set keep waiting until the interrupt arrives.
    ASSERT_TRUE(reader->SetSilent(true));
    const std::vector<std::vector<std::string>> commands = {
        {"get", "--port", kAlias, "--timeout", "60000"},
        {"set", "--port", kAlias, "--pulse-width", "60", "--timeout", "60000"},
    };
    for (const std::vector<std::string>& command : commands) {
        // Counted before the start, so the wait below sees this command's own first frame.
        const std::size_t heard = Recorded().size();
        orvane::testing::ChildProgram cli(kCli, command);
        ASSERT_TRUE(WaitUntil([&] { return Recorded().size() > heard; })) << command[0];
        cli.Signal(SIGINT);
        const ProgramResult result = cli.Wait(20s);
        EXPECT_FALSE(result.overran) << command[0];
        // 130 is 128 plus SIGINT's number, 2.
        EXPECT_EQ(result.exitStatus, 130) << command[0] << ": " << result.err;
    }
    // The reader answers again. A successful get then shows that both interrupted commands let go
    // of the port.
    ASSERT_TRUE(reader->SetSilent(false));
    EXPECT_EQ(Cli({"get", "--port", kAlias}).exitStatus, 0);
}

TEST_F(CliTest, HeldPortExits1WithItsReason) {
    const auto reader = StartReader(kReaderState);
    SerialPort holder;
    std::uint32_t error = 0;
    // The alias is ASCII, so widening each char gives the same name.
    ASSERT_TRUE(holder.Open(std::wstring(kAlias.begin(), kAlias.end()), error)) << error;

    const ProgramResult held = Cli({"get"});
    // While another opener holds the port, get exits 1 and names the cause.
    EXPECT_EQ(held.exitStatus, 1);
    EXPECT_NE(held.err.find("another program"), std::string::npos) << held.err;

    holder.Close();
    // The same command succeeds once the port is free.
    EXPECT_EQ(Cli({"get"}).exitStatus, 0);
}

TEST_F(CliTest, MissingPortsExit1AndListWhatThereIs) {
    // No entry contains "USB Serial Port", which get looks for when no --port is given.
    const auto reader = StartReader({"--alias", "Communications Port (COM3)"});
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    const Case cases[] = {
        {{"get"}, "no port contains \"USB Serial Port\""},
        {{"get", "--port", "9"}, "no port \"9\""},
        {{"monitor", "--port", "USB Serial Port (COM3)"}, "no port \"USB Serial Port (COM3)\""},
    };
    for (const Case& c : cases) {
        const ProgramResult result = Cli(c.args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
        // Each refusal also lists the ports that do exist, as name, tab, device.
        EXPECT_NE(result.err.find("Communications Port (COM3)\t" + reader->Device()),
                  std::string::npos)
            << result.err;
    }
    // One statement that names the device once.
    const std::string missing = folder + "/no-such-device";
    const ProgramResult gone = Cli({"get", "--port", missing});
    EXPECT_EQ(gone.exitStatus, 1);
    // The message starts with the program's prefix, then the path.
    EXPECT_EQ(gone.err.rfind("orvane-cli: " + missing + " is not present: ", 0), 0u) << gone.err;
    // The first and last occurrences coincide, so the path appears exactly once.
    EXPECT_EQ(gone.err.find(missing), gone.err.rfind(missing)) << gone.err;
}

TEST_F(CliTest, PortMayBeNamedByEntryNumberOrDevice) {
    const auto reader = StartReader(kReaderState);
    // The exact alias, the alias in lower case, its number and its device path all select the same
    // port.
    for (const std::string& port :
         {kAlias, std::string("usb serial port (com7)"), std::string("7"), reader->Device()}) {
        const ProgramResult result = Cli({"get", "--json", "--port", port});
        EXPECT_EQ(result.exitStatus, 0) << port << ": " << result.err;
    }
}

TEST_F(CliTest, MonitorPrintsFramesUntilItsCountOrAnInterrupt) {
    const auto reader = StartReader(kReaderState);
    // --count ends the monitor after two frames, and --json makes each frame one line of JSON.
    const ProgramResult counted = Cli({"monitor", "--count", "2", "--json"});
    ASSERT_EQ(counted.exitStatus, 0) << counted.err;
    std::vector<Json> frames;
    std::istringstream lines(counted.out);
    for (std::string line; std::getline(lines, line);) frames.push_back(Json::parse(line));
    ASSERT_EQ(frames.size(), 2u) << counted.out;
    for (const Json& frame : frames) {
        EXPECT_EQ(frame.at("name"), "CurrentConfigurationMessage");
        EXPECT_EQ(frame.at("type"), 0x1003);
        // The hex field is written in 0x form and begins with the answer's header bytes.
        EXPECT_EQ(frame.at("hex").get<std::string>().rfind("0x10 0x03 0x00 0x2B 0x01 0x01 ", 0),
                  0u);
        EXPECT_EQ(frame.at("fields").at("pulsePeriod"), 2000);
        EXPECT_EQ(frame.at("fields").at("logText"), kLogUtf8);
    }

    orvane::testing::ChildProgram watching(kCli, {"monitor"});
    // A long wait for the first line, because the monitor must open the port and poll before
    // anything prints.
    const auto first = watching.ReadLine(10s);
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->find("CurrentConfigurationMessage  0x10 0x03"), std::string::npos) << *first;
    // The line after the header holds the decoded fields.
    const auto decoded = watching.ReadLine(5s);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_NE(decoded->find("Pulse Period: 2000 usec"), std::string::npos) << *decoded;
    // The log's escape sequence must not reach the output raw.
    EXPECT_EQ(decoded->find('\x1b'), std::string::npos);
    watching.Signal(SIGINT);
    // SIGINT ends monitor with status 0, unlike get and set, which exit with 130.
    EXPECT_EQ(watching.Wait(10s).exitStatus, 0);
    // After the interrupted monitor, the port is free for the next command.
    EXPECT_EQ(Cli({"get"}).exitStatus, 0);
}

// Every refusal of the command line is one line in the program's own words that names what is
// wrong, then the hint; help and version are no errors.
TEST_F(CliTest, UsageErrorsAreOneLineThatNamesTheOptionAndExit2) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string shown;  // part of standard output (help) or of the error line
    };
    // Every case exits 2 except version and help, whose text goes to standard output with status
    // 0.
    const Case cases[] = {
        {{},
         2,
         "no command given; the commands are ports, get, set, defaults, monitor, provision, "
         "check."},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"get", "--bogus"}, 2, "unknown option \"--bogus\"."},
        {{"get", "surplus"}, 2, "unexpected argument \"surplus\"."},
        {{"get", "--timeout", "soon"},
         2,
         "--timeout \"soon\" is not a whole number; --timeout takes 1 to 3600000 ms."},
        {{"get", "--timeout", "0"}, 2, "--timeout \"0\" is out of range"},
        {{"monitor", "--count", "0"},
         2,
         "--count \"0\" is out of range; --count takes 1 to 1000000000 frames."},
        {{"monitor", "--count", "99999999999999999999"}, 2, "--count \"99999999999999999999\" is"},
        {{"get", "--port"}, 2, "--port needs a value."},
        {{"set", "--radio-power"}, 2, "--radio-power needs a value."},
        {{"get", "--port", "7", "--port", "8"}, 2, "--port is given more than once; give it once."},
        {{"set", "--no-verify=maybe"}, 2, "--no-verify takes no value."},
        {{"--version"}, 0, "orvane-cli 1.0.0.1"},
        {{"--help"}, 0, "defaults"},
        {{"set", "--help"}, 0, "60 sec"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = Cli(c.args);
        // Names the case in failure messages, using its last argument, or "(nothing)" when there
        // is none.
        const std::string label = c.args.empty() ? "(nothing)" : c.args.back();
        EXPECT_EQ(result.exitStatus, c.status) << label << ": " << result.err;
        if (c.status == 0) {
            EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
            continue;
        }
        // The hint names the command only when the first argument is a known command. {"get",
        // "--bogus"} expects "Try 'orvane-cli get --help' for the options.\n", while {} or
        // {"frobnicate"} expect "Try 'orvane-cli --help' ...".
        const std::string command =
            c.args.empty() || c.args[0].front() == '-' || c.args[0] == "frobnicate"
                ? ""
                : " " + c.args[0];
        // 12 is the length of "orvane-cli: ". Rebuilding err from its first line plus the hint
        // equals err only when exactly one line comes before the hint.
        EXPECT_EQ(result.err, "orvane-cli: " + result.err.substr(12, result.err.find('\n') - 12) +
                                  "\nTry 'orvane-cli" + command + " --help' for the options.\n")
            << "one line and the hint: " << result.err;
        // Checks the prefix the substr above assumes.
        EXPECT_EQ(result.err.rfind("orvane-cli: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.shown), std::string::npos) << label << ": " << result.err;
        // An error prints nothing on standard output.
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CliTest, AWriteThatChangesAntipassbackNeedsToBeAcceptedAndIsToldAfterwards) {
    // Antipassback is off with 0 sec, which any write changes.
    const auto reader =
        StartReader({"--antipassback", "off", "--antipassback-period", "0", "--radio-power", "18"});
    const std::string refusal =
        "orvane-cli: the reader has antipassback off with 0 sec; a write turns it on with 60 sec. "
        "Give --accept-antipassback to allow that.\n";
    // set and defaults are refused in the same words, before anything is written.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"set", "--radio-power", "20"},
          std::vector<std::string>{"defaults"}}) {
        const ProgramResult refused = Cli(command);
        EXPECT_EQ(refused.exitStatus, 1) << command[0];
        EXPECT_EQ(refused.err, refusal) << command[0];
        EXPECT_EQ(refused.out, "") << command[0];
    }
    // Neither refused command wrote.
    EXPECT_TRUE(RecordedOfType(kSetType).empty());

    const ProgramResult accepted = Cli({"set", "--radio-power", "20", "--accept-antipassback"});
    ASSERT_EQ(accepted.exitStatus, 0) << accepted.err;
    // Success leaves standard error empty. The antipassback change is reported on standard output,
    // after the verification line.
    EXPECT_EQ(accepted.err, "");
    const std::string verified = "Verified: the reader shows the written values.\n";
    EXPECT_NE(
        accepted.out.find(verified + "Antipassback turned on with 60 sec (was off with 0 sec).\n"),
        std::string::npos)
        << accepted.out;
    // The reader now holds on and 60 sec: no option needed, nothing more to say.
    const ProgramResult again = Cli({"set", "--radio-power", "21"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    // The output ends with the verification line, with nothing after it.
    EXPECT_EQ(again.out.substr(again.out.size() - verified.size()), verified);
    // One write for the accepted set and one for this set.
    EXPECT_EQ(RecordedOfType(kSetType).size(), 2u);
}

// A write sets antipassback on with 60 sec, and is verified only when the reader shows that too.
TEST_F(CliTest, AReaderThatKeepsAntipassbackOffIsNotVerified) {
    const auto reader = StartReader({"--antipassback", "off", "--antipassback-period", "0",
                                     "--radio-power", "25", "--ignore-writes"});
    const ProgramResult result =
        Cli({"set", "--radio-power", "25", "--accept-antipassback", "--timeout", "1500"});
    EXPECT_EQ(result.exitStatus, 1) << result.out;
    EXPECT_EQ(result.out.find("Verified"), std::string::npos) << result.out;
    // The reader still shows off with 0 sec, and that difference alone fails verification.
    EXPECT_NE(result.err.find("AntiPassback: reader off with 0 sec, written on with 60 sec"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(RecordedOfType(kSetType).size(), 1u);
}

// Answers that answer no poll of this program: left in the port before it opened, or sent
// unasked after the answer to its first poll. They hold radio power 20; the reader has 10 and
// keeps it whatever is written.
TEST_F(CliTest, OnlyAnswersToThisProgramsPollsAreTheReaders) {
    // Stale answers wait in the port before it opens; extra answers follow the answer to the first
    // poll.
    const std::vector<std::string> oldAnswers[] = {
        {"--stale-answers", "3"},
        {"--extra-answers", "2"},
    };
    for (const std::vector<std::string>& answers : oldAnswers) {
        std::vector<std::string> args = {"--radio-power", "10", "--ignore-writes", "--old-value",
                                         "radio-power=20"};
        args.insert(args.end(), answers.begin(), answers.end());
        {
            // The block ends the first simulator before the second starts, so the set meets a
            // fresh simulator with the same old answers.
            const auto reader = StartReader(args);
            const ProgramResult read = Cli({"get", "--json"});
            ASSERT_EQ(read.exitStatus, 0) << answers[0] << read.err;
            // get shows the reader's 10, not the 20 from the old answers.
            EXPECT_EQ(Json::parse(read.out).at("radioPower"), 10) << answers[0];
        }
        const auto reader = StartReader(args);
        const ProgramResult written = Cli({"set", "--radio-power", "20", "--timeout", "1500"});
        // The old answers show 20, the written value; accepting them would verify a write the
        // reader ignored.
        EXPECT_EQ(written.exitStatus, 1) << answers[0] << written.out;
        EXPECT_EQ(written.out.find("Verified"), std::string::npos) << answers[0] << written.out;
        EXPECT_NE(written.err.find("Radio Power: reader 10 dBm, written 20 dBm"), std::string::npos)
            << answers[0] << written.err;
    }
}

TEST_F(CliTest, AnIncompleteFirstAnswerIsRefusedAndNothingIsWritten) {
    // The simulator's answer carries only 12 bytes.
    const auto reader = StartReader({"--short-answer", "12"});
    // 43 bytes is the configuration answer's payload (see kAnswerFrameSize).
    const std::string incomplete = "the reader's answer was incomplete (12 of 43 bytes).";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"get"}, std::vector<std::string>{"set", "--radio-power", "20"},
          std::vector<std::string>{"defaults", "--accept-antipassback"}}) {
        const ProgramResult result = Cli(command);
        EXPECT_EQ(result.exitStatus, 1) << command[0];
        EXPECT_NE(result.err.find(incomplete), std::string::npos) << command[0] << result.err;
        EXPECT_EQ(result.out, "") << command[0];
    }
    // The commands did poll, and refusing the short answer kept them from writing.
    EXPECT_FALSE(RecordedOfType(kGetType).empty());
    EXPECT_TRUE(RecordedOfType(kSetType).empty());
}

TEST_F(CliTest, PortsThatCannotBeTheReaderSayWhy) {
    struct Case {
        std::string port;
        std::string complaint;
    };
    // A regular file, a folder, a character device that is not serial, and a path that does not
    // exist.
    const Case cases[] = {
        {"/etc/passwd", "/etc/passwd is not a serial device: it is a regular file."},
        {"/tmp", "/tmp is not a serial device: it is a folder."},
        {"/dev/null", "/dev/null is not a serial device."},
        {"/dev/ttyUSB9",
         "/dev/ttyUSB9 is not present: there is no such device, or it was "
         "unplugged.\nCheck the path"},
    };
    for (const Case& c : cases) {
        // The short timeout bounds any case that gets as far as waiting.
        const ProgramResult result = Cli({"get", "--port", c.port, "--timeout", "500"});
        EXPECT_EQ(result.exitStatus, 1) << c.port;
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
        // The messages speak of the path, not of port numbers or system calls.
        EXPECT_EQ(result.err.find("port number"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("ioctl"), std::string::npos) << result.err;
    }
    // The entries end with "(COM7)": that, too, names the port.
    const auto reader = StartReader(kReaderState);
    // The alias's "(COM7)" suffix matches in either case, and so does the bare number.
    for (const std::string port : {"COM7", "com7", "7"}) {
        const ProgramResult result = Cli({"get", "--port", port});
        EXPECT_EQ(result.exitStatus, 0) << port << ": " << result.err;
    }
}

TEST_F(CliTest, PortsSaysWhichAliasItLeftOutAndWhy) {
    // The alias folder of the test's own data home.
    std::filesystem::create_directories(home.AliasFolder());
    const std::string regular = WriteFile("not-a-device", "x");
    // An alias that links to a regular file instead of a character device.
    std::filesystem::create_symlink(regular, home.AliasFolder() + "/Bridge (COM12)");
    const ProgramResult result = Cli({"ports"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(
        result.err.find("orvane-cli: the alias \"Bridge (COM12)\" is not listed: its target " +
                        regular + " is not a character device.\n"),
        std::string::npos)
        << result.err;
    // The alias is left out of standard output; the warning goes to standard error, and ports
    // still exits 0.
    EXPECT_EQ(result.out.find("Bridge"), std::string::npos) << result.out;
}

TEST_F(CliTest, PortsListsTheNetworkPortsAfterTheLocalOnesAndNoneIsTheDefault) {
    std::filesystem::create_directories(home.Path() + "/orvane-setup");
    const std::string file = home.Path() + "/orvane-setup/network-ports";
    // Two entries and one line without "=", which must be skipped with a warning that names its
    // line number.
    std::ofstream(file) << "A \x1b]0;owned\x07 door = socket://127.0.0.1:1\n"
                           "USB Serial Port 7 = rfc2217://[::1]:4001\n"
                           "No URL here\n";
    // Each network entry shows its name followed by its URL in parentheses, with controls escaped,
    // then a tab and the URL.
    const std::string network =
        "A \\x1b]0;owned\\x07 door (socket://127.0.0.1:1)\tsocket://127.0.0.1:1\n"
        "USB Serial Port 7 (rfc2217://[::1]:4001)\trfc2217://[::1]:4001\n";

    // Only network ports: none is the default, and no "7" makes one port 7.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"get"}, std::vector<std::string>{"get", "--port", "7"}}) {
        // With no local port, neither the default search nor "7" picks a network entry, even
        // though one name ends with " 7".
        const ProgramResult refused = Cli(command);
        EXPECT_EQ(refused.exitStatus, 1) << refused.err;
        EXPECT_NE(refused.err.find("Choose one with --port."), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(network), std::string::npos) << refused.err;
    }

    const auto reader = StartReader({});
    const ProgramResult text = Cli({"ports"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    // Local ports come first, then network ports in file order; the line without "=" is missing.
    EXPECT_EQ(text.out, kAlias + "\t" + reader->Device() + "\n" + network);
    EXPECT_NE(text.err.find("orvane-cli: line 3 of " + file +
                            " is not listed: no \"=\" between a name and a URL.\n"),
              std::string::npos)
        << text.err;

    const ProgramResult json = Cli({"ports", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const Json list = Json::parse(json.out);
    // One local entry and two network entries; network entries carry only name and url.
    ASSERT_EQ(list.size(), 3u) << json.out;
    EXPECT_EQ(list[2], (Json{{"name", "USB Serial Port 7 (rfc2217://[::1]:4001)"},
                             {"url", "rfc2217://[::1]:4001"}}));
}

// `orvane-cli monitor | head -1`: the reader of the output goes, the program ends as any writer
// into a closed pipe does, without a word.
TEST_F(CliTest, MonitorIntoAClosedPipeEndsQuietly) {
    const auto reader = StartReader(kReaderState);
    orvane::testing::ChildProgram watching(kCli, {"monitor"});
    // One line shows that the monitor runs with the port open.
    ASSERT_TRUE(watching.ReadLine(10s).has_value());
    watching.CloseOutput();
    const ProgramResult result = watching.Wait(20s);
    EXPECT_FALSE(result.overran);
    // SIGPIPE's default action ends the program at its next write; 128 + SIGPIPE is how
    // ProgramResult reports that.
    EXPECT_EQ(result.exitStatus, 128 + SIGPIPE) << result.err;
    // Not a word about the broken pipe.
    EXPECT_EQ(result.err, "");
    // The port was let go cleanly: another program opens it at once.
    EXPECT_EQ(Cli({"get"}).exitStatus, 0);
}

}  // namespace
}  // namespace orvane
