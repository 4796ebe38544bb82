// orvane-cli provision and check as a user runs them: the built program as a child process
// against several simulated readers at once, each test with its own XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/configuration.h"
#include "support/child_program.h"
#include "support/reader_sim_process.h"
#include "support/terminal_screen.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using orvane::testing::ChildProgram;
using orvane::testing::ProgramResult;
using orvane::testing::ReaderSimProcess;
using orvane::testing::WaitUntil;
using Json = nlohmann::json;
using Row = std::map<std::string, std::string>;
using namespace std::chrono_literals;

// The path comes from the ORVANE_CLI_PATH macro, which the build must define; each test runs this
// built program as a separate process rather than calling its code.
const std::string kCli = ORVANE_CLI_PATH;
// Received keeps only recorded frames whose "type" field equals this value. Every count or
// comparison of what a reader was written therefore ignores frames of any other type in the
// recording.
constexpr int kSetType = 0x1002;

// For example, Alias(11) gives "USB Serial Port (COM11)". The simulator publishes this name with
// --alias, the tests pass it to --port, and RecordRows and the JSON use it as the key. All three
// must agree for a lookup to find its row.
std::string Alias(int number) { return "USB Serial Port (COM" + std::to_string(number) + ")"; }

// A reader whose received frames the test can read (`--record -`).
std::unique_ptr<ReaderSimProcess> StartReader(int number, std::vector<std::string> args = {}) {
    // The caller's own simulator options come first and these are appended after them. `--record
    // -` makes the reader print each frame it receives on its standard output, where OutputLines
    // and Received find it.
    args.insert(args.end(), {"--alias", Alias(number), "--record", "-"});
    return std::make_unique<ReaderSimProcess>(args);
}

// Each character is cast to unsigned char before std::tolower, because passing a negative char is
// undefined behaviour. Lowercasing lets the simulator's hex compare equal to Hex whatever letter
// case the simulator uses.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The frames of `type` the reader received, as the simulator's hex.
std::vector<std::string> Received(const ReaderSimProcess& reader, int type) {
    std::vector<std::string> frames;
    for (const std::string& line : reader.OutputLines()) {
        // Exceptions are turned off (nullptr callback, allow_exceptions false), so a line that is
        // not JSON becomes a discarded value and is skipped instead of throwing. value("type", 0)
        // gives 0 for an object without a type, so such objects never match.
        const Json frame = Json::parse(line, nullptr, false);
        if (!frame.is_discarded() && frame.value("type", 0) == type) {
            // at("hex") throws if a frame of the wanted type has no hex field, which fails the
            // test. Frames keep the order in which the reader received them.
            frames.push_back(Lower(frame.at("hex")));
        }
    }
    return frames;
}

std::string Hex(const testing::Bytes& bytes) {
    // Writes two lowercase digits per byte, separated by single spaces with none in front. For
    // example, {0x10, 0xAB} becomes "10 ab".
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // byte >> 4 picks the high digit and byte & 0x0F the low one. For 0xAB that is kDigits[10]
        // = 'a', then kDigits[11] = 'b'; the space is added only once hex already holds a byte.
        hex += std::string(hex.empty() ? "" : " ") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
    }
    return hex;
}

// RFC 4180: records end in CR LF; a quoted field may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    // Walks the text one character at a time, tracking whether it is inside quotes. A record ends
    // only at CR LF outside quotes, so a lone LF or CR outside quotes stays in the field, and any
    // line break inside quotes is kept as field text.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            // Inside quotes, a doubled quote yields one quote character and skips its partner. For
            // example, "a""b" parses to a"b, while the single quote after b closes the quoting.
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                field += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote outside quoting opens it even in the middle of a field. So ab"c,d" parses as
            // one field abc,d, with no check that quotes surround the whole field.
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            ++at;
        } else {
            field += c;
        }
    }
    // Well-formed input must end with CR LF. A leftover field or record, even the empty field
    // after a trailing comma, means the last row has no line end. That partial row is left out of
    // the result and the test is marked failed.
    EXPECT_TRUE(field.empty() && record.empty()) << "the record ends inside a row";
    return records;
}

