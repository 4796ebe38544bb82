#pragma once
// The simulated reader as a child process of a test, and a private data folder per test.
//
//     orvane::testing::ScopedDataHome home;              // aliases land in a fresh folder
//     orvane::testing::ReaderSimProcess sim({"--radio-power", "12"});
//     port.Open(L"USB Serial Port (COM7)", error);      // the simulator's default alias
//     sim.Signal(SIGUSR2);                               // unplug
//     orvane::testing::WaitUntil([&] { return !std::filesystem::exists(sim.AliasPath()); });
//
// Make the ScopedDataHome before the simulator: the child takes XDG_DATA_HOME when it starts.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

/// The simulator built with the tests.
const char* ReaderSimPath();

/// A new temporary folder as XDG_DATA_HOME for the life of the object; the previous value (or
/// its absence) comes back and the folder is removed afterwards.
class ScopedDataHome {
public:
    ScopedDataHome();
    ~ScopedDataHome();
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    const std::string& Path() const { return path; }
    /// Where the port aliases go: <Path()>/orvane-setup/ports.
    std::string AliasFolder() const;

private:
    std::string path;
    std::string previous;
    bool hadPrevious = false;
};

/// Polls `condition` every few milliseconds until it holds or `timeout` has passed; its result.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// `orvane-reader-sim` started with `args` (fork and exec, standard output read by this object,
/// standard error shared with the test). The constructor returns once the simulator has printed
/// its device and alias; it throws std::runtime_error when the simulator ends first or says
/// nothing within 10 seconds. The destructor sends SIGTERM and waits; a simulator that has not
/// ended after 5 seconds is killed (by its process id, never by name).
class ReaderSimProcess {
public:
    explicit ReaderSimProcess(std::vector<std::string> args);
    ~ReaderSimProcess();
    ReaderSimProcess(const ReaderSimProcess&) = delete;
    ReaderSimProcess& operator=(const ReaderSimProcess&) = delete;

    /// The pseudo-terminal and alias of the latest registration (a replug prints new ones).
    std::string Device() const;
    std::string AliasPath() const;
    pid_t Pid() const { return pid; }
    void Signal(int signal) const;

    /// How often the simulator has printed its two lines: 1 after the start, one more for each
    /// replug. WaitForRegistrations waits until there have been `count`.
    std::size_t Registrations() const;
    bool WaitForRegistrations(std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// Every other line of standard output so far (the JSON record with `--record -`).
    std::vector<std::string> OutputLines() const;
    bool WaitForOutputLines(std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// SIGTERM, then waits as the destructor does. The exit code, or 128 + the signal that ended
    /// it, or -1 when it had to be killed. Later calls return the same.
    int Stop();

private:
    void ReadOutput(int descriptor);
    void TakeLine(const std::string& line);

    pid_t pid = -1;
    int exitCode = 0;
    bool stopped = false;
    std::thread reader;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::string device;
    std::string aliasPath;
    std::string pendingDevice;
    std::size_t registrations = 0;
    std::vector<std::string> output;
    bool outputEnded = false;
};

}  // namespace orvane::testing
