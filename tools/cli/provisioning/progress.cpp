#include "tools/cli/provisioning/progress.h"

#include <algorithm>
#include <utility>

#include "protocol/configuration.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// Back to the start of a line and clear it; the terminal's line wrap is off while a redraw runs,
// so that a long line stays one line and the rows to go back over stay counted right.
constexpr const char* kClearLine = "\r\x1b[2K";
constexpr const char* kWrapOff = "\x1b[?7l";
constexpr const char* kWrapOn = "\x1b[?7h";
// A row whose content the terminal may have changed (it was resized): never a line's text, which
// holds no raw control character.
const std::string kUnknownRow = "\x1b";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The counts line while not every port has a row, in this order; stages without a port left out.
constexpr std::pair<ReaderStage, const char*> kCountWords[] = {
    {ReaderStage::Verified, "verified"}, {ReaderStage::Matches, "matching"},
    {ReaderStage::Differs, "differing"}, {ReaderStage::Failed, "failed"},
    {ReaderStage::Writing, "writing"},   {ReaderStage::Retrying, "trying again"},
    {ReaderStage::Reading, "reading"},   {ReaderStage::Waiting, "waiting"},
};

std::string StateText(ReaderStage stage, const std::string& detail) {
    return detail.empty() ? StageText(stage) : std::string(StageText(stage)) + ": " + detail;
}

bool InProgress(ReaderStage stage) {
    return stage == ReaderStage::Reading || stage == ReaderStage::Retrying ||
           stage == ReaderStage::Writing;
}

}  // namespace

Progress::Progress(Mode given)
    : Progress(
          given, [](std::string_view text) { WriteOut(text); }, OutputTerminalSize) {}

Progress::Progress(Mode given, Writer writer, SizeSource size)
    : mode(given), write(std::move(writer)), sizeSource(std::move(size)) {}

Progress::Mode Progress::ModeForOutput(bool json) {
    if (json) {
        return Mode::Quiet;
    }
    return OutputIsTerminal() && TerminalTakesSequences() ? Mode::Terminal : Mode::Lines;
}

std::size_t Progress::Add(const std::wstring& port) {
    lines.push_back(
        {ShowPortName(port), ReaderStage::Waiting, StageText(ReaderStage::Waiting), {}});
    portShown.push_back(false);
    if (mode == Mode::Terminal) {
        Redraw();
    }
    return lines.size() - 1;
}

void Progress::Show(std::size_t index, ReaderStage stage, const std::string& detail) {
    Line& line = lines.at(index);
    line.stage = stage;
    line.state = StateText(stage, detail);
    if (mode == Mode::Terminal) {
        Redraw();
    } else {
        Emit(line.port + ": " + line.state + "\n");
    }
}

void Progress::Remark(std::size_t index, const std::string& remark) {
    Line& line = lines.at(index);
    line.remark = remark;
    if (mode == Mode::Terminal) {
        Redraw();
    } else {
        Emit(line.port + ": " + remark + "\n");
    }
}

void Progress::Note(const std::string& text) {
    note = text;
    if (mode == Mode::Terminal) {
        Redraw();
    } else {
        Emit(text + "\n");
    }
}

void Progress::Close() {
    if (mode != Mode::Terminal || !compact) {
        return;
    }
    // Every port has more rows than the display had: each of them is overwritten.
    std::string text = kWrapOff;
    MoveTo(0, text);
    for (const Line& line : lines) {
        text += kClearLine + line.port + "  " + line.state +
                (line.remark.empty() ? "" : " (" + line.remark + ")") + "\n";
    }
    write(text + kWrapOn);
    screen.clear();
    cursorRow = 0;
    compact = false;
}

void Progress::Emit(const std::string& text) {
    if (mode != Mode::Quiet) {
        write(text);
    }
}

void Progress::MoveTo(std::size_t row, std::string& text) {
    if (row < cursorRow) {
        text += "\x1b[" + std::to_string(cursorRow - row) + "A";
    } else if (row > cursorRow) {
        text += "\x1b[" + std::to_string(row - cursorRow) + "B";
    }
    cursorRow = row;
}

void Progress::Redraw() {
    std::optional<TerminalSize> told = sizeSource ? sizeSource() : std::nullopt;
    const TerminalSize size = told && told->rows > 0 ? *told : kAssumedSize;
    if (drawnSize && *drawnSize != size) {
        // The terminal may have moved or rewrapped the rows: those above its first row are out
        // of reach, the others are written again.
        const std::size_t reachable =
            std::min(screen.size(), std::max<std::size_t>(size.rows, 2) - 1);
        screen.erase(screen.begin(), screen.end() - static_cast<std::ptrdiff_t>(reachable));
        std::fill(screen.begin(), screen.end(), kUnknownRow);
        cursorRow = screen.size();
    }
    drawnSize = size;

    const std::vector<std::string> wanted = Layout(size.rows);
    std::string text;
    for (std::size_t row = 0; row < std::min(wanted.size(), screen.size()); ++row) {
        if (wanted[row] != screen[row]) {
            MoveTo(row, text);
            text += kClearLine + wanted[row];
            screen[row] = wanted[row];
        }
    }
    for (std::size_t row = wanted.size(); row < screen.size(); ++row) {
        MoveTo(row, text);
        text += kClearLine;
    }
    screen.resize(std::min(screen.size(), wanted.size()));
    MoveTo(screen.size(), text);
    for (std::size_t row = screen.size(); row < wanted.size(); ++row) {
        text += kClearLine + wanted[row] + "\n";
        screen.push_back(wanted[row]);
        cursorRow = screen.size();
    }
    if (!text.empty()) {
        write(kWrapOff + text + "\r" + kWrapOn);
    }
}