std::string ReadAll(const std::string& path) {
    // Opened in binary so CR LF reaches ParseCsv unchanged. A missing file yields an empty string,
    // so RecordLines gives 0 and RecordRows an empty map rather than an error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets a fresh temporary folder for profiles, plans and the record, and its own data
// home. Nothing one test writes can be seen by another.
class ProvisionTest : public ::testing::Test {
protected:
    ProvisionTest() {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array rather than a
        // string literal.
        char pattern[] = "/tmp/orvane-provision-test-XXXXXX";
        folder = ::mkdtemp(pattern);
        recordPath = folder + "/record.csv";
    }
    // Removes the folder recursively, including any record, plan and FIFO a test made there. This
    // runs before the members, among them home, are destroyed.
    ~ProvisionTest() override { std::filesystem::remove_all(folder); }

    std::string WriteFile(const std::string& name, const std::string& content) const {
        const std::string path = folder + "/" + name;
        // A later write of the same name replaces the earlier content, which the case loops rely
        // on when they reuse "bad.json" or "plan.csv". The temporary stream flushes and closes at
        // the end of the statement, so the file is complete before its path is handed to the
        // program.
        std::ofstream(path) << content;
        return path;
    }

    // The record's rows by port, each checked to have every column of the header.
    std::map<std::string, Row> RecordRows() const {
        // The first record is the header. Each later record becomes a map from column name to
        // cell, keyed by its "port" cell. A later row for the same port replaces an earlier one,
        // so a test that retried a reader sees its latest attempt.
        const auto records = ParseCsv(ReadAll(recordPath));
        std::map<std::string, Row> rows;
        if (records.empty()) {
            return rows;
        }
        const std::vector<std::string>& header = records.front();
        for (std::size_t index = 1; index < records.size(); ++index) {
            // A row whose cell count differs from the header fails the test. It is still mapped
            // over the columns both share, so the remaining checks can run.
            EXPECT_EQ(records[index].size(), header.size()) << "row " << index;
            Row row;
            for (std::size_t column = 0; column < header.size() && column < records[index].size();
                 ++column) {
                row[header[column]] = records[index][column];
            }
            // operator[] gives an empty port for a record with no "port" column, so such rows all
            // collapse onto the key "".
            rows[row["port"]] = row;
        }
        return rows;
    }

    // `provision` of the reader at Alias(number) with a one-value profile, into the record.
    std::vector<std::string> RecordedRun(int number) const {
        // Each call writes the same profile and names the same record, so running the returned
        // arguments twice appends a second row to one record.
        const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
        return {"provision", "--from", profile, "--port", Alias(number), "--record", recordPath};
    }

    std::size_t RecordLines() const {
        // Counts LF characters. An existing record holds the header line plus one line per row, so
        // 2 means the header and a first row; a quoted cell holding a line break would add to the
        // count.
        const std::string text = ReadAll(recordPath);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // A data home scoped to the test; its AliasFolder is where a test plants extra aliases beside
    // the simulator's own.
    orvane::testing::ScopedDataHome home;
    std::string folder;
    std::string recordPath;
};

// Five simulated readers and one port name with no device, all in one run. This shows that one
// reader's failure does not stop the others and that each gets its own record row.
TEST_F(ProvisionTest, EveryReaderEndsAsTheRecordAndTheExitStatusSay) {
    // Two good readers (one with antipassback off), one silent, one that keeps its old values,
    // one unplugged while the program waits to see its values; and a port that does not exist.
    const auto good = StartReader(11, {"--radio-power", "12", "--pulse-width", "40"});
    const auto goodOff = StartReader(
        12, {"--timed-interval", "1500", "--antipassback", "off", "--antipassback-period", "0"});
    const auto silent = StartReader(13);
    // The silent reader is switched off before the program starts, so the program never gets an
    // answer from it and its row has no read values.
    ASSERT_TRUE(silent->SetSilent(true));
    const auto keeper = StartReader(14, {"--radio-power", "12", "--ignore-writes"});
    const auto unplugged = StartReader(15, {"--radio-power", "12", "--ignore-writes"});
    const std::string profile =
        WriteFile("profile.json", R"({"radioPower": 25, "pulseWidth": 80})");

    // The program is started as a running child and not waited for yet, so the test can unplug a
    // reader in the middle of the run.
    ChildProgram cli(kCli, {"provision", "--from",    profile,  "--record",
                            recordPath,  "--timeout", "5000",   "--accept-antipassback",
                            "--port",    Alias(11),   "--port", Alias(12),
                            "--port",    Alias(13),   "--port", Alias(14),
                            "--port",    Alias(15),   "--port", "COM99"});
    // Waits until reader 15 has received its set frame, so the unplug lands after the write, while
    // the program is checking the result. An earlier unplug would fail at a different stage with a
    // different reason.
    ASSERT_TRUE(WaitUntil([&] { return !Received(*unplugged, kSetType).empty(); }));
    ASSERT_TRUE(unplugged->Unplug());
    const ProgramResult result = cli.Wait(30s);
    ASSERT_FALSE(result.overran);
    // Status 1 follows from some readers failing; the successful ones do not change it.
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;

    // The good ones got exactly the frame of the dialog's defaults, or the profile over their
    // own timed interval; the silent one was never written to.
    EXPECT_EQ(Received(*good, kSetType), std::vector<std::string>{Hex(testing::kSetDefaultsFrame)});
    // The expected frame for reader 12 is built from kDefaultValues with only QueryPeriod set to
    // 1500, that reader's own --timed-interval. It then goes through BuildSetConfiguration,
    // FrameOf and Hex to the same text form Received returns.
    ReaderParameters ownInterval = kDefaultValues;
    ownInterval[Parameter::QueryPeriod] = 1500;
    EXPECT_EQ(Received(*goodOff, kSetType),
              std::vector<std::string>{Hex(testing::FrameOf(BuildSetConfiguration(ownInterval)))});
    EXPECT_TRUE(Received(*silent, kSetType).empty());
    // The keeper ignores writes, yet it receives exactly one set frame: the program writes once
    // and reports the mismatch it reads back instead of writing again.
    EXPECT_EQ(Received(*keeper, kSetType).size(), 1u);

    std::map<std::string, Row> rows = RecordRows();
    // Six rows: the five aliases, plus COM99, which has a row even though no device was ever
    // opened for it.
    ASSERT_EQ(rows.size(), 6u) << ReadAll(recordPath);
    Row& first = rows[Alias(11)];
    EXPECT_EQ(first["result"], "ok");
    EXPECT_EQ(first["device"], good->Device());
    EXPECT_EQ(first["reason"], "");
    EXPECT_EQ(first["radio_power_before"], "12");
    EXPECT_EQ(first["radio_power_after"], "25");
    EXPECT_EQ(first["pulse_width_before"], "40");
    EXPECT_EQ(first["pulse_width_after"], "80");
    EXPECT_EQ(first["firmware_version"], "03.01");
    EXPECT_EQ(first["reader_text"], "Orvane reader simulator");
    // The time cell must contain a 'T' and end in 'Z', the shape of an ISO 8601 time in UTC.
    EXPECT_NE(first["time"].find('T'), std::string::npos);
    EXPECT_EQ(first["time"].back(), 'Z');

    Row& second = rows[Alias(12)];
    EXPECT_EQ(second["result"], "ok");
    EXPECT_EQ(second["timed_interval_after"], "1500");
    EXPECT_EQ(second["antipassback_before"], "off");
    // Reader 12 started with antipassback off and period 0. Because --accept-antipassback was
    // given, the write turned it on, and the after-value of the period is 60.
    EXPECT_EQ(second["antipassback_after"], "on");
    EXPECT_EQ(second["antipassback_period_after"], "60");

    Row& quiet = rows[Alias(13)];
    EXPECT_EQ(quiet["result"], "failed");
    EXPECT_NE(quiet["reason"].find("no answer from the reader"), std::string::npos);
    // The silent reader never answered a read, so its before-values and firmware cells stay empty
    // instead of holding guessed values.
    EXPECT_EQ(quiet["radio_power_before"], "");
    EXPECT_EQ(quiet["firmware_version"], "");

    Row& kept = rows[Alias(14)];
    EXPECT_EQ(kept["result"], "failed");
    EXPECT_NE(kept["reason"].find("Radio Power: reader 12 dBm, written 25 dBm"), std::string::npos)
        << kept["reason"];
    // The after-value is what the reader reported back, 12, not the 25 that was written. The
    // reason cell states both numbers.
    EXPECT_EQ(kept["radio_power_after"], "12");

    Row& gone = rows[Alias(15)];
    EXPECT_EQ(gone["result"], "failed");
    // Unplugged while the program polls for the written values: the poll's write or the wait
    // for its answer finds the device gone, whichever comes first.
    EXPECT_TRUE(gone["reason"].find("went away") != std::string::npos ||
                gone["reason"].find("writing to \"" + Alias(15) + "\"") != std::string::npos)
        << gone["reason"];
    EXPECT_EQ(gone["radio_power_before"], "12");

    // operator[] inserts an empty row if COM99 has none, so a missing row shows up as a failed
    // comparison with "" rather than an exception.
    EXPECT_EQ(rows["COM99"]["result"], "failed");
    EXPECT_EQ(rows["COM99"]["device"], "");

    // Not a terminal: one line per event, and the summary with every failed port.
    EXPECT_NE(result.out.find("2 set up, 4 failed."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  " + Alias(13) + ": failed: no answer"), std::string::npos);
}

TEST_F(ProvisionTest, AWrongProfileExits2AndSendsNothingAnywhere) {
    const auto reader = StartReader(11);
    struct Case {
        std::string content;
        std::string complaint;
    };
    // Each content must be refused with exit status 2, and its complaint must appear in standard
    // error.
    const Case cases[] = {
        {R"({"radioPower": 20, "colour": "red"})", "unknown field \"colour\""},
        {R"({"radioPower": "20"})", "radioPower \"20\""},
        {R"({"pulseWidth": 201})", "pulseWidth 201"},
        {R"({"radioPower": 2.5})", "not a whole number"},
        {R"({"firmwareVersion": "03.01", "logText": "x"})", "holds none of"},
        {R"([25])", "does not hold a JSON object"},
        {R"({"radioPower": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const std::string profile = WriteFile("bad.json", c.content);
        const ProgramResult result = testing::RunProgram(
            kCli, {"provision", "--from", profile, "--all", "--record", recordPath});
        // Every case runs with --all, so a profile that got past checking would reach the running
        // reader. Status 2 must come before any port is touched.
        EXPECT_EQ(result.exitStatus, 2) << c.content;
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << c.content << result.err;
    }
    const ProgramResult missing = testing::RunProgram(
        kCli, {"provision", "--from", folder + "/none.json", "--port", Alias(11)});
    EXPECT_EQ(missing.exitStatus, 2);
    // Not one frame reached the reader, and no record was started.
    EXPECT_TRUE(reader->OutputLines().empty());
    // The record is not even created when the profile is refused, so a bad profile leaves no empty
    // record behind.
    EXPECT_FALSE(std::filesystem::exists(recordPath));
}

TEST_F(ProvisionTest, ChoosingNoPortOrTwoWaysIsAUsageError) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // The cases give no port choice, give both --all and --watch, give provision without --from,
    // and give check with --watch. Each must exit with status 2.
    const std::vector<std::vector<std::string>> cases = {
        {"provision", "--from", profile},
        {"provision", "--from", profile, "--all", "--watch"},
        {"provision", "--all"},
        {"check", "--from", profile, "--watch"},
    };
    for (const auto& args : cases) {
        const ProgramResult result = testing::RunProgram(kCli, args);
        // args.back() only tells the cases apart in a failure message.
        EXPECT_EQ(result.exitStatus, 2) << args.back() << result.err;
    }
}

// Each kind of bad plan exits 2 naming its row and column, before any port is opened.
TEST_F(ProvisionTest, ABadPlanExits2NamingRowAndColumnAndSendsNothing) {
    // Two running readers exist so that a plan naming either one can be shown to have opened
    // neither.
    const auto reader = StartReader(11);
    const auto other = StartReader(12);
    const std::string good = Alias(11);
    struct Case {
        std::string plan;
        std::string complaint;
    };
    // Rows are counted with the header as row 1, so the first data line is row 2. A fault in the
    // header names its column by number (column 3, column 4); a fault in a cell names it by header
    // name (column radio_power).
    const Case cases[] = {
        {"", "plan.csv\" is empty"},
        {"door,port,radio_power\n", "plan.csv\" holds no door"},
        {"door,port,colour\nA," + good + ",red\n",
         "row 1, column 3: unknown column \"colour\"; a plan's columns are door, port, "
         "radio_power"},
        {"door,port,radio_power,radio_power\nA," + good + ",20,20\n",
         "row 1, column 4: the column \"radio_power\" is named twice"},
        {"port,radio_power\n" + good + ",20\n", "row 1: no \"door\" column"},
        {"door,radio_power\nA,20\n", "row 1: no \"port\" column"},
        {"door,port,radio_power\nA," + good + ",20\nB," + Alias(12) + ",26\n",
         "row 3, column radio_power: \"26\" is out of range; Radio Power takes 2 to 25 dBm."},
        {"door,port,radio_power\nA," + good + ",20\nA," + Alias(12) + ",20\n",
         "row 3, column door: \"A\" is named twice (row 2 too)."},
        {"door,port,radio_power\nA," + good + ",20\nB," + good + ",20\n",
         "row 3, column port: \"" + good + "\" is named twice (row 2 too)."},
        {"door,port,radio_power\nA," + good + ",20\nB," + reader->Device() + ",20\n",
         "row 3, column port: \"" + reader->Device() + "\" leads to the reader of row 2"},
        {"door,port,radio_power\nA," + good + ",\n",
         "row 2, column radio_power: empty, and no --from PROFILE fills it"},
    };
    for (const Case& c : cases) {
        // The same plan file is rewritten for each case and always given with --record, to check
        // that no case creates the record.
        const std::string plan = WriteFile("plan.csv", c.plan);
        const ProgramResult result =
            testing::RunProgram(kCli, {"provision", "--plan", plan, "--record", recordPath});
        EXPECT_EQ(result.exitStatus, 2) << c.plan;
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << c.plan << result.err;
    }
    // An empty cell that the profile does not fill either.
    const std::string profile = WriteFile("profile.json", R"({"pulseWidth": 50})");
    const std::string plan = WriteFile("plan.csv", "door,port,radio_power\nA," + good + ",\n");
    const ProgramResult unfilled =
        testing::RunProgram(kCli, {"check", "--plan", plan, "--from", profile});
    EXPECT_EQ(unfilled.exitStatus, 2);
    EXPECT_NE(unfilled.err.find("row 2, column radio_power: empty, and the profile holds no "
                                "radioPower"),
              std::string::npos)
        << unfilled.err;
    // Both readers must have recorded nothing at all after every refused plan, and the record must
    // not exist.
    EXPECT_TRUE(reader->OutputLines().empty());
    EXPECT_TRUE(other->OutputLines().empty());
    EXPECT_FALSE(std::filesystem::exists(recordPath));
}

// A plan of doors on several readers: each door gets its row's values, the profile's where a
// cell is empty; the progress, the summary, the JSON and the record name the doors.
TEST_F(ProvisionTest, APlanSetsUpEachDoorWithItsValuesAndNamesTheDoors) {
    const auto hall = StartReader(11);
    const auto gate = StartReader(12);
    const auto silent = StartReader(13);
    ASSERT_TRUE(silent->SetSilent(true));
    const std::string profile =
        WriteFile("profile.json", R"({"radioPower": 20, "pulseWidth": 50})");
    // The plan uses CR LF line ends. Alias(11) is quoted though it needs no quoting, and "Gate,
    // north" is quoted because it contains a comma. Store names its port by the bare number 13,
    // and Roof names COM98, which has no reader. Empty radio_power cells take the profile's 20.
    const std::string plan = WriteFile("site.csv",
                                       "door,port,radio_power,buffer_period\r\n"
                                       "Hall,\"" +
                                           Alias(11) +
                                           "\",,7\r\n"
                                           "\"Gate, north\"," +
                                           Alias(12) +
                                           ",12,3\r\n"
                                           "Store,13,,4\r\n"
                                           "Roof,COM98,25,1\r\n");
    const ProgramResult result =
        testing::RunProgram(kCli, {"provision", "--plan", plan, "--from", profile, "--json",
                                   "--record", recordPath, "--timeout", "1000"});
    // Exit status 1 because Store's reader is silent and Roof's port does not exist, even though
    // Hall and Gate succeeded.
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;

    // Hall's expected values are the defaults with the profile's radioPower 20 and pulseWidth 50,
    // plus buffer_period 7 from its own row.
    ReaderParameters hallValues = kDefaultValues;
    hallValues[Parameter::RadioPower] = 20;
    hallValues[Parameter::PulseWidth] = 50;
    hallValues[Parameter::BufferPeriod] = 7;
    EXPECT_EQ(Received(*hall, kSetType),
              std::vector<std::string>{Hex(testing::FrameOf(BuildSetConfiguration(hallValues)))});
    // Gate starts from Hall's values, so it keeps pulseWidth 50 from the profile and takes
    // radio_power 12 and buffer_period 3 from its row.
    ReaderParameters gateValues = hallValues;
    gateValues[Parameter::RadioPower] = 12;
    gateValues[Parameter::BufferPeriod] = 3;
    EXPECT_EQ(Received(*gate, kSetType),
              std::vector<std::string>{Hex(testing::FrameOf(BuildSetConfiguration(gateValues)))});

    std::map<std::string, Json> byDoor;
    std::optional<Json> summary;
    std::istringstream lines(result.out);
    // Every line of standard output must be one JSON object, since Json::parse throws on anything
    // else. The summary is kept apart and the rest are keyed by door, so a door printed twice
    // would show up only as a missing one.
    for (std::string line; std::getline(lines, line);) {
        const Json object = Json::parse(line);
        if (object.contains("summary")) {
            summary = object["summary"];
        } else {
            byDoor[object.at("door")] = object;
        }
    }
    ASSERT_EQ(byDoor.size(), 4u) << result.out;
    EXPECT_EQ(byDoor["Hall"]["result"], "ok");
    EXPECT_EQ(byDoor["Hall"]["port"], Alias(11));
    EXPECT_EQ(byDoor["Gate, north"]["result"], "ok");
    EXPECT_EQ(byDoor["Store"]["result"], "failed");
    EXPECT_EQ(byDoor["Roof"]["result"], "failed");
    ASSERT_TRUE(summary) << result.out;
    EXPECT_EQ((*summary)["setUp"], 2);
    std::set<std::string> failedDoors;
    // The summary's readers array must name exactly the doors that failed, Roof and Store, with no
    // duplicates or extras.
    for (const Json& other : (*summary)["readers"]) {
        failedDoors.insert(other.at("door").get<std::string>());
    }
    EXPECT_EQ(failedDoors, (std::set<std::string>{"Roof", "Store"}));
    // The door whose port names none is said with the ports there are.
    EXPECT_NE(result.err.find("no port \"COM98\"."), std::string::npos) << result.err;

    const auto records = ParseCsv(ReadAll(recordPath));
    // Five records: the header plus one row per door, including Roof, whose port was never found.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.front().back(), "door");
    std::map<std::string, std::vector<std::string>> rows;
    for (std::size_t index = 1; index < records.size(); ++index) {
        // Rows are keyed by their last cell, the door column. Cells 1 and 3 are taken by position,
        // as the port and the result. "Gate, north" coming back whole shows that the record quoted
        // its comma.
        rows[records[index].back()] = records[index];
    }
    EXPECT_EQ(rows["Gate, north"][1], Alias(12));
    EXPECT_EQ(rows["Gate, north"][3], "ok");
    EXPECT_EQ(rows["Store"][3], "failed");

    // The text output names the doors too, and check audits the same plan.
    const ProgramResult audit = testing::RunProgram(
        kCli, {"check", "--plan", plan, "--from", profile, "--timeout", "1000"});
    EXPECT_EQ(audit.exitStatus, 1);
    EXPECT_NE(audit.out.find("door Hall at " + Alias(11) + ": matches the profile"),
              std::string::npos)
        << audit.out;
    EXPECT_NE(audit.out.find("  door Store at " + Alias(13) + ": failed"), std::string::npos)
        << audit.out;
    // Hall still has only the one set frame from the provision run, so check wrote nothing.
    EXPECT_EQ(Received(*hall, kSetType).size(), 1u);
}

TEST_F(ProvisionTest, CheckNamesTheFieldsThatDifferAndNeverWrites) {
    const auto same = StartReader(11, {"--radio-power", "20"});
    const auto other = StartReader(12, {"--radio-power", "18", "--buffer-period", "9"});
    const std::string profile =
        WriteFile("profile.json", R"({"radioPower": 20, "bufferPeriod": 2, "logText": "x"})");

    // Exit status 1 because one reader differs. Each differing field is named with the reader's
    // value, the profile's value and its unit, joined by semicolons.
    const ProgramResult result = testing::RunProgram(kCli, {"check", "--from", profile, "--all"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(Alias(11) + ": matches the profile"), std::string::npos)
        << result.out;
    EXPECT_NE(
        result.out.find(Alias(12) + ": differs: Radio Power: reader 18 dBm, profile 20 dBm; Buffer "
                                    "Period: reader 9 sec, profile 2 sec"),
        std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("1 match the profile, 1 differ from it, 0 failed."),
              std::string::npos);
    EXPECT_TRUE(Received(*same, kSetType).empty());
    EXPECT_TRUE(Received(*other, kSetType).empty());

    // With only the matching reader named, check exits 0, so status 1 above came from the
    // differing reader alone.
    const ProgramResult matching =
        testing::RunProgram(kCli, {"check", "--from", profile, "--port", Alias(11)});
    EXPECT_EQ(matching.exitStatus, 0) << matching.out << matching.err;
}

TEST_F(ProvisionTest, WatchSetsUpAReaderPluggedInAndAgainOnlyAfterItCameBack) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // The watch run starts before the reader exists, so the reader is found by its appearance and
    // not by the first listing.
    ChildProgram cli(kCli,
                     {"provision", "--from", profile, "--watch", "--json", "--record", recordPath});
    const auto reader = StartReader(21);
    // Two record lines mean the header plus the first reader's row.
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 2; })) << ReadAll(recordPath);
    EXPECT_EQ(RecordRows()[Alias(21)]["radio_power_after"], "20");

    ASSERT_TRUE(reader->Unplug());
    // After an unplug and replug the reader counts as new again and gets a second row. Only that
    // return triggers it, not the continued presence of the reader.
    ASSERT_TRUE(reader->Replug());
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 3; })) << ReadAll(recordPath);

    // SIGINT ends a watch with status 0 when no reader is in progress.
    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(20s);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(Received(*reader, kSetType).size(), 2u);
    std::vector<Json> objects;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(Json::parse(line));
    }
    // Three objects: one for each setup of the reader, then the summary, which counts both setups.
    ASSERT_EQ(objects.size(), 3u) << result.out;
    EXPECT_EQ(objects[0].at("port"), Alias(21));
    EXPECT_EQ(objects[0].at("result"), "ok");
    EXPECT_EQ(objects[0].at("after").at("radioPower"), 20);
    EXPECT_EQ(objects[2].at("summary").at("setUp"), 2);
    EXPECT_EQ(objects[2].at("summary").at("others"), 0);
}

