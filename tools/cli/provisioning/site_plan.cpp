/*
 * Turns CSV text into one PlanDoor per door row, in stages: the byte order mark is dropped,
 * SplitRows cuts the text into numbered rows of cells and drops blank ones, ReadHeader maps the
 * first row's names to Column kinds, and ReadDoor fills a PlanDoor from each later row. A
 * NamedBefore shared by all rows catches a door or a port named a second time. The profile, when
 * given, seeds every door's values and fills its empty value cells. The first fault ends the parse
 * with `error` set, and `doors` is only replaced once every row has been read.
 */
#include "tools/cli/provisioning/site_plan.h"

#include <algorithm>
#include <map>

#include "foundation/code_pages.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

using Cells = std::vector<std::string>;

struct CsvRow {
    std::size_t number = 0;  // as a spreadsheet numbers it
    Cells cells;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDoorColumn = "door";
constexpr std::string_view kPortColumn = "port";

// Only spaces and tabs count as blanks: "  a b\t" gives "a b", and an all-blank text gives an
// empty string.
std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The user's text, quoted and safe to show.
std::string Shown(std::string_view text) {
    return "\"" + EscapeForTerminal(DecodeUtf8(text)) + "\"";
}

// The rows of the CSV text; false with `error` when a quoted cell never ends.
bool SplitRows(std::string_view text, const std::string& source, std::vector<CsvRow>& rows,
               std::string& error) {
    // Numbering starts at 1 for the header and goes up at every line end, even for a row that is
    // dropped as blank, so numbers stay in step with the spreadsheet's.
    CsvRow row{1, {}};
    std::string cell;
    bool quoted = false;
    bool wasQuoted = false;
    // A cell that was quoted keeps the blanks inside its quotes; any other cell is trimmed.
    const auto endCell = [&] {
        row.cells.push_back(wasQuoted ? cell : Trimmed(cell));
        cell.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        // A row whose cells are all empty, such as ",," (three empty cells), is skipped but still
        // takes its number.
        const bool blank = std::all_of(row.cells.begin(), row.cells.end(),
                                       [](const std::string& each) { return each.empty(); });
        if (!blank) {
            rows.push_back(row);
        }
        row = CsvRow{row.number + 1, {}};
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote: "a""b" gives a"b, and the second
            // quote is stepped over.
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                cell += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && Trimmed(cell).empty()) {
            cell.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            endCell();
        } else if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            at += c == '\r' ? 1 : 0;
            endRow();
        } else {
            cell += c;
        }
    }
    // Quotes still open at the end of the text; the row number is that of the row the cell began
    // in, since line ends inside quotes do not advance it.
    if (quoted) {
        error = source + " row " + std::to_string(row.number) +
                ": a quoted cell has no closing double quote.";
        return false;
    }
    // Ends the last row when the text has no final line end; when it has one, this row is empty
    // and skipped as blank.
    endRow();
    return true;
}

// What a header column is: the door, the port, or a written parameter (its index).
struct Column {
    // `parameter` is an index into kWrittenParameters and means something only for Kind::Value.
    enum class Kind { Door, Port, Value } kind;
    std::size_t parameter = 0;
    std::string name;
};

// The value column names, comma separated, in kWrittenParameters order, for error messages.
std::string ValueColumns() {
    std::string names;
    for (const Parameter parameter : kWrittenParameters) {
        names += (names.empty() ? "" : ", ") + ColumnName(Describe(parameter));
    }
    return names;
}

std::string KnownColumns() {
    return std::string(kDoorColumn) + ", " + std::string(kPortColumn) + ", " + ValueColumns();
}

// Names must match exactly, case included; an empty name matches nothing.
std::optional<Column> ColumnNamed(const std::string& name) {
    if (name == kDoorColumn) return Column{Column::Kind::Door, 0, name};
    if (name == kPortColumn) return Column{Column::Kind::Port, 0, name};
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        if (name == ColumnName(Describe(kWrittenParameters[index]))) {
            return Column{Column::Kind::Value, index, name};
        }
    }
    return std::nullopt;
}

std::string At(const std::string& source, std::size_t row, const std::string& column) {
    return source + " row " + std::to_string(row) + ", column " + column + ": ";
}

// Columns are numbered from 1 in messages, and an unknown name is reported before a repeated one;
// door and port are only checked for once every name is known.
bool ReadHeader(const CsvRow& header, const std::string& source, std::vector<Column>& columns,
                std::string& error) {
    for (std::size_t index = 0; index < header.cells.size(); ++index) {
        const std::string& name = header.cells[index];
        const std::string where = source + " row 1, column " + std::to_string(index + 1) + ": ";
        const std::optional<Column> column = ColumnNamed(name);
        if (!column) {
            error = where + (name.empty() ? "no name" : "unknown column " + Shown(name)) +
                    "; a plan's columns are " + KnownColumns() + ".";
            return false;
        }
        if (std::any_of(columns.begin(), columns.end(),
                        [&](const Column& each) { return each.name == name; })) {
            error = where + "the column " + Shown(name) + " is named twice.";
            return false;
        }
        columns.push_back(*column);
    }
    for (const std::string_view needed : {kDoorColumn, kPortColumn}) {
        if (std::none_of(columns.begin(), columns.end(),
                         [&](const Column& each) { return each.name == needed; })) {
            error = source + " row 1: no \"" + std::string(needed) +
                    "\" column; a plan's header names door, port and the values it sets.";
            return false;
        }
    }
    return true;
}

