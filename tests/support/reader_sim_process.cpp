/*
 * Runs the simulated reader as a child process, with one thread reading its standard output line
 * by line. Under one mutex, TakeLine sorts the lines into registrations, event counts, the silent
 * and plugged states, the simulator's answer total and the remaining record lines. It notifies a
 * condition variable after each line, and every Wait method blocks on that variable with its own
 * predicate. The controls send a signal and then wait until an event count rises. Stop ends the
 * child and joins the thread before it reaps the child.
 */
#include "support/reader_sim_process.h"

#include <signal.h>

#include <optional>
#include <stdexcept>

#ifndef ORVANE_READER_SIM_PATH
#error "ORVANE_READER_SIM_PATH must name the simulator binary"
#endif

namespace orvane::testing {
namespace {

constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::seconds kStopLimit{5};
constexpr std::chrono::milliseconds kReadStep{100};
const std::string kDevicePrefix = "device: ";
const std::string kAliasPrefix = "alias: ";
const std::string kAnsweredPrefix = "answered: ";
const char* const kEventLines[] = {"silent", "answering", "unplugged", "replugged"};
constexpr std::chrono::seconds kControlLimit{10};
// A record line of a poll with a good CRC, which the reader answers unless silent.
bool IsGoodPoll(const std::string& line) {
    return line.find(R"("crc":"good")") != std::string::npos &&
           line.find(R"("name":"GetConfigurationMessage")") != std::string::npos;
}

bool IsEventLine(const std::string& line) {
    for (const char* event : kEventLines) {
        if (line == event) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* ReaderSimPath() { return ORVANE_READER_SIM_PATH; }

ReaderSimProcess::ReaderSimProcess(std::vector<std::string> args)
    : child(ReaderSimPath(), args, ChildProgram::StandardError::Shared) {
    reader = std::thread(&ReaderSimProcess::ReadOutput, this);
    std::unique_lock<std::mutex> guard(lock);
    const bool ready =
        changed.wait_for(guard, kStartLimit, [this] { return registrations > 0 || outputEnded; });
    if (!ready || registrations == 0) {
        // Stop takes the same non-recursive mutex, so the lock must be released first or the
        // thread would deadlock.
        guard.unlock();
        const int status = Stop();
        throw std::runtime_error("orvane-reader-sim did not start (exit status " +
                                 std::to_string(status) + ")");
    }
}

ReaderSimProcess::~ReaderSimProcess() { Stop(); }

int ReaderSimProcess::Stop() {
    // stopped is set before anything else, so later calls return the stored code and Signal no
    // longer reaches the child.
    if (stopped) {
        return exitCode;
    }
    stopped = true;
    child.Signal(SIGTERM);
    bool killed = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        // outputEnded is set only by ReadOutput when standard output closes; if that has not
        // happened within the limit, the child is killed.
        if (!changed.wait_for(guard, kStopLimit, [this] { return outputEnded; })) {
            child.Signal(SIGKILL);
            killed = true;
        }
    }
    // The join comes before Wait so that the reading thread no longer uses child.
    reader.join();
    const ProgramResult result = child.Wait(kStopLimit);
    exitCode = killed || result.overran ? -1 : result.exitStatus;
    return exitCode;
}

// The only user of `child` while it runs, besides Signal.
void ReaderSimProcess::ReadOutput() {
    while (!child.OutputEnded()) {
        // The 100 ms read step lets the loop check OutputEnded again even when no line comes.
        if (const std::optional<std::string> line = child.ReadLine(kReadStep)) {
            TakeLine(*line);
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    outputEnded = true;
    changed.notify_all();
}

void ReaderSimProcess::TakeLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    if (line.rfind(kDevicePrefix, 0) == 0) {
        // A device line is held until its alias line; an alias line with no pending device falls
        // through to the record branch below.
        pendingDevice = line.substr(kDevicePrefix.size());
    } else if (line.rfind(kAliasPrefix, 0) == 0 && !pendingDevice.empty()) {
        device = std::move(pendingDevice);
        pendingDevice.clear();
        aliasPath = line.substr(kAliasPrefix.size());
        // Counts pairs: 1 after the start and 2 after one replug.
        ++registrations;
    } else if (IsEventLine(line)) {
        ++events[line];
        if (line == "silent" || line == "answering") {
            silent = line == "silent";
        } else {
            plugged = line == "replugged";
        }
    } else if (line.rfind(kAnsweredPrefix, 0) == 0) {
        // The simulator prints its running total, so the value is assigned, not added.
        answers = static_cast<std::uint32_t>(std::stoul(line.substr(kAnsweredPrefix.size())));
    } else {
        // A poll counts as due only if the latest event line before it was not "silent", which
        // follows the order of the output.
        if (!silent && IsGoodPoll(line)) {
            ++answersDue;
        }
        output.push_back(line);
    }
    // Every line wakes every waiter, which then checks its own predicate.
    changed.notify_all();
}

std::string ReaderSimProcess::Device() const {
    std::lock_guard<std::mutex> guard(lock);
    return device;
}

std::string ReaderSimProcess::AliasPath() const {
    std::lock_guard<std::mutex> guard(lock);
    return aliasPath;
}

void ReaderSimProcess::Signal(int signal) {
    if (!stopped) {
        child.Signal(signal);
    }
}

std::size_t ReaderSimProcess::Registrations() const {
    std::lock_guard<std::mutex> guard(lock);
    return registrations;
}

bool ReaderSimProcess::WaitForRegistrations(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return registrations >= count; });
}

std::vector<std::string> ReaderSimProcess::OutputLines() const {
    std::lock_guard<std::mutex> guard(lock);
    return output;
}

bool ReaderSimProcess::WaitForOutputLines(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return output.size() >= count; });
}

bool ReaderSimProcess::SetSilent(bool beSilent) {
    std::size_t before = 0;
    const std::string event = beSilent ? "silent" : "answering";
    {
        std::lock_guard<std::mutex> guard(lock);
        if (silent == beSilent) {
            return true;
        }
        // The count is read before the signal, so only a new event satisfies the wait: with 2
        // "silent" lines already, it waits for 3.
        before = events[event];
    }
    Signal(SIGUSR1);
    return WaitForEvent(event, before + 1, kControlLimit);
}

bool ReaderSimProcess::Unplug() {
    const std::size_t before = Events("unplugged");
    // Unplug and Replug send the same SIGUSR2 and differ only in which event they wait for.
    Signal(SIGUSR2);
    return WaitForEvent("unplugged", before + 1, kControlLimit);
}

bool ReaderSimProcess::Replug() {
    const std::size_t before = Events("replugged");
    Signal(SIGUSR2);
    return WaitForEvent("replugged", before + 1, kControlLimit);
}

std::size_t ReaderSimProcess::Events(const std::string& event) const {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = events.find(event);
    return found == events.end() ? 0 : found->second;
}

bool ReaderSimProcess::WaitForEvent(const std::string& event, std::size_t count,
                                    std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return events[event] >= count; });
}

bool ReaderSimProcess::Plugged() const {
    std::lock_guard<std::mutex> guard(lock);
    return plugged;
}

std::uint32_t ReaderSimProcess::AnswersDue() const {
    std::lock_guard<std::mutex> guard(lock);
    return answersDue;
}

std::uint32_t ReaderSimProcess::Answers() const {
    std::lock_guard<std::mutex> guard(lock);
    return answers;
}

bool ReaderSimProcess::WaitForAnswers(std::uint32_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return answers >= count; });
}

}  // namespace orvane::testing
