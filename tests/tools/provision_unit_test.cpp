// The pure parts of provision: the profile, the record's CSV and its appends by several writers,
// the progress display on a terminal and the summary.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/code_pages.h"
#include "link/port_preference.h"
#include "protocol/configuration.h"
#include "support/temp_folder.h"
#include "support/terminal_screen.h"
#include "tools/cli/profile.h"
#include "tools/cli/provisioning/commissioning_record.h"
#include "tools/cli/provisioning/progress.h"
#include "tools/cli/provisioning/provision.h"
#include "tools/cli/provisioning/site_plan.h"

namespace orvane::cli {
namespace {

TEST(Profile, TakesABackupOrSomeParametersAndLeavesTheRestOut) {
    PartialParameters profile;
    std::string error;
    const std::string backup =
        R"({"firmwareVersion":"03.01","firmwareCrc":"0xA5C3","moduleVersion":"02.00",)"
        R"("radioPower":18,"queryPeriod":1500,"pulseWidth":40,"pulsePeriod":2000,)"
        R"("bufferPeriod":5,"antipassbackEnabled":false,"antipassbackPeriod":0,"logText":"x"})";
    ASSERT_TRUE(ParseProfileText(backup, "b", profile, error)) << error;
    EXPECT_EQ(profile, (PartialParameters{18, 1500, 40, 2000, 5}));

    ASSERT_TRUE(ParseProfileText(R"({"pulsePeriod": 200})", "p", profile, error)) << error;
    EXPECT_EQ(profile,
              (PartialParameters{std::nullopt, std::nullopt, std::nullopt, 200, std::nullopt}));
}

TEST(Profile, RefusesNamingTheFieldAndLeavesTheProfileAlone) {
    struct Case {
        const char* text;
        const char* complaint;
    };
    const Case cases[] = {
        {R"({"radioPower": 20, "radio_power": 20})", "unknown field \"radio_power\" in f"},
        {R"({"radioPower": 20, "\u001b[2J": 1})", "unknown field \"\\u001b[2J\""},
        {R"({"queryPeriod": 249})", "queryPeriod 249 in f is out of range"},
        {R"({"queryPeriod": 18446744073709551615})", "out of range"},
        {R"({"bufferPeriod": true})", "bufferPeriod true in f is not a whole number"},
        {R"({"bufferPeriod": null})", "bufferPeriod null"},
        {R"({})", "holds none of radioPower, queryPeriod"},
        {R"("radioPower")", "does not hold a JSON object"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        PartialParameters profile{1, 2, 3, 4, 5};
        std::string error;
        EXPECT_FALSE(ParseProfileText(c.text, "f", profile, error)) << c.text;
        EXPECT_NE(error.find(c.complaint), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(profile, (PartialParameters{1, 2, 3, 4, 5})) << c.text;
    }
}

// Fields holding a comma, quote or CR LF are wrapped in double quotes, with inner quotes doubled.
// A leading =, @, - or tab gets an apostrophe in front. "-1,2" gets both, with the apostrophe
// inside the quotes. "03.01" is left bare. A semicolon or tab anywhere also forces quotes, as
// "ok;=1+2" and "ok\t+1" show.
TEST(Record, QuotesFieldsAsRfc4180AndDefusesFormulas) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=1+2", "'=1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-1,2", "\"'-1,2\""},
        {"03.01", "03.01"},
        {"ok;=1+2", "\"ok;=1+2\""},
        {"ok\t+1", "\"ok\t+1\""},
        {"\t=1", "\"'\t=1\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(CsvField(text), field) << text;
    }
}

// The cells a spreadsheet makes of `line` with `separator`: quoted text stays one cell.
std::vector<std::string> SpreadsheetCells(const std::string& line, char separator) {
    // Starts with one empty cell, so an empty line yields one empty cell and the cell count is
    // always the unquoted separators plus one.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        // Inside quotes a doubled quote is one literal quote, and the second is skipped: "a""b" in
        // quotes gives a"b.
        if (c == '"' && quoted && at + 1 < line.size() && line[at + 1] == '"') {
            cells.back() += '"';
            ++at;
        } else if (c == '"') {
            // A lone quote only toggles quoting and is not kept, so the field "'-1,2" comes out as
            // the single cell '-1,2.
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// Whatever separator the spreadsheet is set to, a field stays one cell and no cell starts as a
// formula: the guard at the field's start is enough once every separator is quoted.
TEST(Record, NoSeparatorASpreadsheetMayUseSplitsAFieldIntoAFormula) {
    // Each text puts a formula start after a comma, semicolon, tab, CR or quote, so any of those
    // left bare would open a cell beginning with a formula.
    const char* const texts[] = {
        "a,=1+2", "a;=1+2",   "a\t=1+2", "a;+1",   "a;-1",   "a;@SUM(A1)",
        "=x;=y",  "\"q\";=1", "a;\t=1",  "a,\r=1", "a;\"=1",
    };
    for (const char* text : texts) {
        const std::string field = CsvField(text);
        for (const char separator : {',', ';', '\t'}) {
            const std::vector<std::string> cells = SpreadsheetCells(field, separator);
            ASSERT_EQ(cells.size(), 1u) << field << " split at " << int(separator);
            const std::string& cell = cells.front();
            // The first character is checked after quotes are stripped, since that is what the
            // spreadsheet evaluates; the apostrophe guard passes this check.
            EXPECT_TRUE(cell.empty() ||
                        std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos)
                << field;
        }
    }
}

TEST(Record, RowsHaveEveryColumnAndLeaveEmptyWhatWasNotRead) {
    ReaderOutcome outcome;
    // The 900 ms are dropped, not rounded: the row below shows 09:05:07 with a trailing Z.
    outcome.time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} +
                   std::chrono::hours{9} + std::chrono::minutes{5} + std::chrono::seconds{7} +
                   std::chrono::milliseconds{900};
    // The comma forces quotes around the port, and the ESC character is written as the four
    // characters \x1b.
    outcome.port = L"Bench, left \x1b (COM3)";
    outcome.device = "/dev/ttyUSB0";
    outcome.reason = "no answer";
    // Five columns up to reason, then 19 empty cells: 4 firmware, module and reader text columns,
    // 7 before/after pairs (14), and the door. That is 24 cells, matching the header, ending in CR
    // LF.
    EXPECT_EQ(RecordRow(outcome),
              "2026-12-17T09:05:07Z,\"Bench, left \\x1b (COM3)\",/dev/ttyUSB0,failed,no answer" +
                  std::string(4 + 14 + 1, ',') + "\r\n");
    // The door is the last cell, escaped as reader text is.
    outcome.door = "=Gate \x1b";
    // The door gets both the formula guard and the control escape, so it ends as '=Gate \x1b.
    EXPECT_TRUE(RecordRow(outcome).ends_with(",'=Gate \\x1b\r\n")) << RecordRow(outcome);
    outcome.door.clear();
    // Paths as they are: a Windows device keeps single backslashes, controls are escaped.
    outcome.port = L"\\\\.\\COM5";
    outcome.device = "\\\\.\\COM5\x07";
    // rfind from position 0 returning 0 means the row starts with this text; backslashes are not
    // doubled, and only the BEL becomes \x07.
    EXPECT_EQ(
        RecordRow(outcome).rfind("2026-12-17T09:05:07Z,\\\\.\\COM5,\\\\.\\COM5\\x07,failed,", 0),
        0u)
        << RecordRow(outcome);
    // 24 names, matching the 23 commas of every row, ending in CR LF like the rows.
    EXPECT_EQ(RecordHeader(),
              "time,port,device,result,reason,firmware_version,firmware_crc,module_version,"
              "reader_text,radio_power_before,radio_power_after,timed_interval_before,"
              "timed_interval_after,pulse_width_before,pulse_width_after,pulse_period_before,"
              "pulse_period_after,buffer_period_before,buffer_period_after,antipassback_before,"
              "antipassback_after,antipassback_period_before,antipassback_period_after,door\r\n");
}

// A record written before the door column is left as it is: its rows would get one cell more than
// its header.
TEST(Record, ARecordWithoutTheDoorColumnIsRefusedAndLeftAlone) {
    const orvane::testing::TempFolder folder;
    const std::string path = folder.Path() + "/old.csv";
    std::string header = RecordHeader();
    // Cuts ",door" out of the header, leaving 23 names and the CR LF.
    header.replace(header.find(",door\r\n"), 7, "\r\n");
    const std::string old =
        header + "2026-12-17T09:05:07Z,COM3,,failed,no answer" + std::string(4 + 14, ',') + "\r\n";
    // Binary mode so the CR LF bytes are written as they are and the comparison below is byte for
    // byte.
    std::ofstream(path, std::ios::binary) << old;
    CommissioningRecord record;
    std::string error;
    EXPECT_FALSE(record.Prepare(path, error));
    EXPECT_NE(error.find("without the door column"), std::string::npos) << error;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Prepare neither added the column nor truncated the file: its bytes are unchanged.
    EXPECT_EQ(text.str(), old);
}

// Two writers with a file description each, as two programs have: one header, every row whole.
TEST(Record, WritersAppendingAtOnceKeepRowsWholeUnderOneHeader) {
    const orvane::testing::TempFolder folder;
    const std::string path = folder.Path() + "/record.csv";
    constexpr int kRows = 200;
    // Each thread builds its own CommissioningRecord and so opens the file on its own; a failed
    // ASSERT returns from this lambda only.
    auto writer = [&](const std::string& port) {
        CommissioningRecord record;
        std::string error;
        ASSERT_TRUE(record.Prepare(path, error)) << error;
        ReaderOutcome outcome;
        outcome.port = DecodeUtf8(port);
        // A 3000-byte reason makes each row long, so a row written in pieces would be more likely
        // to interleave with the other writer's.
        outcome.reason = std::string(3000, 'x');
        for (int row = 0; row < kRows; ++row) {
            ASSERT_TRUE(record.Append(outcome, error)) << error;
        }
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    first.join();
    second.join();

    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    // getline splits at LF only, so each line keeps the CR of its CR LF, which the loop below
    // checks.
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    // Both writers call Prepare on the same path, yet the header appears once, followed by all 400
    // rows.
    ASSERT_EQ(lines.size(), 1u + 2 * kRows);
    EXPECT_EQ(lines.front() + "\n", RecordHeader());
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        // Neither the port names nor the reason holds a comma, so nothing is quoted. A whole row
        // has exactly 23 commas; a torn or merged one would not.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 23) << index;
        EXPECT_EQ(line.back(), '\r') << index;
    }
}

TEST(Record, RefusesWhatIsNoFile) {
    const orvane::testing::TempFolder folder;
    CommissioningRecord record;
    std::string error;
    // The folder is a directory, so Prepare must refuse it by type rather than open it.
    EXPECT_FALSE(record.Prepare(folder.Path(), error));
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
}

std::wstring PortName(std::size_t index) {
    // Index 0 gives "USB Serial Port (COM3)", so port index 1 is COM4 and index 7 is COM10.
    return L"USB Serial Port (COM" + std::to_wstring(index + 3) + L")";
}

// A terminal display: a Progress writing into a terminal of `rows` rows, below a command line.
struct TerminalProgress {
    // The screen starts with the command line and an empty row where the cursor sits.
    explicit TerminalProgress(std::size_t rows)
        : screen(rows, {"$ orvane-cli provision", ""}),
          progress(
              Progress::Mode::Terminal,
              [this](std::string_view text) {
                  // Counts every byte the progress writes; RunPorts returns this total and
                  // BytesGrowWithTheEventsNotTheirSquare compares it.
                  written += text.size();
                  last = text;
                  screen.Feed(text);
              },
              [rows] {
                  // Every size query reports `rows` rows by 80 columns, so the layout never
                  // changes mid-test.
                  return TerminalSize{rows, 80};
              }) {}

    orvane::testing::TerminalScreen screen;
    std::size_t written = 0;
    std::string last;  // what the last event wrote
    // Declared last because members are built in declaration order: the sink captured at
    // construction writes into screen, written and last, which must exist first.
    Progress progress;
};

TEST(ProgressOnATerminal, WritesOnlyTheLineThatChanged) {
    TerminalProgress shown(24);
    for (std::size_t index = 0; index < 3; ++index) {
        shown.progress.Add(PortName(index));
    }
    // Only port 1 changed, so the last write names COM4 and neither of its neighbours.
    shown.progress.Show(1, ReaderStage::Writing);
    EXPECT_NE(shown.last.find("(COM4)  writing"), std::string::npos) << shown.last;
    EXPECT_EQ(shown.last.find("(COM3)"), std::string::npos) << shown.last;
    EXPECT_EQ(shown.last.find("(COM5)"), std::string::npos) << shown.last;
    // The remark goes in parentheses after the stage on the same line, as the final screen shows,
    // and again only that line is written.
    shown.progress.Remark(1, "the write also sets antipassback on");
    EXPECT_EQ(shown.last.find("(COM3)"), std::string::npos) << shown.last;

    const std::size_t before = shown.written;
    shown.progress.Show(1, ReaderStage::Writing);  // nothing changes: nothing is written
    EXPECT_EQ(shown.written, before);
    // The fake terminal reported no faults from what was fed to it.
    EXPECT_EQ(shown.screen.Faults(), std::vector<std::string>{});
    EXPECT_EQ(shown.screen.Lines(),
              (std::vector<std::string>{
                  "$ orvane-cli provision", "USB Serial Port (COM3)  waiting",
                  "USB Serial Port (COM4)  writing (the write also sets antipassback on)",
                  "USB Serial Port (COM5)  waiting"}));
}

// Every port through reading, writing and verified, one after the other; the one at `failing`
// fails instead. Returns the bytes written.
std::size_t RunPorts(TerminalProgress& shown, std::size_t ports, std::size_t failing = -1) {
    for (std::size_t index = 0; index < ports; ++index) {
        shown.progress.Add(PortName(index));
    }
    for (std::size_t index = 0; index < ports; ++index) {
        shown.progress.Show(index, ReaderStage::Reading);
    }
    for (std::size_t index = 0; index < ports; ++index) {
        // The default -1 converts to the largest size_t, so when no port is named, none fails.
        if (index == failing) {
            shown.progress.Show(index, ReaderStage::Failed, "no answer");
            continue;
        }
        shown.progress.Show(index, ReaderStage::Writing);
        shown.progress.Show(index, ReaderStage::Verified);
    }
    return shown.written;
}

TEST(ProgressOnATerminal, WithMorePortsThanRowsShowsThoseInProgressAndCounts) {
    // Ten rows: eight port lines, one count line and the cursor's row.
    TerminalProgress shown(10);
    for (std::size_t index = 0; index < 30; ++index) {
        shown.progress.Add(PortName(index));
    }
    // Already after the adds, the last line is a count, because 30 port lines do not fit.
    EXPECT_EQ(shown.screen.Lines().back(), "30 waiting");
    for (std::size_t index = 0; index < 30; ++index) {
        shown.progress.Show(index, ReaderStage::Reading);
    }
    shown.progress.Show(0, ReaderStage::Writing);
    shown.progress.Show(0, ReaderStage::Verified);
    shown.progress.Show(1, ReaderStage::Failed, "no answer");
    // The rows of the ports that finished went to the next ones in progress; the others stayed.
    std::vector<std::string> expected;
    // Port 0 finished first and its row went to port 8; port 1 failed and its row went to port 9.
    // Ports 2 to 7 kept their rows.
    for (const std::size_t port : {8, 9, 2, 3, 4, 5, 6, 7}) {
        expected.push_back(EncodeUtf8(PortName(port)) + "  reading");
    }
    // The counts add up to every port: 1 + 1 + 28 = 30.
    expected.push_back("1 verified, 1 failed, 28 reading");
    expected.push_back("");  // the cursor's row
    EXPECT_EQ(shown.screen.Rows(), expected);
    EXPECT_EQ(shown.screen.Faults(), std::vector<std::string>{});
}

TEST(ProgressOnATerminal, NeverMovesAboveTheFirstRowAndEndsWithEveryPortOnce) {
    // Two rows is the least the display is run with here, a single port line and the cursor's row.
    for (const std::size_t rows : {2, 5, 24}) {
        TerminalProgress shown(rows);
        // Twenty ports with port 7 failing, so the final lines mix verified and failed.
        RunPorts(shown, 20, 7);
        shown.progress.Note("Stopped watching.");
        shown.progress.Close();
        EXPECT_EQ(shown.screen.Faults(), std::vector<std::string>{}) << rows;
        // What the scrollback and the screen hold: the command, each port's last line, and the
        // note where every port had a row; no stale copy of any line.
        std::vector<std::string> expected = {"$ orvane-cli provision"};
        for (std::size_t index = 0; index < 20; ++index) {
            expected.push_back(EncodeUtf8(PortName(index)) +
                               (index == 7 ? "  failed: no answer" : "  verified"));
        }
        if (rows == 24) {
            expected.push_back("Stopped watching.");
        }
        EXPECT_EQ(shown.screen.Lines(), expected) << rows;
    }
}

TEST(ProgressOnATerminal, BytesGrowWithTheEventsNotTheirSquare) {
    TerminalProgress hundred(24);
    TerminalProgress fourHundred(24);
    // Each run starts on a fresh display, and every port costs the same four events: added,
    // reading, writing, verified.
    const double ratio = static_cast<double>(RunPorts(fourHundred, 400)) /
                         static_cast<double>(RunPorts(hundred, 100));
    // Four times the events: about four times the bytes (redrawing every line would be 16).
    EXPECT_LT(ratio, 4.5);
    EXPECT_GT(ratio, 3.5);
}

TEST(Summary, CountsReadersListsFailuresAndTheAntipassbackTurnedOn) {
    std::vector<ReaderOutcome> outcomes(4);
    outcomes[0].port = L"USB Serial Port (COM3)";
    outcomes[0].stage = ReaderStage::Verified;
    // Only ports 0 and 3 carry a former antipassback setting, and only they are listed under the
    // antipassback heading.
    outcomes[0].antipassbackWas = AntipassbackSetting{false, 0};
    outcomes[1].port = L"USB Serial Port (COM4)";
    outcomes[1].stage = ReaderStage::Verified;
    // The port name's ESC is escaped in the failure line, like record fields.
    outcomes[2].port = L"Bridge \x1b[2J (COM5)";
    // Not marked verified and given a reason, this port counts as the one failure and is listed
    // with that reason.
    outcomes[2].reason = "no answer";
    outcomes[3].port = L"USB Serial Port (COM6)";
    outcomes[3].stage = ReaderStage::Verified;
    outcomes[3].antipassbackWas = AntipassbackSetting{true, 120};
    EXPECT_EQ(SummaryText(outcomes, false),
              "3 set up, 1 failed.\n"
              "  Bridge \\x1b[2J (COM5): failed: no answer\n"
              "Antipassback turned on with 60 sec:\n"
              "  USB Serial Port (COM3) (was off with 0 sec)\n"
              "  USB Serial Port (COM6) (was on with 120 sec)\n");
    // With ports 0 and 3 gone, no outcome has a former setting, and the antipassback block is left
    // out entirely.
    outcomes.erase(outcomes.begin());
    outcomes.pop_back();
    EXPECT_EQ(SummaryText(outcomes, false),
              "1 set up, 1 failed.\n  Bridge \\x1b[2J (COM5): failed: no answer\n");
}

TEST(ReaderPorts, AreTheUsbSerialEntriesAndOnlyTheSerialPortIsOpenedAtStart) {
    EXPECT_TRUE(IsReaderPort(L"USB Serial Port (COM3)"));
    EXPECT_TRUE(IsReaderPort(L"USB Serial Device (COM4)"));
    EXPECT_FALSE(IsReaderPort(L"Communications Port (COM1)"));
    EXPECT_FALSE(IsReaderPort(L"Bridge (COM9)"));
    // Opening at start is narrower than being a reader: a "USB Serial Device" is a reader port but
    // not a startup port.
    EXPECT_TRUE(IsStartupPort(L"USB Serial Port (COM3)"));
    EXPECT_FALSE(IsStartupPort(L"USB Serial Device (COM4)"));
}

// What a spreadsheet saves: a byte order mark, CR LF, quoted cells, blanks around cells, a blank
// last line. Empty cells take the profile's values; a parameter without a column keeps the
// profile's value, or none.
TEST(SitePlan, ReadsEachDoorWithItsValuesAndTheProfileFillsTheGaps) {
    // The byte order mark is skipped and header names are trimmed, so " radio_power " matches
    // radio_power. The trailing blank line makes no door.
    const std::string plan =
        "\xEF\xBB\xBF"
        "door,port, radio_power ,pulse_width\r\n"
        "\"Hall, east\",USB Serial Port (COM7),20,\r\n"
        "B12 , /dev/ttyUSB3 ,,50\r\n"
        "\r\n";
    std::vector<PlanDoor> doors;
    std::string error;
    const PartialParameters profile{18, 1500, 40, std::nullopt, std::nullopt};
    ASSERT_TRUE(ParseSitePlan(plan, "p", profile, doors, error)) << error;
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0].door, "Hall, east");
    EXPECT_EQ(doors[0].port, "USB Serial Port (COM7)");
    // Rows count from the header as row 1, so the first door is row 2.
    EXPECT_EQ(doors[0].row, 2u);
    // radio_power 20 overrides the profile's 18; the empty pulse_width cell takes the profile's
    // 40.
    EXPECT_EQ(doors[0].values, (PartialParameters{20, 1500, 40, std::nullopt, std::nullopt}));
    EXPECT_EQ(doors[1].door, "B12");
    EXPECT_EQ(doors[1].port, "/dev/ttyUSB3");
    // The empty radio_power cell takes 18; pulse_width 50 overrides 40. Cells are trimmed, so "B12
    // " becomes B12.
    EXPECT_EQ(doors[1].values, (PartialParameters{18, 1500, 50, std::nullopt, std::nullopt}));

    // With no profile and only buffer_period given, every other value stays empty; LF-only line
    // ends are accepted, and so is a port such as "7".
    ASSERT_TRUE(ParseSitePlan("door,port,buffer_period\nA,7,3\n", "p", std::nullopt, doors, error))
        << error;
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_EQ(doors[0].values,
              (PartialParameters{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3}));
}

// The parser's own refusals (those a user meets are run against readers in provision_test.cpp).
TEST(SitePlan, RefusesNamingTheRowAndTheColumn) {
    // Errors name the file and the row counted from the header. They name the column by header
    // name, or by number when the header cell is empty. The duplicate check ignores case, so COM7
    // and com7 clash.
    const std::pair<const char*, const char*> cases[] = {
        {"door,port,radio_power\n\"A,7,20\n", "p row 2: a quoted cell has no closing"},
        {"door,port,radio_power\nA,7,20,9\n", "p row 2: 4 cells, and the header names 3"},
        {"door,port,radio_power\nA,7,020x\n", "p row 2, column radio_power: \"020x\" is not a"},
        {"door,port,,radio_power\nA,7,,20\n", "p row 1, column 3: no name"},
        {"door,port\nA,7\n", "p row 1: no column of radio_power, timed_interval"},
        {"door,port,radio_power\nA,COM7,20\nB,com7,20\n",
         "p row 3, column port: \"com7\" is named twice (row 2 too)"},
    };
    for (const auto& [plan, complaint] : cases) {
        std::vector<PlanDoor> doors;
        std::string error;
        EXPECT_FALSE(ParseSitePlan(plan, "p", std::nullopt, doors, error)) << plan;
        EXPECT_NE(error.find(complaint), std::string::npos) << plan << " -> " << error;
    }
}

}  // namespace
}  // namespace orvane::cli
