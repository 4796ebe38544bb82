#pragma once
// The dialog's ranged boxes: which edit box and spin show each reader parameter
// (protocol/reader_parameters.h describes the parameters themselves), and how a box's text reads
// as a number. Header only, no Qt.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "link/control_ids.h"
#include "protocol/reader_parameters.h"

namespace orvane {

/// A parameter's description with the controls that show it.
struct ParameterRange : ParameterDescription {
    ControlId editId;  // the ranged box
    ControlId spinId;  // the spin that steps it
};

namespace parameter_ranges_detail {
struct BoxIds {
    Parameter parameter;
    ControlId editId;
    ControlId spinId;
};
inline constexpr std::array<BoxIds, kParameterCount> kBoxIds{{
    {Parameter::RadioPower, kRadioPowerEdit, kRadioPowerSpin},
    {Parameter::QueryPeriod, kQueryPeriodEdit, kQueryPeriodSpin},
    {Parameter::PulseWidth, kPulseWidthEdit, kPulseWidthSpin},
    {Parameter::PulsePeriod, kPulsePeriodEdit, kPulsePeriodSpin},
    {Parameter::BufferPeriod, kBufferPeriodEdit, kBufferPeriodSpin},
    {Parameter::AntipassbackPeriod, kAntipassbackPeriodEdit, kAntipassbackPeriodSpin},
}};
}  // namespace parameter_ranges_detail

/// Every parameter with its box, in the order of kParameterDescriptions.
inline constexpr std::array<ParameterRange, kParameterCount> kParameterRanges = [] {
    std::array<ParameterRange, kParameterCount> ranges{};
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const auto& ids = parameter_ranges_detail::kBoxIds[i];
        ranges[i] = ParameterRange{Describe(ids.parameter), ids.editId, ids.spinId};
    }
    return ranges;
}();

/// The entry of a parameter.
constexpr const ParameterRange& RangeOf(Parameter parameter) {
    return kParameterRanges[IndexOf(parameter)];
}

/// The entry whose box (or spin) has this control id; null for any other control.
constexpr const ParameterRange* FindParameterRange(int controlId) {
    for (const ParameterRange& range : kParameterRanges) {
        if (range.editId == controlId || range.spinId == controlId) return &range;
    }
    return nullptr;
}

namespace parameter_ranges_detail {
template <std::size_t kCount>
constexpr std::array<ControlId, kCount> Controls(bool spin, bool ofWritten, bool ofFixed) {
    std::array<ControlId, kCount> ids{};
    std::size_t at = 0;
    for (const ParameterRange& range : kParameterRanges) {
        if (range.written ? ofWritten : ofFixed) ids[at++] = spin ? range.spinId : range.editId;
    }
    return ids;
}
}  // namespace parameter_ranges_detail

/// Every parameter's box; every parameter's spin; in table order.
inline constexpr auto kParameterBoxes =
    parameter_ranges_detail::Controls<kParameterCount>(false, true, true);
inline constexpr auto kParameterSpins =
    parameter_ranges_detail::Controls<kParameterCount>(true, true, true);
/// The spins of the parameters "Set Parameters" writes, which the user steps while connected; the
/// spins of the others, whose boxes only show the reader's value.
inline constexpr auto kSteppedSpins =
    parameter_ranges_detail::Controls<kWrittenCount>(true, true, false);
inline constexpr auto kFixedSpins =
    parameter_ranges_detail::Controls<kParameterCount - kWrittenCount>(true, false, true);

/// The lists one after the other: the link's lists of controls to enable or disable, made of
/// controls named by hand followed by lists above.
template <std::size_t... kCounts>
constexpr std::array<ControlId, (kCounts + ...)> JoinControls(
    const std::array<ControlId, kCounts>&... lists) {
    std::array<ControlId, (kCounts + ...)> joined{};
    std::size_t at = 0;
    ((std::copy(lists.begin(), lists.end(), joined.begin() + at), at += kCounts), ...);
    return joined;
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

static_assert(
    [] {
        for (std::size_t i = 0; i < kParameterCount; ++i) {
            if (parameter_ranges_detail::kBoxIds[i].parameter !=
                kParameterDescriptions[i].parameter)
                return false;
        }
        return true;
    }(),
    "one box per parameter, in the order of kParameterDescriptions");
static_assert(FindParameterRange(kPulsePeriodSpin)->parameter == Parameter::PulsePeriod);
static_assert(ParseBoxNumber(L" -12abc") == -12 && !ParseBoxNumber(L"+").has_value());

}  // namespace orvane