TEST_F(ProvisionTest, OneReaderNamedSeveralWaysIsWrittenOnce) {
    const auto reader = StartReader(51);
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    const ProgramResult result =
        testing::RunProgram(kCli, {"provision", "--from", profile, "--record", recordPath, "--port",
                                   Alias(51), "--port", reader->Device(), "--port", "51"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(Received(*reader, kSetType).size(), 1u);
    EXPECT_EQ(RecordLines(), 2u) << ReadAll(recordPath);
    EXPECT_NE(result.out.find("1 set up, 0 failed."), std::string::npos) << result.out;
}

TEST_F(ProvisionTest, WatchTakesADeviceSeenThroughTwoAliasesOnce) {
    const auto reader = StartReader(52);
    // A second alias of the same terminal, locked as the simulator locks its own.
    const std::string second = home.AliasFolder() + "/" + Alias(53);
    // A second alias pointing at the same terminal makes one device appear under two names in the
    // folder the watch lists.
    ASSERT_EQ(::symlink(reader->Device().c_str(), second.c_str()), 0);
    const int lock = ::open((second + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // The second alias's lock file is held with an exclusive lock, the way the simulator locks its
    // own. It is held until after the program has ended.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");

    ChildProgram cli(kCli, {"provision", "--from", profile, "--watch", "--record", recordPath});
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 2; })) << ReadAll(recordPath);
    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(20s);
    ::close(lock);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    // Still only the header and one row after the watch ended, so the second alias did not cause a
    // second setup.
    EXPECT_EQ(RecordLines(), 2u) << ReadAll(recordPath);
    EXPECT_EQ(Received(*reader, kSetType).size(), 1u);
    EXPECT_NE(result.out.find("1 set up, 0 failed."), std::string::npos) << result.out;
}

// Answers that take a while (two pieces with a pause between), so that the test can act while
// the program waits for one.
std::vector<std::string> SlowAnswers(const char* pause) {
    // Options for the simulator that make it send each answer in two pieces with a pause in
    // between. The pause is given as text, exactly as the simulator's option takes it.
    return {"--split", "30", "--split-delay", pause};
}

TEST_F(ProvisionTest, WatchCountsAReaderThatFailedAndThenSucceededOnce) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // The long timeout means the first attempt fails because of the unplug, not because a slow
    // answer ran out of time.
    ChildProgram cli(kCli, {"provision", "--from", profile, "--watch", "--json", "--record",
                            recordPath, "--timeout", "20000"});
    const auto reader = StartReader(61, SlowAnswers("1500"));
    // Unplugged while the program waits to see the written values: that attempt fails.
    ASSERT_TRUE(WaitUntil([&] { return !Received(*reader, kSetType).empty(); }));
    ASSERT_TRUE(reader->Unplug());
    // The second record line is the failed attempt. Its row is checked before the replug so the
    // later success can be seen replacing it.
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 2; })) << ReadAll(recordPath);
    EXPECT_EQ(RecordRows()[Alias(61)]["result"], "failed");
    ASSERT_TRUE(reader->Replug());
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 3; }, 30s)) << ReadAll(recordPath);
    EXPECT_EQ(RecordRows()[Alias(61)]["result"], "ok");

    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(30s);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    std::vector<Json> objects;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(Json::parse(line));
    }
    ASSERT_EQ(objects.size(), 3u) << result.out;
    // The reader failed once and then succeeded, yet setUp is 1 and others is 0: the summary
    // counts the reader's final outcome, not each attempt.
    EXPECT_EQ(objects[2].at("summary").at("setUp"), 1);
    EXPECT_EQ(objects[2].at("summary").at("others"), 0);
}

