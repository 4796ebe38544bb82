#pragma once
// Diagnostic lines: the program's running commentary for whoever listens.
//
// Each call sends its text to the trace sink. Like a debugger's output, the default sink writes
// only where someone asked for the lines: UTF-8 to standard error when ORVANE_TRACE is "1"
// (a program's --trace option sets that), appended to the file when ORVANE_TRACE is a path (a
// path that is not a regular file or a terminal, such as a FIFO, is refused with a message on
// standard error, without waiting); unset, empty or "0", the lines go nowhere, even with a
// terminal on standard error. The setting is read at the first line. The default sink writes
// every control character of a line but its line breaks as `\xNN`: lines carry outside text. One
// write per line, so threads do not mix within a line. Both functions may be called from any
// thread, never throw on their own account and leave `errno` as they found it.

#include <cstdint>
#include <functional>
#include <string_view>

namespace orvane {

/// The enabled halves of Trace and TraceBytes below.
void TraceLine(const wchar_t* format, ...);
void TraceByteDump(const wchar_t* format, std::uint32_t count, const std::uint8_t* bytes, ...);

/// Sends "\r\n (%.3f)" with `ElapsedMilliseconds() / 100` (tenths of a second) followed by
/// `format` expanded (the dialect of foundation/string.h). Does nothing at all, not even read the
/// clock, when `enabled` is false. The flag is tested inline, so a silenced call site costs a
/// branch and nothing more.
template <typename... Arguments>
inline void Trace(bool enabled, const wchar_t* format, Arguments... arguments) {
    if (enabled) {
        TraceLine(format, arguments...);
    }
}

/// Sends "\r\n(%.3f)" and the expanded `format` (its arguments follow `bytes`), cut to 255
/// characters in all; then, unless `count` is 0, the bytes as "0x%02X " in lines of 13 under a
/// first line that starts "\r\n(N bytes):  ". Does nothing when `enabled` is false.
template <typename... Arguments>
inline void TraceBytes(bool enabled, const wchar_t* format, std::uint32_t count,
                       const std::uint8_t* bytes, Arguments... arguments) {
    if (enabled) {
        TraceByteDump(format, count, bytes, arguments...);
    }
}

/// Receives each line exactly as the system builds it (leading line break included).
using TraceSink = std::function<void(std::wstring_view line)>;

/// Replaces the sink and returns the previous one; an empty sink restores the default. Meant for
/// tests: install before the threads that trace start, restore after they end.
TraceSink SetTraceSink(TraceSink sink);

}  // namespace orvane
