// The receive path of SerialPort: from 51 bytes (one CurrentConfigurationMessage) written into the
// other end of a pseudo-terminal to the last of them being available from RingBuffer::Get.
//
// The receive thread sleeps 50 ms whenever nothing waits, so the figure depends on where in that
// pause the bytes arrive; a random gap before every sample spreads the arrivals over the pause,
// as the reader's answers fall at any moment. Reported in milliseconds: median and 99th
// percentile, beside the wire time of 51 bytes at 115200 8N1 (4.4 ms) and the bound the pacing
// implies (about 50 ms).
//
//   PseudoTerminalWrite:  the benchmark writes the bytes itself, as the simulated reader does:
//                         exactly the receive path.
//   ReaderSimPoll:        a poll to orvane-reader-sim and its answer: the receive path plus the
//                         poll's way out and the simulator's turn.
//   ReaderSimPollLineRate: the same with the simulator pacing bytes at the line rate.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_port.h"
#include "support/pseudo_terminal.h"
#include "support/reader_sim_process.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kAnswerBytes = 51;
constexpr double kWireMilliseconds = kAnswerBytes * 10 * 1000.0 / 115200;  // 4.43
constexpr double kPacingBoundMilliseconds = 50;

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Takes bytes from the ring until `count` have come; false after 5 s without them.
bool TakeAll(RingBuffer& ring, std::size_t count) {
    const auto limit = Clock::now() + std::chrono::seconds(5);
    std::size_t taken = 0;
    std::uint8_t byte = 0;
    while (taken < count) {
        if (ring.Get(byte)) {
            ++taken;
        } else if (Clock::now() > limit) {
            return false;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    return true;
}

// One sample per iteration: `send` starts the bytes on their way, then the ring is emptied.
void Measure(benchmark::State& state, SerialPort& port, const std::function<bool()>& send) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gapMicroseconds(0, 60'000);
    std::vector<double> samples;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds(random)));
        const auto start = Clock::now();
        if (!send() || !TakeAll(port.Ring(), kAnswerBytes)) {
            state.SkipWithError("no answer");
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count() * 1000);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
    state.counters["wire_ms"] = kWireMilliseconds;
    state.counters["pacing_bound_ms"] = kPacingBoundMilliseconds;
}

void PseudoTerminalWrite(benchmark::State& state) {
    testing::PseudoTerminalPair line;
    if (line.device.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    SerialPort port;
    std::uint32_t error = 0;
    if (!port.OpenDevice(line.device, error)) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::uint8_t> answer(kAnswerBytes, 0x5A);
    answer[0] = 0x10;
    answer[1] = 0x03;
    Measure(state, port, [&] {
        return ::write(line.master.Get(), answer.data(), answer.size()) ==
               static_cast<ssize_t>(answer.size());
    });
}

void ReaderSimPoll(benchmark::State& state, std::vector<std::string> args) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess reader(std::move(args));
    SerialPort port;
    std::uint32_t error = 0;
    if (!port.Open(L"USB Serial Port (COM7)", error)) {
        state.SkipWithError("open failed");
        return;
    }
    const testing::Bytes& poll = testing::kPollFrame;
    Measure(state, port,
            [&] { return port.Write(poll.data(), static_cast<std::uint32_t>(poll.size())); });
}

BENCHMARK(PseudoTerminalWrite)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderSimPoll, Immediate, std::vector<std::string>{})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderSimPoll, LineRate, std::vector<std::string>{"--line-rate"})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