// Reads the program's lines until one holds `text`; all of them.
std::string ReadUntil(ChildProgram& cli, const std::string& text) {
    std::string read;
    EXPECT_TRUE(WaitUntil([&] {
        // Each attempt drains every line that arrives within 100 ms before checking for the text,
        // and WaitUntil repeats the attempt. The returned text holds every line read, even when
        // the text never appears and the expectation fails.
        while (const std::optional<std::string> line = cli.ReadLine(100ms)) {
            read += *line + "\n";
        }
        return read.find(text) != std::string::npos;
    })) << read;
    return read;
}

TEST_F(ProvisionTest, WatchLetsTheFirstInterruptFinishAReaderAndTheSecondEndIt) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    const std::string waiting =
        "Stopped watching; waiting for 1 reader in progress (Ctrl-C again to interrupt them).";
    {
        // The block ends the first reader and program before the second part starts, so the two
        // parts don't share a process.
        const auto reader = StartReader(71, SlowAnswers("1000"));
        ChildProgram cli(kCli, {"provision", "--from", profile, "--watch", "--record", recordPath,
                                "--timeout", "20000"});
        ASSERT_TRUE(WaitUntil([&] { return !Received(*reader, kSetType).empty(); }));
        // The first interrupt lands while the reader is in its slow write. The program must finish
        // that reader, verify it and only then stop, exiting 0.
        cli.Signal(SIGINT);  // while the reader is in its write
        const ProgramResult result = cli.Wait(30s);
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        // The order matters: the waiting message, then the reader's verified line, then the final
        // stop. A stop printed before the reader finished would break the match.
        EXPECT_NE(result.out.find(waiting + "\n" + Alias(71) + ": verified\nStopped watching.\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(RecordRows()[Alias(71)]["result"], "ok");
    }
    // A reader that does not answer keeps its worker polling until the second interrupt.
    const auto reader = StartReader(72);
    ASSERT_TRUE(reader->SetSilent(true));
    ChildProgram cli(kCli, {"provision", "--from", profile, "--watch", "--record", recordPath,
                            "--timeout", "20000"});
    // Any recorded line shows that the program has started talking to the silent reader, so a
    // worker is busy with it when the interrupt comes.
    ASSERT_TRUE(WaitUntil([&] { return !reader->OutputLines().empty(); }));
    cli.Signal(SIGINT);
    // Reading up to the waiting message makes sure the first interrupt has been handled before the
    // second one is sent.
    ReadUntil(cli, waiting);
    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(30s);
    // 130 is 128 plus SIGINT's number 2, the usual status for a run cut short by an interrupt. The
    // reader is recorded as failed with "interrupted".
    EXPECT_EQ(result.exitStatus, 130) << result.out << result.err;
    EXPECT_NE(result.out.find(Alias(72) + ": failed: interrupted."), std::string::npos)
        << result.out;
    EXPECT_EQ(RecordRows()[Alias(72)]["result"], "failed");
    EXPECT_TRUE(Received(*reader, kSetType).empty());
}

// The JSON object of each reader a run printed with --json, by port; the summary left out.
std::map<std::string, Json> ReaderObjects(const std::string& out) {
    std::map<std::string, Json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Lines that are not JSON, or objects without a port such as the summary, are skipped. A
        // later object for the same port replaces an earlier one.
        const Json object = Json::parse(line, nullptr, false);
        if (!object.is_discarded() && object.contains("port")) {
            objects[object.at("port")] = object;
        }
    }
    return objects;
}

