/*
 * Reports each port's progress in one of three modes. In Terminal mode every port's line is kept,
 * and each change redraws the whole block by moving the cursor back over the lines drawn before.
 * In Lines mode only the changed port's line is printed, and Quiet prints nothing through Emit.
 * StageText supplies the stage words, and SummaryText counts the outcomes and lists the ports that
 * did not succeed.
 */
#include "tools/cli/progress.h"

#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// Back to the start of a line and clear it; the terminal's line wrap is off while a redraw runs,
// so that a long line stays one line and the count of lines to go back over stays right.
constexpr const char* kClearLine = "\r\x1b[2K";
constexpr const char* kWrapOff = "\x1b[?7l";
constexpr const char* kWrapOn = "\x1b[?7h";

// Joins the stage words and the detail, so Failed with "timeout" gives "failed: timeout"; an empty
// detail gives just the stage words.
std::string StateText(ReaderStage stage, const std::string& detail) {
    return detail.empty() ? StageText(stage) : std::string(StageText(stage)) + ": " + detail;
}

}  // namespace

// JSON output wins even on a terminal, so progress never mixes with the JSON objects.
Progress::Mode Progress::ModeForOutput(bool json) {
    if (json) {
        return Mode::Quiet;
    }
    return OutputIsTerminal() && TerminalTakesSequences() ? Mode::Terminal : Mode::Lines;
}

std::size_t Progress::Add(const std::wstring& port) {
    // The port is escaped once here, and `lines` only grows, so the returned index stays valid for
    // Show and Remark.
    lines.push_back({EscapeForTerminal(port), StageText(ReaderStage::Waiting), {}});
    if (mode == Mode::Terminal) {
        Redraw();
    }
    return lines.size() - 1;
}

void Progress::Show(std::size_t index, ReaderStage stage, const std::string& detail) {
    // at() throws for an index that Add never returned.
    Line& line = lines.at(index);
    line.state = StateText(stage, detail);
    if (mode == Mode::Terminal) {
        Redraw();
    } else {
        // Lines mode prints only the port that changed, and Quiet mode drops it inside Emit.
        Emit(line.port + ": " + line.state + "\n");
    }
}

void Progress::Remark(std::size_t index, const std::string& remark) {
    Line& line = lines.at(index);
    // The remark stays in the line, and on a terminal each later redraw shows it in parentheses
    // after the state.
    line.remark = remark;
    if (mode == Mode::Terminal) {
        Redraw();
    } else {
        Emit(line.port + ": " + remark + "\n");
    }
}

// Redraw writes directly, so this check is what keeps Quiet silent for the per-event output.
void Progress::Emit(const std::string& text) {
    if (mode != Mode::Quiet) {
        WriteOut(text);
    }
}

void Progress::Redraw() {
    std::string text = kWrapOff;
    // The first redraw has nothing to go back over; after 3 lines, "\x1b[3A" returns to the first
    // of them, and every line is cleared and rewritten, a newly added one at the bottom.
    if (drawn > 0) {
        text += "\x1b[" + std::to_string(drawn) + "A";  // up to the first line
    }
    for (const Line& line : lines) {
        text += kClearLine + line.port + "  " + line.state +
                (line.remark.empty() ? "" : " (" + line.remark + ")") + "\n";
    }
    text += kWrapOn;
    // Each line ends in a newline, so the cursor rests below the block, exactly `drawn` lines
    // under its first line.
    drawn = lines.size();
    WriteOut(text);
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
            // Failed, and any value outside the listed cases, reach the "failed" return below.
            break;
    }
    return "failed";
}

std::string SummaryText(const std::vector<ReaderOutcome>& outcomes, bool check) {
    std::size_t succeeded = 0;
    std::size_t differing = 0;
    std::string details;
    for (const ReaderOutcome& outcome : outcomes) {
        succeeded += outcome.Succeeded() ? 1 : 0;
        differing += outcome.stage == ReaderStage::Differs ? 1 : 0;
        // Every outcome that did not succeed gets a detail line, including one that differs, with
        // its reason.
        if (!outcome.Succeeded()) {
            details += "  " + EscapeForTerminal(outcome.port) + ": " +
                       StateText(outcome.stage, outcome.reason) + "\n";
        }
    }
    // Whatever neither succeeded nor differs counts as failed: 5 outcomes with 3 succeeded and 1
    // differing give 1 failed.
    const std::size_t failed = outcomes.size() - succeeded - differing;
    const std::string counts =
        check ? std::to_string(succeeded) + " match the profile, " + std::to_string(differing) +
                    " differ from it, " + std::to_string(failed) + " failed."
              : std::to_string(succeeded) + " set up, " + std::to_string(failed) + " failed.";
    return counts + "\n" + details;
}

}  // namespace orvane::cli
