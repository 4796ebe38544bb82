#pragma once
// Dialog units to pixels. The templates' 8-point dialog font has fixed base units of 6 x 13 pixels
// at 96 dpi, so one unit is 6/4 pixels across and 13/8 pixels down, rounded to the nearest pixel as
// the dialog manager rounds (half away from zero). Qt's logical pixels are 96-dpi pixels: the
// screen's scale factor applies on top, and the geometry never depends on the installed fonts.

#include <QRect>

#include "resources/dialog_templates.h"

namespace orvane {

inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

/// MulDiv(value, multiplier, divisor) of the dialog manager: the rounded quotient.
constexpr int MulDivRounded(int value, int multiplier, int divisor) {
    const long long product = static_cast<long long>(value) * multiplier;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

constexpr int DluToPixelsX(int dlu) { return MulDivRounded(dlu, kBaseUnitX, 4); }
constexpr int DluToPixelsY(int dlu) { return MulDivRounded(dlu, kBaseUnitY, 8); }

/// A control's rectangle in pixels; each of x, y, width and height is converted on its own.
inline QRect DluRectToPixels(int x, int y, int width, int height) {
    return {DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(width), DluToPixelsY(height)};
}
inline QRect ControlRect(const resources::ControlTemplate& control) {
    return DluRectToPixels(control.x, control.y, control.width, control.height);
}

static_assert(DluToPixelsX(785) == 1178 && DluToPixelsY(400) == 650);

}  // namespace orvane
