#include "tools/cli/provisioning/commissioning_record.h"

#include <cstdio>
#include <vector>

#include "foundation/code_pages.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// The configuration's columns that have a before and an after, and their key in
// ConfigurationJson.
struct ValueColumn {
    const char* name;
    const char* jsonKey;
};
constexpr ValueColumn kValueColumns[] = {
    {"radio_power", "radioPower"},
    {"timed_interval", "queryPeriod"},
    {"pulse_width", "pulseWidth"},
    {"pulse_period", "pulsePeriod"},
    {"buffer_period", "bufferPeriod"},
    {"antipassback", "antipassbackEnabled"},
    {"antipassback_period", "antipassbackPeriod"},
};

// The reader's facts, from the first configuration read.
constexpr ValueColumn kFactColumns[] = {
    {"firmware_version", "firmwareVersion"},
    {"firmware_crc", "firmwareCrc"},
    {"module_version", "moduleVersion"},
};

constexpr const char* kLeadingColumns[] = {"time", "port", "device", "result", "reason"};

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

// A value of ConfigurationJson as a cell: numbers as digits, booleans as on/off, text as it is.
std::string Cell(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? "on" : "off";
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

std::string Cell(const std::optional<nlohmann::ordered_json>& values, const char* key) {
    return values ? Cell(values->at(key)) : std::string();
}

std::optional<nlohmann::ordered_json> JsonOf(const std::optional<CurrentConfiguration>& read) {
    return read ? std::optional<nlohmann::ordered_json>(ConfigurationJson(*read)) : std::nullopt;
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
    std::vector<std::string> names(std::begin(kLeadingColumns), std::end(kLeadingColumns));
    for (const ValueColumn& column : kFactColumns) {
        names.push_back(column.name);
    }
    names.push_back("reader_text");
    for (const ValueColumn& column : kValueColumns) {
        names.push_back(std::string(column.name) + "_before");
        names.push_back(std::string(column.name) + "_after");
    }
    return JoinRow(names);
}

std::string RecordRow(const ReaderOutcome& outcome) {
    const std::optional<nlohmann::ordered_json> before = JsonOf(outcome.before);
    const std::optional<nlohmann::ordered_json> after = JsonOf(outcome.after);
    std::vector<std::string> fields = {
        UtcTimeStamp(outcome.time),
        ShowDevicePath(EncodeUtf8(outcome.port)),
        ShowDevicePath(outcome.device),
        outcome.Succeeded() ? "ok" : "failed",
        outcome.reason,
    };
    for (const ValueColumn& column : kFactColumns) {
        fields.push_back(Cell(before, column.jsonKey));
    }
    fields.push_back(outcome.before ? EscapeForTerminal(outcome.before->LogText()) : "");
    for (const ValueColumn& column : kValueColumns) {
        fields.push_back(Cell(before, column.jsonKey));
        fields.push_back(Cell(after, column.jsonKey));
    }
    return JoinRow(fields);
}

bool CommissioningRecord::Prepare(const std::string& path, std::string& error) {
    return file.Prepare(path, RecordHeader(), error);
}

bool CommissioningRecord::Append(const ReaderOutcome& outcome, std::string& error) {
    if (file.Append(RecordRow(outcome), error)) {
        return true;
    }
    error = ShowDevicePath(EncodeUtf8(outcome.port)) + ": " + error;
    return false;
}

}  // namespace orvane::cli
