/*
 * Applies the ranged-box rules on top of ParseBoxNumber: it colours a box from its text, clamps
 * and formats a value the box is asked to show, and adds a spin step. Wide intermediate numbers
 * are narrowed to 32 bits by saturation, not by wrapping.
 */
#include "link/ranged_box.h"

#include <algorithm>
#include <limits>

#include "foundation/string.h"
#include "link/parameter_ranges.h"

namespace orvane {
namespace {

// For example, 3000000000 becomes 2147483647 instead of wrapping to a negative number.
std::int32_t Saturated(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

RangedBoxLook LookOfRangedBox(std::wstring_view text, std::int32_t minimum, std::int32_t maximum) {
    if (text.empty()) return {};
    const std::optional<std::int64_t> number = ParseBoxNumber(text);
    const bool inRange = number && *number >= minimum && *number <= maximum;
    return {inRange ? BoxColor::InRange : BoxColor::OutOfRange, Saturated(number.value_or(0))};
}

RangedBoxWrite WriteRangedBox(std::wstring_view shown, std::int32_t value, std::int32_t minimum,
                              std::int32_t maximum) {
    RangedBoxWrite write;
    // A text that already reads as value, such as "050" for 50, is only reformatted, with no
    // clamp, beep or spin move. An unreadable text counts as 0.
    if (ParseBoxNumber(shown).value_or(0) != value) {
        write.beep = value > maximum || value < minimum;
        write.value = std::clamp(value, minimum, maximum);
        write.moveSpin = true;
        value = write.value;
    }
    write.text = FormatWide(L"%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
    return write;
}

std::int32_t SteppedValue(std::int32_t position, std::int32_t delta) {
    return Saturated(std::int64_t{position} + delta);
}

}  // namespace orvane
