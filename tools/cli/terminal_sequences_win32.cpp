#include <windows.h>

#include "tools/cli/progress.h"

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

}  // namespace orvane::cli
