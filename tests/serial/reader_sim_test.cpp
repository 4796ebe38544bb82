// The simulated reader, driven through a real SerialPort on its pseudo-terminal.

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <span>
#include <thread>

#include "protocol/configuration.h"
#include "protocol/frame_parser.h"
#include "serial/serial_port.h"
#include "serial_test_helpers.h"
#include "support/child_program.h"
#include "support/parameter_values.h"
#include "support/reader_sim_process.h"
#include "support/ring_bytes.h"
#include "support/wait.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using testing::ValuesOf;

using testing::kAnswerFrameSize;
using testing::kPollFrame;
using testing::ReaderSimProcess;
using testing::ScopedDataHome;
using testing::TakeBytes;
using testing::WaitUntil;

// Runs the simulator to its end with `args`; its exit code and both outputs. A simulator that
// starts instead of refusing would run for ever: the watchdog ends it.
std::pair<int, std::string> RunToEnd(const std::vector<std::string>& args) {
    // An overrun is reported as -1. Output and error output are joined, so a search finds a
    // message in either stream.
    const testing::ProgramResult result =
        testing::RunProgram(testing::ReaderSimPath(), args, testing::kGenerousDeadline);
    // The output comes before the error output in the joined string; callers only search it, so
    // the order does not matter to them.
    return {result.overran ? -1 : result.exitStatus, result.out + result.err};
}

// The port is destroyed before the simulator process, and the data home outlasts both.
class ReaderSim : public ::testing::Test {
protected:
    // emplace ends any simulator already held and starts a new one with `args`. The port then
    // opens the simulator's device by path, and on failure the system error lands in lastError.
    void Start(std::vector<std::string> args) {
        reader.emplace(std::move(args));
        ASSERT_TRUE(port.OpenDevice(reader->Device(), lastError));
    }
    void Send(std::span<const std::uint8_t> frame) {
        ASSERT_TRUE(port.Write(frame.data(), static_cast<std::uint32_t>(frame.size())));
    }
    // The bytes that come back for one poll: everything up to the end of the answer's frame.
    std::vector<std::uint8_t> PollRaw(std::size_t expected) {
        Send(kPollFrame);
        return TakeBytes(port.Ring(), expected);
    }
    // Bytes are fed one at a time until the parser completes a message. std::get throws if that
    // message is not a current-configuration answer. If the bytes never complete a frame, the
    // result is nullopt.
    std::optional<CurrentConfiguration> Poll() {
        FrameParser parser;
        for (const std::uint8_t byte : PollRaw(kAnswerFrameSize)) {
            if (auto message = parser.Feed(byte)) {
                return ReadCurrentConfiguration(std::get<CurrentConfigurationMessage>(*message));
            }
        }
        return std::nullopt;
    }
    // Waits for at least `count` output lines, then parses every line so far as JSON. Callers
    // check the size, since more lines than asked for could have arrived.
    std::vector<nlohmann::json> Record(std::size_t count) {
        EXPECT_TRUE(reader->WaitForOutputLines(count));
        std::vector<nlohmann::json> lines;
        for (const std::string& line : reader->OutputLines()) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

    ScopedDataHome home;
    std::optional<ReaderSimProcess> reader;
    SerialPort port;
    std::uint32_t lastError = 0;
};

TEST_F(ReaderSim, AnswersFromItsStateAndAppliesWrittenParameters) {
    Start({"--record",
           "-",
           "--firmware-version",
           "1.5",
           "--firmware-crc",
           "0xBEEF",
           "--module-version",
           "2.7",
           "--radio-power",
           "7",
           "--timed-interval",
           "500",
           "--pulse-width",
           "40",
           "--pulse-period",
           "2000",
           "--buffer-period",
           "9",
           "--antipassback",
           "off",
           "--antipassback-period",
           "120",
           "--log-text",
           "Caf\xC3\xA9 door"});
    // The first poll's answer must reflect every option passed to Start, including the UTF-8 log
    // text decoded back to "Café".
    const std::optional<CurrentConfiguration> before = Poll();
    ASSERT_TRUE(before);
    EXPECT_EQ(FormatVersion(before->firmwareVersionMajor, before->firmwareVersionMinor), L"01.05");
    EXPECT_EQ(before->firmwareCrc, 0xBEEF);
    EXPECT_EQ(FormatVersion(before->moduleVersionMajor, before->moduleVersionMinor), L"02.07");
    // Radio power, timed interval, pulse width, pulse period, buffer and antipassback period.
    EXPECT_EQ(before->parameters, ValuesOf({{Parameter::RadioPower, 7},
                                            {Parameter::QueryPeriod, 500},
                                            {Parameter::PulseWidth, 40},
                                            {Parameter::PulsePeriod, 2000},
                                            {Parameter::BufferPeriod, 9},
                                            {Parameter::AntipassbackPeriod, 120}}));
    EXPECT_FALSE(before->AntipassbackOn());
    EXPECT_EQ(before->LogText(), L"Caf\u00E9 door");

    // Writing the default parameters replaces the six values and turns antipassback on. Firmware
    // CRC and log text are not part of that frame and must keep their values.
    Send(FrameBytes(BuildSetConfiguration(kDefaultParameters)));
    const std::optional<CurrentConfiguration> after = Poll();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->parameters, ValuesOf({{Parameter::RadioPower, 25},
                                           {Parameter::QueryPeriod, 1000},
                                           {Parameter::PulseWidth, 80},
                                           {Parameter::PulsePeriod, 1600},
                                           {Parameter::BufferPeriod, 2},
                                           {Parameter::AntipassbackPeriod, 60}}));
    EXPECT_TRUE(after->AntipassbackOn());
    EXPECT_EQ(after->firmwareCrc, 0xBEEF) << "what the reader does not take stays";
    EXPECT_EQ(after->LogText(), L"Caf\u00E9 door");

