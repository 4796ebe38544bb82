/*
 * Writes trace lines, each stamped with elapsed time, to a replaceable sink, or to the default
 * sink when none is set. TraceLine formats into a growing string. TraceByteDump formats into a
 * fixed 256-character buffer and then reuses it to send the bytes as lines of hex. SetTraceSink
 * swaps the shared sink under a mutex and returns the one it replaced.
 */
#include "diagnostics/trace.h"

#include <cerrno>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

#include "diagnostics/trace_sink.h"
#include "foundation/elapsed_clock.h"
#include "foundation/hex_bytes.h"
#include "foundation/string.h"

namespace orvane {
namespace {

constexpr std::size_t kTraceBytesBuffer = 256;
constexpr std::size_t kDumpLineLimit = 80;

std::mutex sinkLock;
std::shared_ptr<const TraceSink> currentSink;

// The sink is copied under the lock and called outside it, so a sink replaced meanwhile stays
// alive until this call ends, and a sink may itself call SetTraceSink without deadlock.
void Send(std::wstring_view line) {
    std::shared_ptr<const TraceSink> sink;
    {
        std::lock_guard<std::mutex> lock(sinkLock);
        sink = currentSink;
    }
    if (sink) {
        (*sink)(line);
    } else {
        WriteToDefaultTraceSink(line);
    }
}

// ElapsedMilliseconds in tenths of a second, in single precision as the stamp is defined.
double TimeStampValue() {
    // Example: 12345 ms becomes 123.45, which "%.3f" prints as 123.450.
    const float milliseconds = static_cast<float>(ElapsedMilliseconds());
    return static_cast<double>(milliseconds / 100.0f);
}

// Restores errno and the system's last error on every way out, so that a trace between a failing
// call and its error text cannot change that text.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved(errno), savedSystem(SystemErrorCode()) {}
    ~ErrnoKeeper() {
        errno = saved;
        SetSystemErrorCode(savedSystem);
    }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved;
    std::uint32_t savedSystem;
};

// Appends "0x%02X " for one byte.
std::size_t AppendHexByte(wchar_t* line, std::size_t length, std::uint8_t byte) {
    wchar_t* end = WriteHexByte(line + length, byte, "0x");
    *end++ = L' ';
    *end = L'\0';
    return static_cast<std::size_t>(end - line);
}

std::size_t BeginDumpLine(wchar_t* line, std::uint32_t count, bool first) {
    if (first) {
        return static_cast<std::size_t>(
            std::swprintf(line, kTraceBytesBuffer, L"\r\n(%u bytes):  ", count));
    }
    return static_cast<std::size_t>(std::swprintf(line, kTraceBytesBuffer, L"\r\n%13ls", L""));
}

void DumpBytes(wchar_t* line, std::uint32_t count, const std::uint8_t* bytes) {
    std::size_t length = 0;
    bool first = true;
    std::uint32_t next = 0;
    while (next < count) {
        if (length == 0) {
            // The first line is the "(count bytes):" header, followed by bytes until 80
            // characters. Each continuation line starts with a line break and 13 spaces (15
            // characters), so it holds 13 bytes: 15 + 13 × 5 = 80.
            length = BeginDumpLine(line, count, first);
            first = false;
        } else if (length < kDumpLineLimit) {
            length = AppendHexByte(line, length, bytes[next++]);
        } else {
            // The loop goes round again without advancing `next`, so the same byte opens the
            // continuation line.
            Send(std::wstring_view(line, length));
            length = 0;
        }
    }
    if (length != 0) {
        Send(std::wstring_view(line, length));
    }
}

}  // namespace

void TraceLine(const wchar_t* format, ...) {
    const ErrnoKeeper keeper;
    std::wstring line = FormatWide(L"\r\n (%.3f)", TimeStampValue());
    va_list args;
    va_start(args, format);
    line += FormatWideV(format, args);
    va_end(args);
    Send(line);
}

void TraceByteDump(const wchar_t* format, std::uint32_t count, const std::uint8_t* bytes, ...) {
    const ErrnoKeeper keeper;
    wchar_t line[kTraceBytesBuffer];
    const int stamp = std::swprintf(line, kTraceBytesBuffer, L"\r\n(%.3f)", TimeStampValue());
    // A negative return means the stamp failed; it is treated as empty, and the message starts at
    // the buffer's beginning.
    std::size_t length = stamp > 0 ? static_cast<std::size_t>(stamp) : 0;
    va_list args;
    va_start(args, bytes);
    // The message gets only what remains of the 256 characters after the stamp.
    FormatWideInto(line + length, kTraceBytesBuffer - length, format, args);
    va_end(args);
    // The header line goes out alone; the dump then overwrites the same buffer line by line.
    Send(line);
    if (count == 0 || bytes == nullptr) {
        return;
    }
    DumpBytes(line, count, bytes);
}

TraceSink SetTraceSink(TraceSink sink) {
    // An empty sink is stored as null, which makes Send fall back to the default sink.
    auto replacement = sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(sinkLock);
    std::shared_ptr<const TraceSink> previous = std::move(currentSink);
    currentSink = std::move(replacement);
    // The previous sink comes back as a copy so the caller can restore it; it is empty when none
    // was set.
    return previous ? *previous : TraceSink{};
}

}  // namespace orvane
