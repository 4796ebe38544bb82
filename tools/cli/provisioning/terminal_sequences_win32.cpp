#include <windows.h>

#include "tools/cli/provisioning/progress.h"

namespace orvane::cli {

// A console takes control sequences once virtual-terminal processing is on (Windows 10 and
// later); an older console refuses, and the progress falls back to one line per event.
bool TerminalTakesSequences() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(output, &mode)) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console window's visible rows and columns, not its whole buffer: the display must stay
// within what the user sees.
std::optional<TerminalSize> OutputTerminalSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return std::nullopt;
    }
    const SHORT rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const SHORT columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows <= 0 || columns <= 0) {
        return std::nullopt;
    }
    return TerminalSize{static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)};
}

}  // namespace orvane::cli