    // Three recorded frames: the first poll, the set-configuration frame and the second poll. Only
    // the middle one is checked byte for byte. The times of the first and last are non-decreasing.
    const std::vector<nlohmann::json> record = Record(3);
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[1]["hex"], "10 02 00 0B 01 01 58 81 19 01 03 E8 50 06 40 02 01 00 3C");
    EXPECT_EQ(record[1]["type"], 0x1002);
    EXPECT_EQ(record[1]["crc"], "good");
    EXPECT_LE(record[0]["time"].get<std::uint64_t>(), record[2]["time"].get<std::uint64_t>());
}

TEST_F(ReaderSim, RecordsFramesWithABadCrcAndIgnoresThem) {
    Start({"--record", "-", "--radio-power", "7"});
    SetConfigurationMessage damaged = BuildSetConfiguration(kDefaultParameters);
    // Flipping the lowest bit of the stored CRC is enough to make the frame fail its check.
    damaged.header.crcLow ^= 0x01;
    Send(FrameBytes(damaged));
    const std::vector<std::uint8_t> noise = {0x33, 0x10, 0x07};  // a rejected type is no frame
    Send(noise);
    const std::optional<CurrentConfiguration> answer = Poll();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->parameters[Parameter::RadioPower], 7)
        << "a frame with a bad CRC changes nothing";

    // Two lines: the damaged frame, recorded with crc "bad", then the poll. The three noise bytes
    // form no frame and leave no record.
    const std::vector<nlohmann::json> record = Record(2);
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0]["crc"], "bad");
    EXPECT_EQ(record[0]["type"], 0x1002);
    EXPECT_EQ(record[1]["crc"], "good");
    EXPECT_EQ(record[1]["hex"], "10 01 00 00 01 01 00 00");
}

TEST_F(ReaderSim, LogHexGivesRawBytes) {
    // Raw bytes go into the log text. Read as Windows-1252, 0x80 is the euro sign and 0xFF is ÿ,
    // and the 00 ends the text, so 0x42 never shows.
    Start({"--log-hex", "41 80 ff 00 42"});
    const std::optional<CurrentConfiguration> answer = Poll();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->logText[0], 0x41);
    EXPECT_EQ(answer->logText[1], 0x80);
    EXPECT_EQ(answer->logText[2], 0xFF);
    EXPECT_EQ(answer->LogText(), L"A\u20AC\u00FF") << "up to the NUL, as Windows-1252";
}

TEST_F(ReaderSim, PutsTheChosenBytesBeforeItsAnswers) {
    const struct {
        std::vector<std::string> args;
        // The frame itself starts 0x10 0x03, which the loop below checks right after these bytes.
        std::size_t before;            // bytes ahead of the frame
        std::uint8_t lastBeforeFrame;  // 0 = any value but 0x10
    } cases[] = {
        {{"--garbage", "5"}, 5, 0},
        {{"--stray-start"}, 1, 0x10},
        {{"--burst", "100"}, 100, 0xFF},
        {{"--garbage", "3", "--stray-start"}, 4, 0x10},
    };
    // Every byte ahead of the frame except the last must differ from 0x10, so nothing can be
    // mistaken for a frame start. With --garbage 3 and --stray-start, that makes 3 + 1 = 4 bytes,
    // the last being the lone 0x10.
    for (const auto& c : cases) {
        // The previous simulator ends before a new one starts, and the port is closed at the end
        // of each case so Start can open the next device.
        reader.reset();
        Start(c.args);
        const std::vector<std::uint8_t> stream = PollRaw(c.before + kAnswerFrameSize);
        ASSERT_EQ(stream.size(), c.before + kAnswerFrameSize) << c.args[0];
        EXPECT_EQ(stream[c.before], 0x10) << c.args[0];
        EXPECT_EQ(stream[c.before + 1], 0x03) << c.args[0];
        for (std::size_t i = 0; i + 1 < c.before; ++i) {
            EXPECT_NE(stream[i], 0x10) << c.args[0] << " byte " << i;
        }
        if (c.lastBeforeFrame != 0) {
            EXPECT_EQ(stream[c.before - 1], c.lastBeforeFrame) << c.args[0];
        } else {
            EXPECT_NE(stream[c.before - 1], 0x10) << c.args[0];
        }
        port.Close();
    }
}

