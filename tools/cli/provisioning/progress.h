#pragma once
// What `provision` and `check` show while they run. On a terminal: one line per port, kept in
// place with plain control sequences (waiting, reading, writing, verified, failed: why); only the
// lines that changed are written again, and the display never reaches above the terminal's first
// row. With more ports than the terminal has rows it shows the ports in progress and a line of
// counts, and Close lists every port at the end. Elsewhere (a pipe, a file): one plain line per
// event. With --json: nothing but the objects. Only the thread that runs the command calls it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/provisioning/provision_steps.h"

namespace orvane::cli {

struct TerminalSize {
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool operator==(const TerminalSize&) const = default;
};

/// The size of the terminal standard output goes to; none when it is no terminal or tells none.
/// (terminal_sequences_linux.cpp, terminal_sequences_win32.cpp)
std::optional<TerminalSize> OutputTerminalSize();

class Progress {
public:
    enum class Mode { Terminal, Lines, Quiet };
    using Writer = std::function<void(std::string_view)>;
    using SizeSource = std::function<std::optional<TerminalSize>()>;

    /// The size taken when the terminal tells none.
    static constexpr TerminalSize kAssumedSize{24, 80};

    /// Writes to standard output (WriteOut); on a terminal the size is read again for every
    /// redraw, so a resized terminal is followed.
    explicit Progress(Mode shown);
    Progress(Mode shown, Writer writer, SizeSource size);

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

    /// A line about the whole run (plain text of the program's own): below the ports on a
    /// terminal, replacing the note before; a line of its own elsewhere.
    void Note(const std::string& text);

    /// Ends the display before the summary. On a terminal where not every port had a line of its
    /// own, writes every port's line with its last state in place of the display.
    void Close();

private:
    struct Line {
        std::string port;  // escaped for a terminal
        ReaderStage stage = ReaderStage::Waiting;
        std::string state;
        std::string remark;
    };
    void Emit(const std::string& text);
    void Redraw();
    std::vector<std::string> Layout(std::size_t rows);
    void ChooseShownPorts(std::size_t rows);
    std::string CountsText() const;
    void MoveTo(std::size_t row, std::string& text);

    Mode mode;
    Writer write;
    SizeSource sizeSource;
    std::vector<Line> lines;
    std::string note;
    // The display's rows as the terminal shows them; the cursor waits at the start of the row
    // below them between redraws.
    std::vector<std::string> screen;
    std::size_t cursorRow = 0;
    std::optional<TerminalSize> drawnSize;
    bool compact = false;            // the last layout showed only the ports in progress
    std::vector<std::size_t> shown;  // those ports, by row, while compact
    std::vector<bool> portShown;     // by port index
};

/// The words of a stage: "waiting", "reading", "no answer yet, trying again", "writing",
/// "verified", "matches the profile", "differs", "failed".
const char* StageText(ReaderStage stage);

/// The closing summary: "3 set up, 1 failed." (or for `check`: "2 match the profile, 1 differ
/// from it, 0 failed."), then each port that did not succeed with its reason, one per line, then
/// the readers whose antipassback a verified write turned on ("Antipassback turned on with 60 sec:"
/// and "  PORT (was off with 0 sec)" lines).
std::string SummaryText(const std::vector<ReaderOutcome>& outcomes, bool check);

/// True on a terminal that takes control sequences (on Windows: once they are switched on for
/// the console).
bool TerminalTakesSequences();

}  // namespace orvane::cli
