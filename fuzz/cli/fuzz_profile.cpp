// Fuzzes the profile parser of `provision` and `check` with the input as the profile's text.
// Whatever the text, the parser ends with a verdict: accepted, every value it took lies within
// its parameter's range and at least one is there, and the same values written back as JSON
// parse to the same profile; refused, the error says why and the profile is untouched.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "tools/cli/profile.h"

namespace orvane::cli {
namespace {

using fuzzing::Require;

const PartialParameters kUntouched{-1, -2, -3, -4, -5};

void CheckAccepted(const PartialParameters& profile) {
    bool any = false;
    nlohmann::json written = nlohmann::json::object();
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        if (!profile[index]) {
            continue;
        }
        any = true;
        Require(Describe(kWrittenParameters[index]).Contains(*profile[index]),
                "a value outside its range was accepted");
        written[Describe(kWrittenParameters[index]).jsonKey] = *profile[index];
    }
    Require(any, "a profile without values was accepted");
    PartialParameters again = kUntouched;
    std::string error;
    Require(ParseProfileText(written.dump(), "again", again, error) && again == profile,
            "the accepted values do not parse back to themselves");
}

}  // namespace
}  // namespace orvane::cli

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::cli;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PartialParameters profile = kUntouched;
    std::string error;
    if (ParseProfileText(text, "input", profile, error)) {
        CheckAccepted(profile);
    } else {
        Require(!error.empty(), "refused without a reason");
        Require(profile == kUntouched, "a refused profile changed the values");
    }
    return 0;
}
