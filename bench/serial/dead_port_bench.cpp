// What a port whose device went away costs while the program holds it or keeps trying it: the
// process's CPU time over real time, with the simulated reader unplugged under an open port.
//
//   DeadPortHeld:       SerialPort open on the vanished pseudo-terminal for 2 s: the receive
//                       thread's looks at the dead line, paused between.
//   LinkTicksPortGone:  the link's tick every 100 ms for 3 s after the reader was unplugged while
//                       Connected: the dead port is held until the time-out, then the entry is
//                       tried on every tick.
//
// A receive loop that spun on the hung-up line would show about 100 % of one core.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "link/link_controller.h"
#include "serial/serial_port.h"
#include "support/link_harness.h"
#include "support/reader_sim_process.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `during` for the iteration and reports CPU per cent of one core over its real time.
template <typename Work>
void MeasureCpu(benchmark::State& state, Work during) {
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        during();
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        cpu += ProcessCpuSeconds() - cpuBefore;
        wall += elapsed.count();
        state.SetIterationTime(elapsed.count());
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
}

void DeadPortHeld(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess reader({});
    SerialPort port;
    std::uint32_t error = 0;
    if (!port.OpenDevice(reader.Device(), error) || !reader.Unplug() ||
        !testing::WaitUntil([&] { return port.DeviceGone(); })) {
        state.SkipWithError("the port did not open, or did not see the reader go");
        return;
    }
    MeasureCpu(state, [] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
}

void LinkTicksPortGone(benchmark::State& state) {
    testing::LinkHarness<> h;
    h.StartReader();
    h.controls.entries = {L"USB Serial Port (COM7)"};
    h.link.OpenAtStartup(L"USB Serial Port (COM7)");
    if (!h.TickUntilState(LinkState::Connected) || !h.simulator->Unplug()) {
        state.SkipWithError("the link did not connect, or the reader did not unplug");
        return;
    }
    MeasureCpu(state, [&] {
        for (int tick = 0; tick < 30; ++tick) {
            h.now += 500;  // the time-out falls on the 21st tick
            h.link.OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickPeriod));
        }
    });
    state.counters["open_attempts"] =
        static_cast<double>(h.trace.Count(L"CreateFile failed on: COM7"));
}

BENCHMARK(DeadPortHeld)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LinkTicksPortGone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
