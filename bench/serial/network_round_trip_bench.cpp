// One poll and its whole answer (8 bytes out, 51 back) between this program and orvane-reader-sim:
// on the simulator's pseudo-terminal directly, and through a ser2net on 127.0.0.1 that bridges the
// same pseudo-terminal, in RFC 2217 (Telnet) and raw TCP mode.
//
//   SynchronousPort/*: the command line's port, which waits in poll and reads at once;
//   SerialPort/*:      the dialog's port, whose receive thread puts the answer into the ring.
//
// Reported in milliseconds: median and 99th percentile of the round trip (a random gap before
// each poll spreads the SerialPort samples over its receive thread's pause).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/code_pages.h"
#include "serial/serial_port.h"
#include "serial/synchronous_port.h"
#include "support/reader_sim_process.h"
#include "support/ser2net_fixture.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::kAnswerFrameSize;
using testing::kPollFrame;
using Mode = testing::Ser2netServer::Mode;

enum class Way { PseudoTerminal, Rfc2217, Raw };

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// The simulator, and the server when the way needs one; the port text to open.
struct Setup {
    testing::ScopedDataHome home;
    testing::ReaderSimProcess sim{{}};
    std::unique_ptr<testing::Ser2netServer> server;
    std::wstring portText = L"USB Serial Port (COM7)";

    explicit Setup(Way way) {
        if (way != Way::PseudoTerminal) {
            server = std::make_unique<testing::Ser2netServer>(sim.Device());
            portText = DecodeUtf8(server->Url(way == Way::Rfc2217 ? Mode::Rfc2217 : Mode::Raw));
        }
    }
};

void Report(benchmark::State& state, const std::vector<double>& samples) {
    if (samples.empty()) return;
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
}

void Synchronous(benchmark::State& state, Way way) {
    Setup setup(way);
    SynchronousPort port;
    std::uint32_t error = 0;
    if (!port.Open(setup.portText, error)) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::size_t received = 0;
        bool written = port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size()));
        while (written && received < kAnswerFrameSize) {
            std::uint8_t buffer[64];
            const auto read =
                port.Read(buffer, sizeof buffer, Clock::now() + std::chrono::seconds(5));
            if (read.end != SynchronousPort::ReadEnd::Received) {
                written = false;
            }
            received += read.count;
        }
        if (!written) {
            state.SkipWithError("no answer");
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count() * 1000);
    }
    Report(state, samples);
}

void Threaded(benchmark::State& state, Way way) {
    Setup setup(way);
    SerialPort port;
    std::uint32_t error = 0;
    if (!port.Open(setup.portText, error)) {
        state.SkipWithError("open failed");
        return;
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gapMicroseconds(0, 60'000);
    std::vector<double> samples;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds(random)));
        const auto start = Clock::now();
        const auto limit = start + std::chrono::seconds(5);
        bool answered =
            port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size()));
        std::size_t taken = 0;
        std::uint8_t byte = 0;
        while (answered && taken < kAnswerFrameSize) {
            if (port.Ring().Get(byte)) {
                ++taken;
            } else if (Clock::now() > limit) {
                answered = false;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        if (!answered) {
            state.SkipWithError("no answer");
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count() * 1000);
    }
    Report(state, samples);
}

#define ORVANE_ROUND_TRIP(function, name, way) \
    BENCHMARK_CAPTURE(function, name, way)     \
        ->Iterations(200)                      \
        ->UseManualTime()                      \
        ->Unit(benchmark::kMillisecond)

ORVANE_ROUND_TRIP(Synchronous, PseudoTerminal, Way::PseudoTerminal);
ORVANE_ROUND_TRIP(Synchronous, Rfc2217, Way::Rfc2217);
ORVANE_ROUND_TRIP(Synchronous, Raw, Way::Raw);
ORVANE_ROUND_TRIP(Threaded, PseudoTerminal, Way::PseudoTerminal);
ORVANE_ROUND_TRIP(Threaded, Rfc2217, Way::Rfc2217);
ORVANE_ROUND_TRIP(Threaded, Raw, Way::Raw);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
