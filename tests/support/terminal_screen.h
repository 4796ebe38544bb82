#pragma once
// A terminal of a given height as a display drawn with control sequences meets it: cursor up and
// down, carriage return, erase line and line wrap off and on are obeyed; text overwrites what is
// there; a line break on the last row scrolls the top row into the scrollback. A move up past the
// first row (which a terminal refuses, leaving the drawing out of place) and any other sequence
// are kept as faults for the test to report.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

class TerminalScreen {
public:
    /// `rows` rows; `above` is what was written before (its last line holds the cursor).
    TerminalScreen(std::size_t rows, std::vector<std::string> above)
        : height(rows), lines(std::move(above)) {
        row = lines.size() - 1;
        top = lines.size() > height ? lines.size() - height : 0;
    }

    void Feed(std::string_view output) {
        for (std::size_t at = 0; at < output.size(); ++at) {
            const char c = output[at];
            if (c == '\x1b') {
                at = Sequence(output, at);
            } else if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                if (++row == lines.size()) {
                    lines.emplace_back();
                }
                top = std::max(top, row + 1 > height ? row + 1 - height : 0);
                column = 0;  // the terminal's own carriage return (onlcr)
            } else {
                std::string& line = lines[row];
                if (line.size() <= column) {
                    line.resize(column + 1, ' ');
                }
                line[column++] = c;
            }
        }
    }

    /// Every line written, the scrollback's and the screen's, without empty lines at the end.
    std::vector<std::string> Lines() const {
        std::vector<std::string> all = lines;
        while (!all.empty() && all.back().empty()) {
            all.pop_back();
        }
        return all;
    }

    /// The rows the terminal shows now.
    std::vector<std::string> Rows() const {
        return {lines.begin() + static_cast<std::ptrdiff_t>(top), lines.end()};
    }

    /// "moved up N rows past the first row", "unexpected sequence ESC [x": empty when none.
    const std::vector<std::string>& Faults() const { return faults; }

private:
    // Obeys the sequence that starts at `at`; where it ends.
    std::size_t Sequence(std::string_view output, std::size_t at) {
        const std::size_t end = output.find_first_not_of("0123456789?", at + 2);
        if (output.substr(at, 2) != "\x1b[" || end == std::string_view::npos) {
            faults.push_back("a sequence cut off or not a CSI sequence");
            return output.size();
        }
        const std::string parameter(output.substr(at + 2, end - at - 2));
        const std::size_t count = parameter.empty() || parameter[0] == '?'
                                      ? 1
                                      : std::max<std::size_t>(std::stoul(parameter), 1);
        const char final = output[end];
        if (final == 'A') {
            if (row < top + count) {
                faults.push_back("moved up " + std::to_string(count - (row - top)) +
                                 " rows past the first row");
            }
            row = std::max(top, row >= count ? row - count : 0);
        } else if (final == 'B') {
            row = std::min({row + count, lines.size() - 1, top + height - 1});
        } else if (final == 'K' && parameter == "2") {
            lines[row].clear();
        } else if (!(final == 'l' || final == 'h') || parameter != "?7") {
            faults.push_back("unexpected sequence ESC [" + parameter + final);
        }
        return end;
    }

    std::size_t height;
    std::vector<std::string> lines;
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t top = 0;  // the line shown on the first row
    std::vector<std::string> faults;
};

}  // namespace orvane::testing
