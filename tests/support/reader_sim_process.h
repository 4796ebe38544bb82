#pragma once
// The simulated reader as a child process of a test.
//
//     orvane::testing::ScopedDataHome home;              // aliases land in a fresh folder
//     orvane::testing::ReaderSimProcess sim({"--radio-power", "12"});
//     port.Open(L"USB Serial Port (COM7)", error);      // the simulator's default alias
//     sim.Unplug();                                      // returns once the alias is gone
//
// Make the ScopedDataHome before the simulator: the child takes XDG_DATA_HOME when it starts.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/data_home.h"
#include "support/wait.h"

namespace orvane::testing {

/// The simulator built with the tests.
const char* ReaderSimPath();

/// `orvane-reader-sim` started with `args` (a ChildProgram whose standard output this object
/// reads on a thread of its own; standard error shared with the test). The constructor returns once
/// the simulator has printed its device and alias; it throws std::runtime_error when the simulator
/// ends first or says nothing within 10 seconds. The destructor sends SIGTERM and waits; a
/// simulator that has not ended after 5 seconds is killed (by its process id, never by name).
class ReaderSimProcess {
public:
    explicit ReaderSimProcess(std::vector<std::string> args);
    ~ReaderSimProcess();
    ReaderSimProcess(const ReaderSimProcess&) = delete;
    ReaderSimProcess& operator=(const ReaderSimProcess&) = delete;

    /// The pseudo-terminal and alias of the latest registration (a replug prints new ones).
    std::string Device() const;
    std::string AliasPath() const;
    pid_t Pid() const { return child.Pid(); }
    void Signal(int signal);

    /// Controls that return once the simulator has said it obeyed (false when it did not say so
    /// within 10 seconds). SetSilent does nothing when the reader already is as asked (a timed
    /// fault may have got there first); Replug also waits for the new registration.
    bool SetSilent(bool silent);
    bool Unplug();
    bool Replug();

    /// How often the simulator has printed `event` ("silent", "answering", "unplugged",
    /// "replugged"), and a wait until it has printed it `count` times.
    std::size_t Events(const std::string& event) const;
    bool WaitForEvent(const std::string& event, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// False from its "unplugged" to its "replugged".
    bool Plugged() const;
    /// With `--record -`: the polls it recorded while answering, each of which it answers.
    std::uint32_t AnswersDue() const;
    /// The answers the simulator has written so far, whole; a wait until there are `count`.
    std::uint32_t Answers() const;
    bool WaitForAnswers(std::uint32_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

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
    void ReadOutput();
    void TakeLine(const std::string& line);

    ChildProgram child;
    int exitCode = 0;
    bool stopped = false;
    std::thread reader;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::string device;
    std::string aliasPath;
    std::string pendingDevice;
    std::size_t registrations = 0;
    std::map<std::string, std::size_t> events;
    std::uint32_t answers = 0;
    bool silent = false;
    bool plugged = true;
    std::uint32_t answersDue = 0;
    std::vector<std::string> output;
    bool outputEnded = false;
};

}  // namespace orvane::testing