TEST_F(ReaderSim, SpoilsTheCrcOfEveryNthAnswer) {
    Start({"--bad-crc-every", "2"});
    // The CRC16 over the 43 bytes from offset 8 must equal bytes 6 and 7 read high byte first. A
    // short frame counts as bad.
    const auto crcGood = [](const std::vector<std::uint8_t>& frame) {
        return frame.size() == kAnswerFrameSize &&
               Crc16(frame.data() + 8, 43) == static_cast<std::uint16_t>(frame[6] << 8 | frame[7]);
    };
    // With every 2nd answer spoiled, answers alternate good, bad, good, bad.
    EXPECT_TRUE(crcGood(PollRaw(kAnswerFrameSize)));
    EXPECT_FALSE(crcGood(PollRaw(kAnswerFrameSize)));
    EXPECT_TRUE(crcGood(PollRaw(kAnswerFrameSize)));
    EXPECT_FALSE(crcGood(PollRaw(kAnswerFrameSize)));
}

TEST_F(ReaderSim, SplitsAnswersIntoPieces) {
    Start({"--split", "40", "--split-delay", "1500"});
    Send(kPollFrame);
    // After waiting for at least 40 bytes, exactly 40 means the rest of the frame has not yet
    // come.
    ASSERT_TRUE(WaitUntil([&] { return port.Ring().Count() >= 40; }));
    EXPECT_EQ(port.Ring().Count(), 40u) << "the rest follows after the delay";
    ASSERT_TRUE(WaitUntil([&] { return port.Ring().Count() == kAnswerFrameSize; }));
}

TEST_F(ReaderSim, FallsSilentAndAnswersAgain) {
    Start({"--record", "-"});
    // While silent, the poll is still recorded as one output line but not answered.
    ASSERT_TRUE(reader->SetSilent(true));
    Send(kPollFrame);
    ASSERT_TRUE(reader->WaitForOutputLines(1)) << "the poll arrived";
    // An answer to that poll would be reported before the simulator says it answers again.
    ASSERT_TRUE(reader->SetSilent(false));
    // Both the simulator's own answer count and the empty ring show the silent poll stayed
    // unanswered; the next poll is answered again.
    EXPECT_EQ(reader->Answers(), 0u);
    EXPECT_EQ(port.Ring().Count(), 0u);
    EXPECT_TRUE(Poll());
    EXPECT_EQ(reader->Answers(), 1u);
}

TEST_F(ReaderSim, TimedSilenceAndUnplugEndByThemselves) {
    // Silence starts at once and ends by itself; later the device is unplugged and then replugged
    // without any command from the test.
    Start({"--record", "-", "--silent-after", "0", "--silent-for", "1", "--unplug-after", "1.5",
           "--replug-after", "0.5"});
    Send(kPollFrame);
    ASSERT_TRUE(reader->WaitForOutputLines(1)) << "the poll arrived";
    ASSERT_TRUE(reader->WaitForEvent("answering", 1)) << "the silence ends by itself";
    EXPECT_EQ(reader->Events("silent"), 1u) << "silent from the start";
    EXPECT_EQ(reader->Answers(), 0u) << "the poll that came while silent was not answered";
    EXPECT_EQ(port.Ring().Count(), 0u);
    EXPECT_TRUE(Poll());

    ASSERT_TRUE(reader->WaitForEvent("unplugged", 1));
    // The port itself notices that its device has gone.
    ASSERT_TRUE(WaitUntil([&] { return port.DeviceGone(); }));
    ASSERT_TRUE(reader->WaitForEvent("replugged", 1));
    // Two registrations: the alias made at start and the one made again on replug.
    EXPECT_EQ(reader->Registrations(), 2u);
    EXPECT_TRUE(std::filesystem::is_symlink(reader->AliasPath()));
    // The port is reopened by its display text rather than a device path, and the next poll is
    // answered.
    ASSERT_TRUE(port.Open(L"USB Serial Port (COM7)", lastError));
    EXPECT_TRUE(Poll());
}