// Answers left in the port before the program opened it hold the profile's radio power; the
// readers have 10 and keep it whatever is written.
TEST_F(ProvisionTest, AnswersWaitingInThePortAreNotTheReadersState) {
    // The readers hold radio power 10 and ignore writes. Three stale answers claiming 20 wait in
    // the port before the program opens it.
    const std::vector<std::string> stale = {"--radio-power",   "10", "--ignore-writes",
                                            "--stale-answers", "3",  "--old-value",
                                            "radio-power=20"};
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    {
        const auto reader = StartReader(11, stale);
        const ProgramResult result = testing::RunProgram(
            kCli,
            {"provision", "--from", profile, "--port", Alias(11), "--timeout", "1500", "--json"});
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        const Json object = ReaderObjects(result.out)[Alias(11)];
        EXPECT_EQ(object.at("result"), "failed") << result.out;
        // Both before and after must read 10: the program's values come from fresh answers, not
        // from the stale ones that would have shown a success.
        EXPECT_EQ(object.at("before").at("radioPower"), 10);
        EXPECT_EQ(object.at("after").at("radioPower"), 10);
    }
    // A separate reader on another port, so check meets its own stale answers rather than ones
    // already drained by the provision run.
    const auto reader = StartReader(12, stale);
    const ProgramResult checked =
        testing::RunProgram(kCli, {"check", "--from", profile, "--port", Alias(12)});
    EXPECT_EQ(checked.exitStatus, 1) << checked.out << checked.err;
    EXPECT_NE(checked.out.find(Alias(12) + ": differs: Radio Power: reader 10 dBm, profile 20 dBm"),
              std::string::npos)
        << checked.out;
}

