#pragma once
// One program as a child process of a test: started with fork and exec, standard output (and
// standard error, unless it is shared with the test) captured through pipes, ended by its own
// process id. A watchdog kills a child that overruns, so a hang fails a test instead of stopping
// the suite.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

struct ProgramResult {
    int exitStatus = -1;   // the exit code, or 128 + the signal that ended it
    std::string out;       // what ReadLine had not handed out yet
    std::string err;       // empty when standard error was shared
    bool overran = false;  // the watchdog had to kill it
};

class ChildProgram {
public:
    enum class StandardError { Captured, Shared };

    /// Starts `path` with `args` (argv[1...]); standard input is /dev/null, the environment is
    /// this process's, no descriptor of the test but the pipes reaches the child, and no signal
    /// is blocked in it. Throws std::runtime_error when no process could be made.
    ChildProgram(const std::string& path, const std::vector<std::string>& args,
                 StandardError err = StandardError::Captured);
    /// Kills the child if it still runs and reaps it.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid; }

    /// The next line of standard output (without its line break), or nothing when none came
    /// within `within` or the output ended (OutputEnded() tells which).
    std::optional<std::string> ReadLine(std::chrono::milliseconds within);
    bool OutputEnded() const { return outFd < 0; }
    void Signal(int signalNumber);
    /// Stops reading the child's standard output, as `| head -1` does: its next write finds the
    /// pipe closed.
    void CloseOutput();
    /// Collects the rest of the outputs and the exit status; kills the child after `watchdog`.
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
