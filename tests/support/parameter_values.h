#pragma once
// Parameter values for tests, by name: a new parameter in the table cannot shift the others.

#include <cstdint>
#include <initializer_list>

#include "protocol/configuration.h"

namespace orvane::testing {

struct NamedValue {
    Parameter parameter;
    std::int32_t value;
};

/// The defaults with each named parameter set: ValuesOf({{Parameter::RadioPower, 13}}).
inline ReaderParameters ValuesOf(std::initializer_list<NamedValue> named) {
    ReaderParameters values = kDefaultParameters;
    for (const NamedValue& entry : named) values[entry.parameter] = entry.value;
    return values;
}

}  // namespace orvane::testing
