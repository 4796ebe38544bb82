#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/trace_sink.h"
#include "foundation/code_pages.h"

namespace orvane {
namespace {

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
        return ::open(setting, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return descriptor;
}

}  // namespace

void WriteToDefaultTraceSink(std::wstring_view line) {
    const int descriptor = DefaultTraceDescriptor();
    if (descriptor < 0) {
        return;
    }
    const std::string bytes = EncodeUtf8(line);
    // One write per line; a short write on a pipe or terminal is not retried (nothing waits).
    [[maybe_unused]] const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
}

// Linux keeps its error code in errno alone.
std::uint32_t SystemErrorCode() { return 0; }
void SetSystemErrorCode(std::uint32_t) {}

}  // namespace orvane
