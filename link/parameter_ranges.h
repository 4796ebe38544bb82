#pragma once
// The six reader parameters the main dialog shows in ranged boxes: each box's control ids, its
// inclusive range and spin step, and the words the dialog, the trace and the command line use for
// it. The one table of these ranges: the dialog's boxes and spins, "Set Parameters" and the command
// line all read it. Header only, no Qt.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "link/control_ids.h"

namespace orvane {

enum class Parameter {
    QueryPeriod,  // shown as "Timed Interval"
    RadioPower,
    BufferPeriod,
    PulseWidth,
    PulsePeriod,
    AntipassbackPeriod,
};

struct ParameterRange {
    Parameter parameter;
    int editId;                // the ranged box
    int spinId;                // the spin that steps it
    std::int32_t minimum;      // inclusive
    std::int32_t maximum;      // inclusive
    std::int32_t step;         // one spin press
    const wchar_t* label;      // the dialog's words for it: "Timed Interval"
    const wchar_t* unit;       // "msec"
    const wchar_t* traceName;  // in the spin's "Changing %s from %u to %u %s." line
    const char* option;        // the command line's name: "timed-interval"
    bool written;  // "Set Parameters" sends it (the antipassback period always goes out as 60)

    constexpr bool Contains(std::int64_t value) const {
        return value >= minimum && value <= maximum;
    }
};

/// In the order of the spin handlers (query period, radio power, buffer period, pulse width, pulse
/// period, antipassback period).
inline constexpr std::array<ParameterRange, 6> kParameterRanges{{
    {Parameter::QueryPeriod, kQueryPeriodEdit, kQueryPeriodSpin, 250, 60000, 100, L"Timed Interval",
     L"msec", L"Query Period", "timed-interval", true},
    {Parameter::RadioPower, kRadioPowerEdit, kRadioPowerSpin, 2, 25, 1, L"Radio Power", L"dBm",
     L"radio power", "radio-power", true},
    {Parameter::BufferPeriod, kBufferPeriodEdit, kBufferPeriodSpin, 0, 60, 1, L"Buffer Period",
     L"sec", L"Buffer Period", "buffer-period", true},
    {Parameter::PulseWidth, kPulseWidthEdit, kPulseWidthSpin, 20, 200, 10, L"Pulse Width", L"usec",
     L"pulse width", "pulse-width", true},
    {Parameter::PulsePeriod, kPulsePeriodEdit, kPulsePeriodSpin, 200, 20000, 100, L"Pulse Period",
     L"usec", L"pulse period", "pulse-period", true},
    {Parameter::AntipassbackPeriod, kAntipassbackPeriodEdit, kAntipassbackPeriodSpin, 10, 600, 10,
     L"AntiPassback Period", L"sec", L"antipassback period", "antipassback-period", false},
}};

/// The entry of a parameter.
constexpr const ParameterRange& RangeOf(Parameter parameter) {
    for (const ParameterRange& range : kParameterRanges) {
        if (range.parameter == parameter) return range;
    }
    return kParameterRanges[0];  // unreachable: every Parameter has its row
}

/// The entry whose box (or spin) has this control id; null for any other control.
constexpr const ParameterRange* FindParameterRange(int controlId) {
    for (const ParameterRange& range : kParameterRanges) {
        if (range.editId == controlId || range.spinId == controlId) return &range;
    }
    return nullptr;
}

/// The number a box's text starts with, read as the boxes read it: optional leading white space, an
/// optional sign, then decimal digits up to the first other character ("12abc" is 12). Empty when
/// no digit follows (an empty box, "abc", "-"). Saturates at the limits of 64 bits, so a long run
/// of digits reads as out of every range rather than wrapping into one.
constexpr std::optional<std::int64_t> ParseBoxNumber(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    if (at >= text.size() || text[at] < L'0' || text[at] > L'9') return std::nullopt;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        const int digit = text[at] - L'0';
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return negative ? -value : value;
}

static_assert(RangeOf(Parameter::RadioPower).editId == kRadioPowerEdit);
static_assert(FindParameterRange(kPulsePeriodSpin)->parameter == Parameter::PulsePeriod);
static_assert(ParseBoxNumber(L" -12abc") == -12 && !ParseBoxNumber(L"+").has_value());

}  // namespace orvane
