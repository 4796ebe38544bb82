#pragma once
// The simulated reader's life: one thread, one poll loop over the pseudo-terminal, the signals
// and the timers of the fault modes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "serial/unique_fd.h"
#include "tools/reader_sim/frame_watcher.h"
#include "tools/reader_sim/pseudo_terminal.h"
#include "tools/reader_sim/sim_options.h"

namespace orvane::sim {

/// What the simulator prints on standard output, each on a line of its own, once it has done
/// what a signal or a timer asked: a controller waits for these instead of for time to pass.
/// A replug prints the "device:" and "alias:" lines first.
inline constexpr const char* kSilentLine = "silent";
inline constexpr const char* kAnsweringLine = "answering";
inline constexpr const char* kUnplugLine = "unplugged";
inline constexpr const char* kReplugLine = "replugged";
/// "answered: N" once the last byte of the N-th answer (counted from 1) is in the line.
inline constexpr const char* kAnsweredPrefix = "answered: ";

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    /// Runs until SIGINT or SIGTERM; the exit code (0, or 1 when the start failed).
    int Run();

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::uint32_t answer;  // the answer this chunk ends, or 0
    };

    bool Start();
    bool Plug();
    void Unplug();
    void Replug();
    void SetSilent(bool beSilent);
    void Acknowledge(const char* event) const;
    void OnSignal(int signal);
    void OnInput();
    void OnFrame(const WatchedFrame& frame);
    void Answer();
    std::vector<std::uint8_t> AnswerFrame(const CurrentConfiguration& state) const;
    void QueueStaleAnswers();
    void Schedule(const std::vector<std::uint8_t>& stream);
    void SendDue();
    void RunTimers();
    int WaitMicroseconds() const;
    void Tell(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    SimOptions options;
    Clock::time_point start;
    UniqueFd signals;
    std::unique_ptr<AliasRegistration> alias;
    std::unique_ptr<PseudoTerminal> terminal;
    std::FILE* record = nullptr;
    bool ownRecord = false;
    FrameWatcher watcher;
    std::deque<Chunk> outgoing;
    bool waitingToWrite = false;
    bool silent = false;
    bool running = true;
    std::uint32_t answers = 0;
    std::optional<Clock::time_point> silenceAt;
    std::optional<Clock::time_point> speakAt;
    std::optional<Clock::time_point> unplugAt;
    std::optional<Clock::time_point> replugAt;
    std::minstd_rand noise{20240601};
};

}  // namespace orvane::sim