TEST_F(ProvisionTest, AntipassbackChangesOnlyWhenAcceptedAndCheckNamesIt) {
    const std::vector<std::string> off = {"--antipassback", "off", "--antipassback-period", "0"};
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 25})");
    const auto reader = StartReader(11, off);

    const ProgramResult checked =
        testing::RunProgram(kCli, {"check", "--from", profile, "--port", Alias(11)});
    EXPECT_EQ(checked.exitStatus, 1) << checked.out << checked.err;
    // Antipassback off with period 0 is named as a difference even though the profile does not
    // mention antipassback, because a write would turn it on with 60.
    EXPECT_NE(checked.out.find(Alias(11) + ": differs: AntiPassback: reader off with 0 sec, "
                                           "provisioning sets on with 60 sec"),
              std::string::npos)
        << checked.out;

    const ProgramResult refused =
        testing::RunProgram(kCli, {"provision", "--from", profile, "--port", Alias(11), "--json"});
    // Without --accept-antipassback the reader is refused before any write: status 1, a reason
    // telling which option allows it, and no set frame.
    EXPECT_EQ(refused.exitStatus, 1) << refused.out << refused.err;
    const Json notWritten = ReaderObjects(refused.out)[Alias(11)];
    EXPECT_EQ(notWritten.at("result"), "failed");
    EXPECT_EQ(notWritten.at("reason"),
              "the reader has antipassback off with 0 sec; a write turns it on with 60 sec. Give "
              "--accept-antipassback to allow that.");
    EXPECT_TRUE(notWritten.at("antipassbackChange").is_null());
    EXPECT_TRUE(Received(*reader, kSetType).empty());

    const ProgramResult accepted = testing::RunProgram(
        kCli,
        {"provision", "--from", profile, "--port", Alias(11), "--json", "--accept-antipassback"});
    // With the option given, the write goes through, and antipassbackChange describes the change
    // that was refused above as null.
    EXPECT_EQ(accepted.exitStatus, 0) << accepted.out << accepted.err;
    const Json written = ReaderObjects(accepted.out)[Alias(11)];
    EXPECT_EQ(written.at("result"), "ok");
    EXPECT_EQ(written.at("antipassbackChange"), "turned on with 60 sec (was off with 0 sec)");
    EXPECT_EQ(Received(*reader, kSetType).size(), 1u);
}

// A reader powered a while after the program found its port: --watch polls it until it answers.
TEST_F(ProvisionTest, WatchPollsAReaderUntilItAnswers) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    ChildProgram cli(kCli, {"provision", "--from", profile, "--watch", "--timeout", "300",
                            "--record", recordPath});
    // The reader starts out silent. With the short --timeout given to the program, its first
    // attempts expire, and the watch must try again until the reader answers.
    const auto reader = StartReader(21, {"--silent-after", "0", "--silent-for", "2"});
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 2; })) << ReadAll(recordPath);
    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(20s);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(RecordRows()[Alias(21)]["result"], "ok") << ReadAll(recordPath);
    EXPECT_NE(result.out.find(Alias(21) + ": no answer yet, trying again"), std::string::npos)
        << result.out;
    // Only one set frame despite the retries: the reader is written only once it answers.
    EXPECT_EQ(Received(*reader, kSetType).size(), 1u);
}

TEST_F(ProvisionTest, AnUnknownPortIsSaidWithThePortsThereAre) {
    const auto reader = StartReader(11);
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 25})");
    for (const std::string command : {"provision", "check"}) {
        const ProgramResult result =
            testing::RunProgram(kCli, {command, "--from", profile, "--port", "COM99"});
        EXPECT_EQ(result.exitStatus, 1) << command;
        // The error must name the port and then list the known ports. The search below starts from
        // this point, so the alias line must be in the list, not anywhere in standard error.
        const std::size_t list = result.err.find("no port \"COM99\".\n`orvane-cli ports` shows:\n");
        EXPECT_NE(list, std::string::npos) << command << ": " << result.err;
        // Each listed port is its name, a tab and its device, then a line end.
        EXPECT_NE(result.err.find(Alias(11) + "\t" + reader->Device() + "\n", list),
                  std::string::npos)
            << command << ": " << result.err;
    }
}

// The line a terminal shows above the program's output (the command typed).
const std::string kAbove = "$ orvane-cli provision";

// What a terminal shows after `output`, written below kAbove, with every line it scrolled away
// (script(1) gives the program a terminal that tells no size: the program takes 24 rows).
std::vector<std::string> Screen(const std::string& output) {
    // The emulated screen is 24 rows and starts with the command line and an empty line below it.
    // Faults must stay empty, and Lines includes the rows that scrolled away.
    testing::TerminalScreen screen(24, {kAbove, ""});
    screen.Feed(output);
    EXPECT_EQ(screen.Faults(), std::vector<std::string>{});
    return screen.Lines();
}

TEST_F(ProvisionTest, OnATerminalEachPortKeepsOneLineUpdatedInPlace) {
    const auto good = StartReader(41);
    const auto silent = StartReader(42);
    ASSERT_TRUE(silent->SetSilent(true));
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // script(1) gives the program a real terminal and copies what it wrote there.
    const std::string command =
        "'" + kCli + "' provision --from '" + profile + "' --port 41 --port 42 --timeout 300";
    // script's -q keeps it quiet, -f flushes as it goes, -e returns the child's exit status, and
    // -c runs the command. Its own log goes to /dev/null, so only the copy on standard output is
    // checked.
    const ProgramResult result =
        testing::RunProgram("/usr/bin/script", {"-qfec", command, "/dev/null"}, 20s);
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    // The raw output must contain an earlier stage such as "reading". The screen lines below show
    // only the final text, which proves that stage was overwritten in place.
    EXPECT_NE(result.out.find("reading"), std::string::npos) << "no stage before the last shown";

    const std::vector<std::string> screen = Screen(result.out);
    // Five screen lines: the command, one line per port, the summary and one failure line. A
    // progress update printed as a new line would make more.
    ASSERT_EQ(screen.size(), 5u) << result.out;
    EXPECT_EQ(screen[0], kAbove);
    EXPECT_EQ(screen[1], Alias(41) + "  verified");
    EXPECT_EQ(screen[2].rfind(Alias(42) + "  failed: ", 0), 0u) << screen[2];
    EXPECT_EQ(screen[3], "1 set up, 1 failed.");
    EXPECT_EQ(screen[4].rfind("  " + Alias(42) + ": failed: ", 0), 0u) << screen[4];
    EXPECT_EQ(Received(*good, kSetType).size(), 1u);
}

