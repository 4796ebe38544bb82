#pragma once
// What `provision` and `check` show while they run. On a terminal: one line per port, redrawn
// in place with plain control sequences (waiting, reading, writing, verified, failed: why).
// Elsewhere (a pipe, a file): one plain line per event. With --json: nothing but the objects.
// Only the thread that runs the command calls it.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/cli/provision_steps.h"

namespace orvane::cli {

class Progress {
public:
    enum class Mode { Terminal, Lines, Quiet };

    explicit Progress(Mode shown) : mode(shown) {}

    /// The mode for standard output: Quiet for JSON, Terminal when standard output is a terminal
    /// that takes control sequences, Lines otherwise.
    static Mode ModeForOutput(bool json);

    /// A new port, shown as waiting; its index for Show.
    std::size_t Add(const std::wstring& port);

    /// The port has moved on; `detail` is the reason of a failure or a difference.
    void Show(std::size_t index, ReaderStage stage, const std::string& detail = {});

    /// A remark about the port (the antipassback change): its own line, or beside its stage on a
    /// terminal.
    void Remark(std::size_t index, const std::string& remark);

private:
    struct Line {
        std::string port;  // escaped for a terminal
        std::string state;
        std::string remark;
    };
    void Emit(const std::string& text);
    void Redraw();

    Mode mode;
    std::vector<Line> lines;
    std::size_t drawn = 0;  // lines on the screen that the next redraw goes back over
};

/// The words of a stage: "waiting", "reading", "no answer yet, trying again", "writing",
/// "verified", "matches the profile", "differs", "failed".
const char* StageText(ReaderStage stage);

/// The closing summary: "3 set up, 1 failed." (or for `check`: "2 match the profile, 1 differs,
/// 0 failed."), then each port that did not succeed with its reason, one per line.
std::string SummaryText(const std::vector<ReaderOutcome>& outcomes, bool check);

/// True on a terminal that takes control sequences (on Windows: once they are switched on for
/// the console).
bool TerminalTakesSequences();

}  // namespace orvane::cli
