#pragma once
// The rules of a ranged box (a box for one whole number with an inclusive range, paired with a
// spin) and of one spin press, the same in every front-end. The text is read as the boxes are
// read everywhere (ParseBoxNumber). Plain functions: a front-end asks, then shows the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class BoxColor { Default, InRange, OutOfRange };

/// What a ranged box shows on each repaint for its text `text`.
struct RangedBoxLook {
    BoxColor color = BoxColor::Default;
    /// Where the spin moves, so that its next press starts from the number typed; empty: it stays.
    std::optional<std::int32_t> spinPosition;
};

/// An empty box has the default colours and leaves the spin alone. Otherwise the spin moves to the
/// number typed, saturated at the limits of 32 bits (0 when the text holds no number), and the
/// colour is InRange when there is a number within [minimum, maximum], OutOfRange when not.
RangedBoxLook LookOfRangedBox(std::wstring_view text, std::int32_t minimum, std::int32_t maximum);

/// What SetValue does to a ranged box that shows `shown` when asked to show `value`.
struct RangedBoxWrite {
    std::int32_t value = 0;  // where the spin moves when moveSpin
    bool beep = false;       // the value had to be clamped
    bool moveSpin = false;
    std::wstring text;  // the box's new text
};

/// Unless the box already reads as `value`: clamps it into [minimum, maximum] (one beep when it
/// had to) and moves the spin there. Either way the box then shows the value as plain unsigned
/// 32-bit decimal ("050" becomes "50", -1 becomes "4294967295").
RangedBoxWrite WriteRangedBox(std::wstring_view shown, std::int32_t value, std::int32_t minimum,
                              std::int32_t maximum);

/// The value a spin press asks for: `position` + `delta`, saturated at the limits of 32 bits, so
/// that a step from a number typed near them lands on the nearer end of the range instead of
/// wrapping round.
std::int32_t SteppedValue(std::int32_t position, std::int32_t delta);

}  // namespace orvane
