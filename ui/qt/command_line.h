#pragma once
// The program's command line, read before any window system connection exists: `--help` and
// `--version` print and end; `--trace` sends the trace lines to standard error; the program takes
// no other argument.

#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* kProgramVersion = "1.0.0.1";

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string text;    // what to print: the help, the version, or the error and a hint
    bool trace = false;  // --trace: trace lines to standard error (as ORVANE_TRACE=1)
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace orvane
