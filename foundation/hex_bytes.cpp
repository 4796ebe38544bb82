/*
 * Builds the spaced text in one pass, into a string sized in advance.
 */
#include "foundation/hex_bytes.h"

namespace orvane {

std::string SpacedHex(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    // Each byte takes the prefix, two digits and a blank: with "0x", three bytes need 15
    // characters, then 14 once the last blank goes.
    const std::size_t width = prefix.size() + 3;
    std::string hex(bytes.size() * width, ' ');
    char* at = hex.data();
    for (const std::uint8_t byte : bytes) at = WriteHexByte(at, byte, prefix) + 1;
    if (!hex.empty()) hex.pop_back();  // no blank after the last byte
    return hex;
}

}  // namespace orvane
