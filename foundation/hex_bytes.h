#pragma once
// Bytes as text, the one rule for every place that shows them: two upper-case digits a byte, with
// an optional prefix ("0x") before each, one blank between bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

/// Writes `prefix` and the two digits of `byte` at `out`; returns the position after them.
template <typename Char>
constexpr Char* WriteHexByte(Char* out, std::uint8_t byte, std::string_view prefix = {}) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (const char character : prefix) *out++ = static_cast<Char>(character);
    *out++ = static_cast<Char>(kDigits[byte >> 4]);
    *out++ = static_cast<Char>(kDigits[byte & 0x0F]);
    return out;
}

/// "10 01 00 00 01 01 00 00"; with the prefix "0x", "0x10 0x01 ...".
std::string SpacedHex(std::span<const std::uint8_t> bytes, std::string_view prefix = {});

}  // namespace orvane
