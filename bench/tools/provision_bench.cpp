// `orvane-cli provision` against simulated readers: eight readers at once beside one alone, in
// the same run, and what `provision --watch` costs while it waits for a reader.
//
//   EightVersusOne: alternates `provision --port A` and `provision --port A ... --port H` (each
//                   reader paced at 115200 8N1 with --line-rate); the median wall time of each and
//                   their ratio (the goal: eight in at most 1.5 times the time of one).
//   WatchWhileWaiting: `provision --watch` with no reader present; its CPU time over 20 s (from
//                   /proc/PID/schedstat, in nanoseconds) as a share of one core (the goal: at most
//                   0.1 %), and its wake-ups (voluntary context switches) a second.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/reader_sim_process.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kCli = ORVANE_CLI_PATH;
constexpr int kReaders = 8;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Alias(int number) { return "USB Serial Port (COM" + std::to_string(number) + ")"; }

std::string WriteProfile(const std::string& folder) {
    const std::string path = folder + "/profile.json";
    std::ofstream(path) << R"({"radioPower": 20, "pulseWidth": 50})";
    return path;
}

// Wall time of one whole run in ms; negative when it did not set every reader up.
double Provision(const std::string& profile, int readers) {
    std::vector<std::string> args = {"provision", "--from", profile};
    for (int index = 0; index < readers; ++index) {
        args.insert(args.end(), {"--port", Alias(40 + index)});
    }
    const auto start = Clock::now();
    const testing::ProgramResult result = testing::RunProgram(kCli, args, 30s);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return result.exitStatus == 0 ? elapsed.count() : -1.0;
}

void EightVersusOne(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    std::vector<std::unique_ptr<testing::ReaderSimProcess>> readers;
    for (int index = 0; index < kReaders; ++index) {
        readers.push_back(std::make_unique<testing::ReaderSimProcess>(
            std::vector<std::string>{"--alias", Alias(40 + index), "--line-rate"}));
    }
    const std::string profile = WriteProfile(dataHome.Path());
    std::vector<double> one;
    std::vector<double> eight;
    for (auto _ : state) {
        const double alone = Provision(profile, 1);
        const double all = Provision(profile, kReaders);
        if (alone < 0 || all < 0) {
            state.SkipWithError("a run did not set every reader up");
            return;
        }
        one.push_back(alone);
        eight.push_back(all);
    }
    state.counters["one_median_ms"] = Median(one);
    state.counters["eight_median_ms"] = Median(eight);
    state.counters["eight_over_one"] = Median(eight) / Median(one);
}
BENCHMARK(EightVersusOne)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's CPU time so far, in ns, summed over its threads.
double CpuNanoseconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double running = -1.0;
    schedstat >> running;
    return running;
}

double VoluntarySwitches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stod(line.substr(line.find(':') + 1));
        }
    }
    return -1.0;
}

void WatchWhileWaiting(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    const std::string profile = WriteProfile(dataHome.Path());
    for (auto _ : state) {
        testing::ChildProgram watch(kCli, {"provision", "--from", profile, "--watch"});
        std::this_thread::sleep_for(1s);  // past its start
        const double cpuBefore = CpuNanoseconds(watch.Pid());
        const double switchesBefore = VoluntarySwitches(watch.Pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(20s);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        const double cpu = CpuNanoseconds(watch.Pid()) - cpuBefore;
        const double switches = VoluntarySwitches(watch.Pid()) - switchesBefore;
        watch.Signal(SIGINT);
        if (watch.Wait(10s).exitStatus != 0 || cpuBefore < 0) {
            state.SkipWithError("the watch did not run and end as expected");
            return;
        }
        state.counters["core_percent"] = cpu / 1e9 / elapsed.count() * 100.0;
        state.counters["wakeups_per_s"] = switches / elapsed.count();
    }
}
BENCHMARK(WatchWhileWaiting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
