#pragma once
// Runs a program as a child process with its output captured, for tests of command-line tools.
// A watchdog kills the child (by its own pid) when it overruns, so a hang fails a test instead of
// stopping the suite.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

struct ProgramResult {
    int exitStatus = -1;  // the exit code, or 128 + the signal that ended it
    std::string out;
    std::string err;
    bool overran = false;  // the watchdog had to kill it
};

class ChildProgram {
public:
    /// Starts `path` with `args` (argv[1...]); standard input is /dev/null, the environment is
    /// this process's.
    ChildProgram(const std::string& path, const std::vector<std::string>& args);
    /// Kills the child if it still runs and reaps it.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    /// The next line of standard output (without its line break), or nothing when none came
    /// within `within` or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds within);
    void Signal(int signalNumber);
    /// Stops reading the child's standard output, as `| head -1` does: its next write finds the
    /// pipe closed.
    void CloseOutput();
    /// Collects the rest of both outputs and the exit status; kills the child after `watchdog`.
    ProgramResult Wait(std::chrono::milliseconds watchdog);

private:
    bool Pump(std::chrono::milliseconds within);

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    std::string out;
    std::string err;
    std::size_t outRead = 0;  // how much of `out` ReadLine has handed out
    bool reaped = false;
    int status = 0;
};

/// Starts the program and waits for it (see ChildProgram::Wait).
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         std::chrono::milliseconds watchdog = std::chrono::seconds(20));

}  // namespace orvane::testing
