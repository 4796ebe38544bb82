// Text to standard output and error as UTF-8 bytes; the Windows build writes to a console in
// UTF-16 (text_output_win32.cpp).
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {
std::atomic<bool> outputClosed{false};
}  // namespace

bool WriteOut(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (errno == EPIPE) {
        outputClosed.store(true);
    }
    return written && flushed;
}

bool OutputClosed() { return outputClosed.load(); }

void WriteError(std::string_view text) {
    std::string line = "orvane-cli: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace orvane::cli