TEST_F(ReaderSim, AcknowledgesUnplugAndReplugOnceDone) {
    Start({});
    ASSERT_TRUE(reader->Unplug());
    // Acknowledged means done: the alias is gone already.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(reader->AliasPath())));
    ASSERT_TRUE(WaitUntil([&] { return port.DeviceGone(); }));
    ASSERT_TRUE(reader->Replug());
    EXPECT_TRUE(std::filesystem::is_symlink(reader->AliasPath()));
    EXPECT_EQ(reader->Registrations(), 2u);
    ASSERT_TRUE(port.Open(L"USB Serial Port (COM7)", lastError));
    EXPECT_TRUE(Poll());
    EXPECT_EQ(reader->Events("unplugged"), 1u);
    EXPECT_EQ(reader->Events("replugged"), 1u);
}

TEST(ReaderSimLife, EndsOnSigintOrSigtermAndRemovesItsAlias) {
    // Each signal gets a fresh data home and simulator, so the second run does not see the first
    // run's alias.
    for (const int signal : {SIGTERM, SIGINT}) {
        ScopedDataHome home;
        ReaderSimProcess reader({"--alias", "Bench reader (COM9)"});
        const std::string alias = reader.AliasPath();
        EXPECT_EQ(alias, home.AliasFolder() + "/Bench reader (COM9)");
        ASSERT_TRUE(std::filesystem::is_symlink(alias));
        EXPECT_EQ(std::filesystem::read_symlink(alias), reader.Device());
        reader.Signal(signal);
        // After either signal the simulator exits with 0 and removes both its alias link and the
        // lock file beside it.
        EXPECT_EQ(reader.Stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(alias)));
        EXPECT_FALSE(std::filesystem::exists(alias + ".lock"));
    }
}

TEST(ReaderSimLife, SecondSimulatorCannotTakeAnAliasInUse) {
    ScopedDataHome home;
    ReaderSimProcess first({});
    // The second simulator would take the same alias as the first, and its construction throws.
    // The first keeps its alias.
    EXPECT_THROW(ReaderSimProcess second({}), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_symlink(first.AliasPath())) << "the holder's alias stays";
    // Run directly with the same alias folder, the simulator must refuse and say why.
    const auto [code, output] = RunToEnd({"--alias-folder", home.AliasFolder()});
    EXPECT_NE(code, 0);
    EXPECT_NE(output.find("another process holds the alias"), std::string::npos) << output;
}

TEST(ReaderSimLife, HelpExplainsEveryOptionAndBadValuesAreRefused) {
    const auto [code, help] = RunToEnd({"--help"});
    EXPECT_EQ(code, 0);
    // The help must mention every option, the signals it handles and the lines it prints.
    for (const char* option : {"--alias",
                               "--alias-folder",
                               "--record",
                               "--firmware-version",
                               "--firmware-crc",
                               "--module-version",
                               "--radio-power",
                               "--timed-interval",
                               "--pulse-width",
                               "--pulse-period",
                               "--buffer-period",
                               "--antipassback",
                               "--antipassback-period",
                               "--log-text",
                               "--log-hex",
                               "--silent-after",
                               "--silent-for",
                               "--unplug-after",
                               "--replug-after",
                               "--garbage",
                               "--stray-start",
                               "--burst",
                               "--bad-crc-every",
                               "--split",
                               "--split-delay",
                               "--line-rate",
                               "SIGUSR1",
                               "SIGUSR2",
                               "SIGTERM",
                               "device: /dev/pts/N",
                               "\"unplugged\"",
                               "\"answered: N\""}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    ScopedDataHome home;
    // Malformed or unacceptable values for options, including alias names that would leave the
    // alias folder.
    const std::vector<std::vector<std::string>> refused = {
        {"--radio-power", "256"},
        {"--timed-interval", "-1"},
        {"--firmware-version", "1"},
        {"--antipassback", "maybe"},
        {"--log-hex", "4G"},
        {"--log-text", "twenty-six characters long"},
        {"--log-text", "\xE2\x98\x83"},  // a snowman has no Windows-1252 byte
        {"--alias", "sub/name"},
        {"--alias", ".."},
    };
    for (const std::vector<std::string>& args : refused) {
        EXPECT_NE(RunToEnd(args).first, 0) << args[0] << " " << args[1];
    }
    // The refused "sub/name" alias must not have created a folder on its way.
    EXPECT_FALSE(std::filesystem::exists(home.AliasFolder() + "/sub"));
}

}  // namespace
}  // namespace orvane
