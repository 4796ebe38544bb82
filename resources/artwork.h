#pragma once
// The program's pictures as PNG bytes, drawn at build time by resources/artwork/draw_artwork.cpp:
// the icon (resource 132) as two 32 x 32 images, one with 24-bit colour and an alpha channel and
// one with a palette of 256 colours, and the logo (bitmap 137), 364 x 145 pixels, 24-bit.

#include <cstdint>
#include <span>

namespace orvane::resources {

std::span<const std::uint8_t> IconTrueColorPng();
std::span<const std::uint8_t> IconPalettePng();
std::span<const std::uint8_t> LogoPng();

}  // namespace orvane::resources