// The rows to show in `rows` rows of the terminal: one fewer, since the cursor waits below them.
std::vector<std::string> Progress::Layout(std::size_t rows) {
    const std::size_t capacity = std::max<std::size_t>(rows, 2) - 1;
    const std::size_t noteRows = note.empty() ? 0 : 1;
    std::vector<std::string> wanted;
    compact = lines.size() + noteRows > capacity;
    ChooseShownPorts(compact && capacity > noteRows + 1 ? capacity - noteRows - 1 : 0);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!compact || index < shown.size()) {
            const Line& line = lines[compact ? shown[index] : index];
            wanted.push_back(line.port + "  " + line.state +
                             (line.remark.empty() ? "" : " (" + line.remark + ")"));
        }
    }
    if (compact) {
        wanted.push_back(CountsText());
    }
    if (noteRows > 0 && wanted.size() < capacity) {
        wanted.push_back(note);
    }
    return wanted;
}

// Keeps up to `count` ports in progress on rows of their own. A port that is no longer in
// progress gives its row to the next one that is, so that the other rows stay as they are; a row
// nobody takes is filled from the last row.
void Progress::ChooseShownPorts(std::size_t count) {
    for (std::size_t& index : shown) {
        if (!InProgress(lines[index].stage)) {
            portShown[index] = false;
            index = kNone;
        }
    }
    std::size_t next = 0;
    const auto nextWaiting = [&]() -> std::size_t {
        while (next < lines.size() && (portShown[next] || !InProgress(lines[next].stage))) {
            ++next;
        }
        return next < lines.size() ? next : kNone;
    };
    for (std::size_t& index : shown) {
        if (index == kNone && (index = nextWaiting()) != kNone) {
            portShown[index] = true;
        }
    }
    while (shown.size() < count) {
        const std::size_t index = nextWaiting();
        if (index == kNone) {
            break;
        }
        portShown[index] = true;
        shown.push_back(index);
    }
    for (std::size_t row = 0; row < shown.size();) {
        if (shown[row] != kNone) {
            ++row;
            continue;
        }
        shown[row] = shown.back();
        shown.pop_back();
    }
    while (shown.size() > count) {
        portShown[shown.back()] = false;
        shown.pop_back();
    }
}

std::string Progress::CountsText() const {
    std::string text;
    for (const auto& counted : kCountWords) {
        const auto count = std::count_if(lines.begin(), lines.end(), [&](const Line& line) {
            return line.stage == counted.first;
        });
        if (count > 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + counted.second;
        }
    }
    return text;
}

const char* StageText(ReaderStage stage) {
    switch (stage) {
        case ReaderStage::Waiting:
            return "waiting";
        case ReaderStage::Reading:
            return "reading";
        case ReaderStage::Retrying:
            return "no answer yet, trying again";
        case ReaderStage::Writing:
            return "writing";
        case ReaderStage::Verified:
            return "verified";
        case ReaderStage::Matches:
            return "matches the profile";
        case ReaderStage::Differs:
            return "differs";
        case ReaderStage::Failed:
            break;
    }
    return "failed";
}

std::string SummaryText(const std::vector<ReaderOutcome>& outcomes, bool check) {
    std::size_t succeeded = 0;
    std::size_t differing = 0;
    std::string details;
    std::string turnedOn;
    for (const ReaderOutcome& outcome : outcomes) {
        succeeded += outcome.Succeeded() ? 1 : 0;
        differing += outcome.stage == ReaderStage::Differs ? 1 : 0;
        if (!outcome.Succeeded()) {
            details += "  " + ShowPortName(ReaderName(outcome)) + ": " +
                       StateText(outcome.stage, outcome.reason) + "\n";
        }
        if (outcome.stage == ReaderStage::Verified && outcome.antipassbackWas) {
            const AntipassbackSetting& was = *outcome.antipassbackWas;
            turnedOn += "  " + ShowPortName(ReaderName(outcome)) + " (was " +
                        (was.on ? "on" : "off") + " with " + std::to_string(was.period) + " sec)\n";
        }
    }
    const std::size_t failed = outcomes.size() - succeeded - differing;
    const std::string counts =
        check ? std::to_string(succeeded) + " match the profile, " + std::to_string(differing) +
                    " differ from it, " + std::to_string(failed) + " failed."
              : std::to_string(succeeded) + " set up, " + std::to_string(failed) + " failed.";
    if (!turnedOn.empty()) {
        turnedOn = "Antipassback turned on with " + std::to_string(kAntipassbackPeriodSent) +
                   " sec:\n" + turnedOn;
    }
    return counts + "\n" + details + turnedOn;
}

}  // namespace orvane::cli