// Lowers ASCII letters only; bytes of multibyte UTF-8 characters are at least 0x80 and pass
// unchanged, so "COM3" and "com3" meet but non-ASCII case does not.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Where each door and port was named first, to refuse a second naming.
struct NamedBefore {
    std::map<std::string, std::size_t> doors;
    // Door names are compared exactly as written, ports after Lowered.
    std::map<std::string, std::size_t> ports;  // lowered
};

bool TakeName(const std::string& text, const Column& column, const CsvRow& row,
              const std::string& source, std::map<std::string, std::size_t>& seen,
              std::string& name, std::string& error) {
    if (text.empty()) {
        error = At(source, row.number, column.name) + "empty; every row names its door and port.";
        return false;
    }
    const std::string key = column.kind == Column::Kind::Port ? Lowered(text) : text;
    // emplace keeps the first row, so a door "A" on rows 2 and 5 is reported on row 5 with "(row 2
    // too)"; the name stored is the text as typed, not its lowered key.
    const auto [first, fresh] = seen.emplace(key, row.number);
    if (!fresh) {
        error = At(source, row.number, column.name) + Shown(text) + " is named twice (row " +
                std::to_string(first->second) + " too).";
        return false;
    }
    name = text;
    return true;
}

bool TakeValue(const std::string& text, const Column& column, const CsvRow& row,
               const std::string& source, const std::optional<PartialParameters>& profile,
               PlanDoor& door, std::string& error) {
    const ParameterDescription& parameter = Describe(kWrittenParameters[column.parameter]);
    // An empty cell takes the profile's value when it holds one; otherwise the message says
    // whether the profile lacks that key or no profile was given.
    if (text.empty()) {
        if (profile && (*profile)[column.parameter]) {
            door.values[column.parameter] = (*profile)[column.parameter];
            return true;
        }
        error = At(source, row.number, column.name) + "empty, and " +
                (profile ? std::string("the profile holds no ") + parameter.jsonKey
                         : std::string("no --from PROFILE fills it")) +
                "; give a value.";
        return false;
    }
    std::int32_t value = 0;
    // ParseParameterValue sets `error` itself, using the row, column and quoted text as its
    // prefix.
    if (!ParseParameterValue(parameter, text, At(source, row.number, column.name) + Shown(text),
                             value, error)) {
        return false;
    }
    door.values[column.parameter] = value;
    return true;
}

bool ReadDoor(const CsvRow& row, const std::vector<Column>& columns, const std::string& source,
              const std::optional<PartialParameters>& profile, NamedBefore& named, PlanDoor& door,
              std::string& error) {
    // Fewer cells than columns are allowed: the missing cells count as empty (see `text` below),
    // so a short row still needs its door and port.
    if (row.cells.size() > columns.size()) {
        error = source + " row " + std::to_string(row.number) + ": " +
                std::to_string(row.cells.size()) + " cells, and the header names " +
                std::to_string(columns.size()) + " columns.";
        return false;
    }
    door.row = row.number;
    if (profile) {
        // Seeding from the profile keeps its values for the parameters that have no column.
        door.values = *profile;
    }
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const Column& column = columns[index];
        const std::string text = index < row.cells.size() ? row.cells[index] : std::string();
        // Door and port names go to separate maps, so a door may share its text with a port.
        const bool taken = column.kind == Column::Kind::Door
                               ? TakeName(text, column, row, source, named.doors, door.door, error)
                           : column.kind == Column::Kind::Port
                               ? TakeName(text, column, row, source, named.ports, door.port, error)
                               : TakeValue(text, column, row, source, profile, door, error);
        if (!taken) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseSitePlan(std::string_view text, const std::string& source,
                   const std::optional<PartialParameters>& profile, std::vector<PlanDoor>& doors,
                   std::string& error) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<CsvRow> rows;
    if (!SplitRows(text, source, rows, error)) {
        return false;
    }
    if (rows.empty()) {
        error = source + " is empty: a plan is a header row (door, port and the values it sets) " +
                "and a row per door.";
        return false;
    }
    std::vector<Column> columns;
    if (!ReadHeader(rows.front(), source, columns, error)) {
        return false;
    }
    // A given profile counts even when it holds no value at all.
    const bool setsSomething =
        profile || std::any_of(columns.begin(), columns.end(), [](const Column& column) {
            return column.kind == Column::Kind::Value;
        });
    if (!setsSomething) {
        error = source + " row 1: no column of " + ValueColumns() +
                ", and no --from PROFILE: the plan gives no values.";
        return false;
    }
    // Only the header row is left after blank rows were dropped.
    if (rows.size() == 1) {
        error = source + " holds no door: give a row per door below the header.";
        return false;
    }
    NamedBefore named;
    std::vector<PlanDoor> read;
    // Starts at 1 to skip the header.
    for (std::size_t index = 1; index < rows.size(); ++index) {
        PlanDoor door;
        if (!ReadDoor(rows[index], columns, source, profile, named, door, error)) {
            return false;
        }
        read.push_back(std::move(door));
    }
    doors = std::move(read);
    return true;
}

}  // namespace orvane::cli
