#pragma once
// Wire bytes as text: "10 01 00 00 01 01 00 00" (two upper-case digits a byte, one blank between).

#include <cstdint>
#include <span>
#include <string>

namespace orvane {

std::string SpacedHex(std::span<const std::uint8_t> bytes);

}  // namespace orvane
