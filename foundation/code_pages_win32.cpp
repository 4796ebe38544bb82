/*
 * Implements ANSI decoding and OEM encoding with the Windows conversion calls, each in two steps:
 * a call without an output buffer learns the size needed, then a second call fills a string of
 * exactly that size. Both lengths go through ClampedLength first.
 */
#include <windows.h>

#include <algorithm>
#include <limits>

#include "foundation/code_pages.h"

namespace orvane {
namespace {

// The conversion calls take int lengths; longer texts are cut there.
int ClampedLength(std::size_t count) {
    // A longer text is cut to this cap, so only its first part is converted.
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max() / 4));
}

}  // namespace

std::wstring DecodeAnsi(const std::uint8_t* bytes, std::size_t count) {
    const int length = ClampedLength(count);
    // Empty input returns at once, without any conversion call.
    if (length == 0) {
        return {};
    }
    const auto* source = reinterpret_cast<const char*>(bytes);
    const int needed = ::MultiByteToWideChar(CP_THREAD_ACP, 0, source, length, nullptr, 0);
    // A failed size query returns 0 or less, which leaves the result empty.
    std::wstring text(static_cast<std::size_t>(std::max(needed, 0)), L'\0');
    if (needed > 0) {
        ::MultiByteToWideChar(CP_THREAD_ACP, 0, source, length, text.data(), needed);
    }
    return text;
}

namespace {

// Shared by both OEM encoders; only `flags` differs between them.
std::string ToOem(std::wstring_view text, DWORD flags) {
    const int length = ClampedLength(text.size());
    if (length == 0) {
        return {};
    }
    const int needed =
        ::WideCharToMultiByte(CP_OEMCP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(needed, 0)), '\0');
    if (needed > 0) {
        ::WideCharToMultiByte(CP_OEMCP, flags, text.data(), length, bytes.data(), needed, nullptr,
                              nullptr);
    }
    return bytes;
}

}  // namespace

std::string EncodeOem(std::wstring_view text) { return ToOem(text, 0); }

std::string EncodeOemExact(std::wstring_view text) { return ToOem(text, WC_NO_BEST_FIT_CHARS); }

}  // namespace orvane
