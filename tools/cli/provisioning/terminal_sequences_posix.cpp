#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/cli/provisioning/progress.h"

namespace orvane::cli {

// Every terminal that Linux programs meet takes the few sequences the progress display uses.
bool TerminalTakesSequences() { return true; }

std::optional<TerminalSize> OutputTerminalSize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
        return std::nullopt;
    }
    return TerminalSize{size.ws_row, size.ws_col};
}

}  // namespace orvane::cli
