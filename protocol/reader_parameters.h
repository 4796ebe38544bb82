#pragma once
// The reader's six ranged parameters, one row each: where the field sits in both configuration
// payloads, the range the dialog and the command line keep to, the words every front-end shows,
// the names the command line, its JSON and the simulated reader use, and the value "Set Defaults"
// writes. The payload codecs, the values "Set Parameters" and "Set Defaults" write, the text that
// names the defaults, the command line's options and JSON and the simulator's options and state
// iterate this table. The dialog's lists are checked against it at compile time: each parameter's
// box and spin (link/parameter_ranges.h, in table order), the rows of both in the dialog template,
// and the orders the dialog reads and fills the boxes in (link/configuration_display.cpp); the
// controls enabled and disabled with the link follow from the boxes. Header only.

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
    {.parameter = Parameter::RadioPower,
     .minimum = 2,
     .maximum = 25,
     .step = 1,
     .label = L"Radio Power",
     .unit = L"dBm",
     .traceName = L"radio power",
     .option = "radio-power",
     .simulatorHelp = "radio power, dBm",
     .jsonKey = "radioPower",
     .defaultValue = 25,
     .current = {.offset = 7, .width = 1},
     .set = {.offset = 0, .width = 1},
     .written = true},
    {.parameter = Parameter::QueryPeriod,
     .minimum = 250,
     .maximum = 60000,
     .step = 100,
     .label = L"Timed Interval",
     .unit = L"msec",
     .traceName = L"Query Period",
     .option = "timed-interval",
     .simulatorHelp = "timed interval (query period), msec",
     .jsonKey = "queryPeriod",
     .defaultValue = 1000,
     .current = {.offset = 9, .width = 2},
     .set = {.offset = 2, .width = 2},
     .written = true},
    {.parameter = Parameter::PulseWidth,
     .minimum = 20,
     .maximum = 200,
     .step = 10,
     .label = L"Pulse Width",
     .unit = L"usec",
     .traceName = L"pulse width",
     .option = "pulse-width",
     .simulatorHelp = "Wiegand pulse width, usec",
     .jsonKey = "pulseWidth",
     .defaultValue = 80,
     .current = {.offset = 11, .width = 1},
     .set = {.offset = 4, .width = 1},
     .written = true},
    {.parameter = Parameter::PulsePeriod,
     .minimum = 200,
     .maximum = 20000,
     .step = 100,
     .label = L"Pulse Period",
     .unit = L"usec",
     .traceName = L"pulse period",
     .option = "pulse-period",
     .simulatorHelp = "Wiegand pulse period, usec",
     .jsonKey = "pulsePeriod",
     .defaultValue = 1600,
     .current = {.offset = 12, .width = 2},
     .set = {.offset = 5, .width = 2},
     .written = true},
    {.parameter = Parameter::BufferPeriod,
     .minimum = 0,
     .maximum = 60,
     .step = 1,
     .label = L"Buffer Period",
     .unit = L"sec",
     .traceName = L"Buffer Period",
     .option = "buffer-period",
     .simulatorHelp = "buffer period, sec",
     .jsonKey = "bufferPeriod",
     .defaultValue = 2,
     .current = {.offset = 17, .width = 1},
     .set = {.offset = 7, .width = 1},
     .written = true},
    {.parameter = Parameter::AntipassbackPeriod,
     .minimum = 10,
     .maximum = 600,
     .step = 10,
     .label = L"AntiPassback Period",
     .unit = L"sec",
     .traceName = L"antipassback period",
     .option = "antipassback-period",
     .simulatorHelp = "antipassback period, sec",
     .jsonKey = "antipassbackPeriod",
     .defaultValue = 60,
     .current = {.offset = 15, .width = 2},
     .set = {.offset = 9, .width = 2},
     .written = false},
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
