#pragma once
// The reader's six ranged parameters, one row each: where the field sits in both configuration
// payloads, the range the dialog and the command line keep to, the words every front-end shows,
// the names the command line, its JSON and the simulated reader use, and the value "Set Defaults"
// writes. Everything that lists the parameters (the payload codecs, the values "Set Parameters"
// writes, the command line's options and JSON, the simulator's options and state) iterates this
// table. Header only.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane {

/// In the order of the table below.
enum class Parameter {
    RadioPower,
    QueryPeriod,  // shown as "Timed Interval"
    PulseWidth,
    PulsePeriod,
    BufferPeriod,
    AntipassbackPeriod,
};
inline constexpr std::size_t kParameterCount = 6;

/// One field of a payload: its offset and its width in bytes (1, or 2 stored high byte first).
struct PayloadField {
    std::size_t offset;
    std::size_t width;

    constexpr std::size_t End() const { return offset + width; }
    /// The largest value the field carries.
    constexpr std::uint32_t Maximum() const { return (1u << (8 * width)) - 1; }
};

struct ParameterDescription {
    Parameter parameter;
    std::int32_t minimum;       // inclusive
    std::int32_t maximum;       // inclusive
    std::int32_t step;          // one spin press
    const wchar_t* label;       // the dialog's words for it: "Timed Interval"
    const wchar_t* unit;        // "msec"
    const wchar_t* traceName;   // in the spin's "Changing %s from %u to %u %s." line
    const char* option;         // the command line's and the simulator's name: "timed-interval"
    const char* simulatorHelp;  // the simulator's help for its option
    const char* jsonKey;        // "queryPeriod", as `get --json` writes it
    std::int32_t defaultValue;  // what "Set Defaults" writes
    PayloadField current;       // in CurrentConfigurationMessage
    PayloadField set;           // in SetConfigurationMessage
    bool written;  // "Set Parameters" sends the box's value; otherwise always defaultValue

    constexpr bool Contains(std::int64_t value) const {
        return value >= minimum && value <= maximum;
    }
};

/// In the order `get` shows them and SetConfigurationMessage carries them.
inline constexpr std::array<ParameterDescription, kParameterCount> kParameterDescriptions{{
    {Parameter::RadioPower,
     2,
     25,
     1,
     L"Radio Power",
     L"dBm",
     L"radio power",
     "radio-power",
     "radio power, dBm",
     "radioPower",
     25,
     {7, 1},
     {0, 1},
     true},
    {Parameter::QueryPeriod,
     250,
     60000,
     100,
     L"Timed Interval",
     L"msec",
     L"Query Period",
     "timed-interval",
     "timed interval (query period), msec",
     "queryPeriod",
     1000,
     {9, 2},
     {2, 2},
     true},
    {Parameter::PulseWidth,
     20,
     200,
     10,
     L"Pulse Width",
     L"usec",
     L"pulse width",
     "pulse-width",
     "Wiegand pulse width, usec",
     "pulseWidth",
     80,
     {11, 1},
     {4, 1},
     true},
    {Parameter::PulsePeriod,
     200,
     20000,
     100,
     L"Pulse Period",
     L"usec",
     L"pulse period",
     "pulse-period",
     "Wiegand pulse period, usec",
     "pulsePeriod",
     1600,
     {12, 2},
     {5, 2},
     true},
    {Parameter::BufferPeriod,
     0,
     60,
     1,
     L"Buffer Period",
     L"sec",
     L"Buffer Period",
     "buffer-period",
     "buffer period, sec",
     "bufferPeriod",
     2,
     {17, 1},
     {7, 1},
     true},
    {Parameter::AntipassbackPeriod,
     10,
     600,
     10,
     L"AntiPassback Period",
     L"sec",
     L"antipassback period",
     "antipassback-period",
     "antipassback period, sec",
     "antipassbackPeriod",
     60,
     {15, 2},
     {9, 2},
     false},
}};

constexpr std::size_t IndexOf(Parameter parameter) { return static_cast<std::size_t>(parameter); }

/// The row of a parameter.
constexpr const ParameterDescription& Describe(Parameter parameter) {
    return kParameterDescriptions[IndexOf(parameter)];
}

/// A value for every parameter, indexed by it.
struct ParameterValues {
    std::array<std::int32_t, kParameterCount> values{};

    constexpr std::int32_t& operator[](Parameter parameter) { return values[IndexOf(parameter)]; }
    constexpr std::int32_t operator[](Parameter parameter) const {
        return values[IndexOf(parameter)];
    }
    friend constexpr bool operator==(const ParameterValues&, const ParameterValues&) = default;
};

/// Every parameter, in table order.
inline constexpr std::array<Parameter, kParameterCount> kAllParameters = [] {
    std::array<Parameter, kParameterCount> all{};
    for (std::size_t i = 0; i < kParameterCount; ++i) all[i] = kParameterDescriptions[i].parameter;
    return all;
}();

/// The parameters "Set Parameters" writes, in table order.
inline constexpr std::size_t kWrittenCount = [] {
    std::size_t count = 0;
    for (const ParameterDescription& row : kParameterDescriptions) count += row.written ? 1 : 0;
    return count;
}();
inline constexpr std::array<Parameter, kWrittenCount> kWrittenParameters = [] {
    std::array<Parameter, kWrittenCount> written{};
    std::size_t at = 0;
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (row.written) written[at++] = row.parameter;
    }
    return written;
}();

/// The values "Set Defaults" writes.
inline constexpr ParameterValues kDefaultValues = [] {
    ParameterValues values;
    for (const ParameterDescription& row : kParameterDescriptions) {
        values[row.parameter] = row.defaultValue;
    }
    return values;
}();

namespace reader_parameters_detail {
constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (IndexOf(kParameterDescriptions[i].parameter) != i) return false;
    }
    return true;
}
constexpr bool DefaultsInRange() {
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (!row.Contains(row.defaultValue)) return false;
    }
    return true;
}
constexpr bool RangesFitTheWire() {
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (row.minimum < 0 || static_cast<std::uint32_t>(row.maximum) > row.set.Maximum() ||
            row.set.width != row.current.width) {
            return false;
        }
    }
    return true;
}
}  // namespace reader_parameters_detail

static_assert(reader_parameters_detail::RowsInEnumOrder(), "Describe() indexes by the enum");
static_assert(reader_parameters_detail::DefaultsInRange());
static_assert(reader_parameters_detail::RangesFitTheWire(),
              "a range the dialog allows must travel whole in both payloads");

}  // namespace orvane
