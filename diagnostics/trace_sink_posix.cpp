#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/trace_sink.h"
#include "foundation/code_pages.h"
#include "foundation/terminal_text.h"

namespace orvane {
namespace {

bool IsTraceTarget(const struct stat& status, int descriptor) {
    return S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && ::isatty(descriptor) == 1);
}

// A trace file must not block the program or feed something else: ORVANE_TRACE naming a FIFO
// without a reader would hang the first trace line, one with a reader would hand the lines on.
// Only a regular file or a terminal is written to; anything else is refused once, with a message.
int OpenTraceFile(const char* path) {
    const int descriptor =
        ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    const int openError = errno;
    struct stat status {};
    if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && IsTraceTarget(status, descriptor)) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        return descriptor;
    }
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    // A FIFO without a reader fails the open itself (ENXIO): say what it is, not that error.
    const bool exists = descriptor >= 0 || ::stat(path, &status) == 0;
    const std::string why = exists && !S_ISREG(status.st_mode)
                                ? "it is not a regular file or a terminal"
                                : std::string(std::strerror(openError));
    const std::string message = "ORVANE_TRACE: trace lines are not written to " +
                                EscapeControlsUtf8(path) + ": " + why + ".\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    return -1;
}

// Where the default sink writes: a descriptor, or -1 for nowhere. Decided once.
int DefaultTraceDescriptor() {
    static const int descriptor = [] {
        const char* setting = std::getenv("ORVANE_TRACE");
        if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) {
            return -1;
        }
        if (std::strcmp(setting, "1") == 0) {
            return STDERR_FILENO;
        }
        return OpenTraceFile(setting);
    }();
    return descriptor;
}

}  // namespace

void WriteToDefaultTraceSink(std::wstring_view line) {
    const int descriptor = DefaultTraceDescriptor();
    if (descriptor < 0) {
        return;
    }
    // Lines carry outside text (port names, device paths): no control reaches a terminal.
    const std::string bytes = EncodeUtf8(EscapeTraceLine(line));
    // One write per line; a short write on a pipe or terminal is not retried (nothing waits).
    [[maybe_unused]] const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
}

// Linux keeps its error code in errno alone.
std::uint32_t SystemErrorCode() { return 0; }
void SetSystemErrorCode(std::uint32_t) {}

}  // namespace orvane
