#pragma once
// The environment a test runner hands a test program (ports, records, the simulator's process).

#include <cstdlib>
#include <string>

namespace orvane::testing {

/// The value of the environment variable `name`; empty when it is unset.
inline std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace orvane::testing
