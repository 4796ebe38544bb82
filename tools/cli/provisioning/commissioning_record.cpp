#include "tools/cli/provisioning/commissioning_record.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "foundation/code_pages.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// A configuration's value as a cell.
using CellOf = std::function<std::string(const CurrentConfiguration&)>;

struct Column {
    std::string name;
    CellOf cell;
};

// The reader's facts, from the first configuration read, as `get` shows them.
const Column kFactColumns[] = {
    {"firmware_version",
     [](const CurrentConfiguration& c) {
         return EncodeUtf8(FormatVersion(c.firmwareVersionMajor, c.firmwareVersionMinor));
     }},
    {"firmware_crc",
     [](const CurrentConfiguration& c) { return EncodeUtf8(FormatFirmwareCrc(c.firmwareCrc)); }},
    {"module_version",
     [](const CurrentConfiguration& c) {
         return EncodeUtf8(FormatVersion(c.moduleVersionMajor, c.moduleVersionMinor));
     }},
};

// The columns with a before and an after: every parameter of the table under its record name,
// the antipassback flag (on/off) after the written ones.
std::vector<Column> ValueColumns() {
    std::vector<Column> columns;
    ForEachField(
        [&](const ParameterDescription& row) {
            columns.push_back(
                {ColumnName(row), [parameter = row.parameter](const CurrentConfiguration& c) {
                     return std::to_string(c.parameters[parameter]);
                 }});
        },
        [&] {
            columns.push_back({"antipassback", [](const CurrentConfiguration& c) {
                                   return std::string(c.AntipassbackOn() ? "on" : "off");
                               }});
        });
    return columns;
}

constexpr const char* kLeadingColumns[] = {"time", "port", "device", "result", "reason"};

// Added at the end after the others, so that a record without it is recognised.
constexpr const char* kDoorColumn = "door";

// Quoting every separator a spreadsheet may be set to (comma, semicolon, tab) keeps each field
// one cell whatever the setting: a cell starts only where a field starts, and the formula guard
// there is enough.
bool NeedsQuotes(std::string_view text) {
    return text.find_first_of(",;\t\"\r\n") != std::string_view::npos;
}

bool LooksLikeFormula(std::string_view text) {
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string Cell(const std::optional<CurrentConfiguration>& read, const CellOf& cell) {
    return read ? cell(*read) : std::string();
}

std::vector<std::string> ColumnNames() {
    std::vector<std::string> names(std::begin(kLeadingColumns), std::end(kLeadingColumns));
    for (const Column& column : kFactColumns) {
        names.push_back(column.name);
    }
    names.push_back("reader_text");
    for (const Column& column : ValueColumns()) {
        names.push_back(column.name + "_before");
        names.push_back(column.name + "_after");
    }
    return names;
}

std::string JoinRow(const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& field : fields) {
        row += (row.empty() ? "" : ",") + CsvField(field);
    }
    return row + "\r\n";
}

}  // namespace

std::string CsvField(std::string_view text) {
    std::string field = LooksLikeFormula(text) ? "'" : "";
    field += text;
    if (!NeedsQuotes(field)) {
        return field;
    }
    std::string quoted = "\"";
    for (const char character : field) {
        quoted += character == '"' ? std::string("\"\"") : std::string(1, character);
    }
    return quoted + "\"";
}

std::string UtcTimeStamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string RecordHeader() {
    std::vector<std::string> names = ColumnNames();
    names.push_back(kDoorColumn);
    return JoinRow(names);
}

std::string RecordRow(const ReaderOutcome& outcome) {
    std::vector<std::string> fields = {
        UtcTimeStamp(outcome.time),
        ShowDevicePath(EncodeUtf8(outcome.port)),
        ShowDevicePath(outcome.device),
        outcome.Succeeded() ? "ok" : "failed",
        outcome.reason,
    };
    for (const Column& column : kFactColumns) {
        fields.push_back(Cell(outcome.before, column.cell));
    }
    fields.push_back(outcome.before ? EscapeForTerminal(outcome.before->LogText()) : "");
    for (const Column& column : ValueColumns()) {
        fields.push_back(Cell(outcome.before, column.cell));
        fields.push_back(Cell(outcome.after, column.cell));
    }
    fields.push_back(EscapeForTerminal(DecodeUtf8(outcome.door)));
    return JoinRow(fields);
}

namespace {

std::string HeaderWithoutDoor() { return JoinRow(ColumnNames()); }

// Whether the file at `path` starts with the header of a record from before the door column.
bool StartsWithoutDoor(const std::string& path) {
    const std::string header = HeaderWithoutDoor();
#if defined(_WIN32)
    std::ifstream file(std::filesystem::path(DecodeUtf8(path)), std::ios::binary);
#else
    std::ifstream file(path, std::ios::binary);
#endif
    std::string start(header.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    return record_file::StartsWithHeader(start, header);
}

}  // namespace

bool CommissioningRecord::Prepare(const std::string& path, std::string& error) {
    if (file.Prepare(path, RecordHeader(), error)) {
        return true;
    }
    // Prepare has found a regular file by now, which may be read.
    const std::string shown = record_file::ShownPath(path);
    if (error == record_file::ForeignRefusal(shown) && StartsWithoutDoor(path)) {
        error = "the record " + shown +
                " was written by an earlier orvane-cli, without the door column at its end; no "
                "row is added to it, so that its rows keep one layout: give a new file with "
                "--record (the old one stays as it is).";
    }
    return false;
}

bool CommissioningRecord::Append(const ReaderOutcome& outcome, std::string& error) {
    if (file.Append(RecordRow(outcome), error)) {
        return true;
    }
    error = ShowDevicePath(EncodeUtf8(outcome.port)) + ": " + error;
    return false;
}

}  // namespace orvane::cli
