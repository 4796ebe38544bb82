#pragma once
// The threads of this process as /proc shows them: which are new since a moment, whether they
// sleep, how often they went to sleep. A test learns from these that a thread of the code under
// test pauses or is done with its work, without a clock.

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

/// The thread ids of this process now.
inline std::vector<pid_t> ProcessThreads() {
    std::vector<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        threads.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return threads;
}

/// The scheduler state letter of a thread ('R' running, 'S' asleep in a wait, ...), or nothing
/// when it is gone.
inline std::optional<char> ThreadState(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the name in parentheses may hold blanks
    if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
    return text[close + 2];
}

/// How often a thread has given up the processor of its own accord (to wait for something).
inline std::uint64_t VoluntarySwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return 0;
}

/// Makes and ends one thread, so that threads a runtime starts with the process's first thread
/// (the thread sanitizer's background thread) exist before a test takes its baseline.
inline void StartRuntimeThreads() {
    std::thread([] {}).join();
}

/// The threads made after this object: the ones the code under test starts.
class NewThreads {
public:
    NewThreads() : existing((StartRuntimeThreads(), ProcessThreads())) {}

    std::vector<pid_t> Ids() const {
        std::vector<pid_t> fresh;
        for (const pid_t thread : ProcessThreads()) {
            if (std::find(existing.begin(), existing.end(), thread) == existing.end()) {
                fresh.push_back(thread);
            }
        }
        return fresh;
    }
    /// Every new thread sleeps in a wait now (none running or runnable).
    bool AllAsleep() const {
        for (const pid_t thread : Ids()) {
            if (ThreadState(thread).value_or('S') != 'S') return false;
        }
        return true;
    }

private:
    std::vector<pid_t> existing;
};

}  // namespace orvane::testing