// A machine of the test's own (ORVANE_DEVICE_ROOT) whose USB adapters are simulated readers: the
// node in /dev is a link to the reader's terminal (a pseudo-terminal opens only through its own
// file system), and udev's entry for the device comes only when the test says so.
class MachineTree {
public:
    // Builds the skeleton that the program reads instead of the real sys, dev and udev folders
    // once ORVANE_DEVICE_ROOT points here. Programs started after construction see it.
    explicit MachineTree(const std::string& folder) : root(folder + "/machine") {
        for (const char* part : {"/sys/class/tty", "/dev", "/run/udev/data"}) {
            std::filesystem::create_directories(root + part);
        }
        ::setenv("ORVANE_DEVICE_ROOT", root.c_str(), 1);
    }
    // Unsetting restores the real tree for programs started later in the same test process.
    ~MachineTree() { ::unsetenv("ORVANE_DEVICE_ROOT"); }
    // Copying is forbidden, since each copy would unset the shared variable when destroyed.
    MachineTree(const MachineTree&) = delete;
    MachineTree& operator=(const MachineTree&) = delete;

    // Plugs in ttyUSB<index>, its node leading to `terminal`.
    void Plug(int index, const std::string& terminal) {
        const std::string name = "ttyUSB" + std::to_string(index);
        // For index 0 this makes ttyUSB0 under devices/usb1/1-2. The tty entry's "device" link,
        // ../.., leads back to that device folder, and the class link leads from sys/class/tty
        // into it.
        const std::string device = "devices/usb1/1-" + std::to_string(index + 2) + "/" + name;
        const std::string ttyFolder = root + "/sys/" + device + "/tty/" + name;
        std::filesystem::create_directories(ttyFolder);
        std::filesystem::create_directory_symlink("../..", ttyFolder + "/device");
        std::filesystem::create_directory_symlink("../../" + device + "/tty/" + name,
                                                  root + "/sys/class/tty/" + name);
        // The dev node is a link to the reader's pseudo-terminal, which can only be opened through
        // its own file system.
        std::filesystem::create_symlink(terminal, root + "/dev/" + name);
        struct stat node {};
        ASSERT_EQ(::stat(terminal.c_str(), &node), 0) << terminal;
        // The terminal's device number is stored for Settle. If stat fails, the ASSERT returns
        // from Plug early and no number is stored.
        numbers[index] = node.st_rdev;
    }

    // udev is done with ttyUSB<index>.
    void Settle(int index) {
        // Writes a file named c followed by major and minor under run/udev/data, the way udev
        // names a character device's entry. at() throws for an index that was never plugged.
        std::ofstream(root + "/run/udev/data/c" + std::to_string(major(numbers.at(index))) + ":" +
                      std::to_string(minor(numbers.at(index))))
            << "I:1\n";
    }

private:
    std::string root;
    std::map<int, dev_t> numbers;
};

TEST_F(ProvisionTest, WatchOpensANewNodeOnlyOnceUdevIsDoneWithIt) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // Their aliases where nothing looks: the readers are reached through the machine's nodes.
    const std::string elsewhere = folder + "/elsewhere";
    // Their aliases are in a folder the program does not read, so these two readers can only be
    // reached through the machine's nodes.
    const auto first = StartReader(31, {"--alias-folder", elsewhere});
    const auto second = StartReader(32, {"--alias-folder", elsewhere});
    // The machine is built before the program starts, so the program inherits ORVANE_DEVICE_ROOT.
    // The nodes are plugged afterwards so that the watch sees them appear.
    MachineTree machine(folder);
    ChildProgram cli(kCli, {"provision", "--from", profile, "--watch", "--record", recordPath});
    machine.Plug(0, first->Device());
    machine.Plug(1, second->Device());

    // A reader through an alias, plugged in after both nodes: once it is set up, the program has
    // listed the ports with both nodes present and opened neither.
    const auto aliased = StartReader(33);
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 2; })) << ReadAll(recordPath);
    // Neither reader recorded anything, so nodes whose udev entry is missing were listed but not
    // opened.
    EXPECT_TRUE(first->OutputLines().empty());
    EXPECT_TRUE(second->OutputLines().empty());

    // udev finishes with the first: it is set up at once. It never does with the second, which is
    // opened as it is after a while.
    machine.Settle(0);
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 3; })) << ReadAll(recordPath);
    EXPECT_EQ(Received(*first, kSetType).size(), 1u);
    // The second node never settles, yet it gets a row after a while; a node is not ignored for
    // ever.
    ASSERT_TRUE(WaitUntil([&] { return RecordLines() == 4; })) << ReadAll(recordPath);
    EXPECT_EQ(Received(*second, kSetType).size(), 1u);

    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(20s);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(Received(*aliased, kSetType).size(), 1u);
}

// A run that finds no reader leaves no record behind; --json still gives its summary.
TEST_F(ProvisionTest, NoReaderFoundMakesNoRecordAndJsonStillSummarises) {
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // An empty machine tree plus an alias folder with nothing in it, so --all finds no reader at
    // all.
    MachineTree machine(folder);  // a machine without serial ports
    const ProgramResult result = testing::RunProgram(
        kCli, {"provision", "--from", profile, "--all", "--json", "--record", recordPath});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_FALSE(std::filesystem::exists(recordPath));
    // The whole standard output parses as one JSON object, the summary, with zero for both counts.
    const Json summary = Json::parse(result.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << result.out;
    EXPECT_EQ(summary.at("summary").at("setUp"), 0);
    EXPECT_EQ(summary.at("summary").at("others"), 0);
}

// A place that is no record (a link, a FIFO, a file with another first line) is refused before
// any port opens, and what is there stays as it was.
TEST_F(ProvisionTest, ARecordPathThatIsNoRecordIsRefusedBeforeAnyPortOpens) {
    const auto reader = StartReader(51);
    const std::string profile = WriteFile("profile.json", R"({"radioPower": 20})");
    // An empty file of another name that the link points to. Its size afterwards shows whether a
    // row was written through the link.
    const std::string other = WriteFile("someone-elses.csv", "");
    const std::string link = folder + "/link.csv";
    std::filesystem::create_symlink(other, link);
    const std::string fifo = folder + "/fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string notes = WriteFile("notes.txt", "time to go\n");
    struct Case {
        std::string record;
        std::string complaint;
    };
    // The record's folder does not exist, so creating the record fails. The error must name the
    // path and the system's reason.
    const std::string missing = folder + "/no-folder/record.csv";
    const Case cases[] = {
        {link, "the record \"" + link + "\" is a symbolic link"},
        {fifo, "the record \"" + fifo + "\" is not a regular file"},
        {profile, "the record \"" + profile + "\" is not a commissioning record"},
        {notes, "the record \"" + notes + "\" is not a commissioning record"},
        {missing, "cannot create the record \"" + missing + "\": No such file or directory"},
    };
    // A FIFO is not read: that would wait for a writer.
    const auto content = [](const std::string& path) {
        // symlink_status doesn't follow the link, and a FIFO is never opened, since reading it
        // would wait for a writer. Anything not a regular file counts as an empty string.
        return std::filesystem::is_regular_file(std::filesystem::symlink_status(path))
                   ? ReadAll(path)
                   : std::string();
    };
    for (const Case& c : cases) {
        const std::string before = content(c.record);
        const ProgramResult result = testing::RunProgram(
            kCli, {"provision", "--from", profile, "--port", Alias(51), "--record", c.record}, 10s);
        ASSERT_FALSE(result.overran) << c.record;
        EXPECT_EQ(result.exitStatus, 2) << c.record << result.out << result.err;
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
        // The target must be unchanged after the refusal, including the profile and notes files
        // that were wrongly named as records.
        EXPECT_EQ(content(c.record), before) << c.record;
    }
    EXPECT_EQ(std::filesystem::file_size(other), 0u) << "a row went through the link";
    EXPECT_TRUE(reader->OutputLines().empty()) << "a refused run reached the reader";
}

// The record's rows go on whole: a last line without its line end gets one, and a cell with a
// separator a spreadsheet may use is quoted.
TEST_F(ProvisionTest, RowsFollowALastLineWithoutItsEndAndQuoteEverySeparator) {
    // The log text holds ';', '=' and '+', separators or formula starts a spreadsheet may act on,
    // so its cell must come out quoted.
    const auto reader = StartReader(52, {"--log-text", "ok;=1+2"});
    const std::vector<std::string> args = RecordedRun(52);
    ASSERT_EQ(testing::RunProgram(kCli, args).exitStatus, 0);
    std::string text = ReadAll(recordPath);
    // The first run's record must end in CR LF. That end is cut off and the file rewritten in
    // binary, leaving a last row without its line end.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    text.resize(text.size() - 2);
    std::ofstream(recordPath, std::ios::binary | std::ios::trunc) << text;

    const ProgramResult second = testing::RunProgram(kCli, args);
    EXPECT_EQ(second.exitStatus, 0) << second.out << second.err;
    const auto records = ParseCsv(ReadAll(recordPath));
    // Three records, each as wide as the header: the second run first ended the cut row, so its
    // own row did not run on from it.
    ASSERT_EQ(records.size(), 3u) << ReadAll(recordPath);
    for (const auto& record : records) {
        EXPECT_EQ(record.size(), records.front().size());
    }
    EXPECT_NE(ReadAll(recordPath).find(",\"ok;=1+2\","), std::string::npos) << ReadAll(recordPath);
}

// The program run through the shell with standard error in `errPath`, so that a test can wait
// for what it says there while it runs.
std::unique_ptr<ChildProgram> StartWithErrorIn(const std::string& errPath,
                                               std::vector<std::string> args) {
    // Removes any earlier run's file so that WaitUntil sees only what this run writes.
    std::filesystem::remove(errPath);
    // The shell takes "sh" as $0 and errPath as $1, shifts it away and execs the program with
    // standard error redirected. The exec means signals sent to the child reach the program
    // itself.
    args.insert(args.begin(), {"-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh", errPath, kCli});
    return std::make_unique<ChildProgram>("/bin/sh", args);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search starts one past the last match, so overlapping matches are counted too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Another program holds the record's lock: the run says once that it waits, an interrupt ends
// the wait at once, and a lock let go lets the row in.
TEST_F(ProvisionTest, ARecordLockedByAnotherProgramIsWaitedForUntilFreeOrInterrupted) {
    const auto reader = StartReader(53);
    const std::vector<std::string> args = RecordedRun(53);
    // The first run creates the record, so each later run meets an existing file that another
    // program can lock.
    ASSERT_EQ(testing::RunProgram(kCli, args).exitStatus, 0);
    const std::string before = ReadAll(recordPath);
    const std::string errPath = folder + "/err.txt";
    const std::string waiting = "waiting until";

    // Each wait ends by an interrupt, or (0) by the holder letting go of the lock.
    for (const int ending : {SIGINT, SIGTERM, 0}) {
        // flock -F keeps the lock in the command's own process instead of a forked one. "held" is
        // printed only once the lock is taken, and the sleep keeps it held.
        auto holder = std::make_unique<ChildProgram>(
            "/usr/bin/flock",
            std::vector<std::string>{"-F", recordPath, "sh", "-c", "echo held; exec sleep 600"});
        // The program starts only after the lock is known to be held, so it has to wait.
        ASSERT_EQ(holder->ReadLine(10s), "held");
        const auto cli = StartWithErrorIn(errPath, args);
        ASSERT_TRUE(WaitUntil([&] { return ReadAll(errPath).find(waiting) != std::string::npos; }))
            << ReadAll(errPath);
        // SIGINT and SIGTERM must both end the wait, each with status 130. Case 0 drops the holder
        // instead, letting its lock go.
        if (ending != 0) {
            cli->Signal(ending);
        } else {
            holder.reset();
        }
        const ProgramResult result = cli->Wait(20s);
        EXPECT_FALSE(result.overran);
        EXPECT_EQ(result.exitStatus, ending != 0 ? 130 : 0)
            << ending << result.out << ReadAll(errPath);
        // The waiting message appears exactly once, however long the wait lasts.
        EXPECT_EQ(Occurrences(ReadAll(errPath), waiting), 1u) << ReadAll(errPath);
        if (ending != 0) {
            // An interrupted wait leaves the record untouched; a freed lock lets in one more row,
            // making three records.
            EXPECT_EQ(ReadAll(recordPath), before);
        } else {
            EXPECT_EQ(ParseCsv(ReadAll(recordPath)).size(), 3u) << ReadAll(recordPath);
        }
    }
}

// A file-size limit: the row is a failure said in words, the record keeps no part of it, and the
// program is not killed by the limit's signal; the next run's row follows whole.
TEST_F(ProvisionTest, ARowBeyondTheFileSizeLimitFailsInWordsAndLeavesNoHalfRow) {
    const auto reader = StartReader(54);
    const std::vector<std::string> args = RecordedRun(54);
    ASSERT_EQ(testing::RunProgram(kCli, args).exitStatus, 0);
    const std::string before = ReadAll(recordPath);

    std::vector<std::string> limited = args;
    // prlimit caps files the program writes at 40 bytes more than the record holds now, which the
    // test expects a new row to exceed.
    limited.insert(limited.begin(), {"--fsize=" + std::to_string(before.size() + 40), kCli});
    const ProgramResult result = testing::RunProgram("/usr/bin/prlimit", limited);
    // Going past the file-size limit raises SIGXFSZ, whose default ends the process. Status 1 and
    // "File too large" show the program reported the failed write instead of being killed.
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    // The record must be byte for byte as before, so no part of the refused row remains.
    EXPECT_EQ(ReadAll(recordPath), before);

    // A run without the limit then appends its row whole after the untouched record.
    ASSERT_EQ(testing::RunProgram(kCli, args).exitStatus, 0);
    EXPECT_EQ(ParseCsv(ReadAll(recordPath)).size(), 3u) << ReadAll(recordPath);
}

}  // namespace
}  // namespace orvane
