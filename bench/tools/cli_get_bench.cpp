// `orvane-cli get` against the simulated reader, beside the obvious alternative a user would
// write: a short /usr/bin/python3 script with pyserial doing the same poll and decode
// (python_get.py). Wall time of whole runs, process start included, and the CPU time each run
// cost (user and system, from the children's resource usage).
//
//   GetVersusScript:    alternates `orvane-cli get --port DEVICE` and the script on the same
//                       device; reports the median of each (ms), their ratio and the median CPU.
//   CliGetStartupChoice: `orvane-cli get` without --port (the port list is read).
//   InProcessPoll:      what one run does without the process around it: open the port, poll,
//                       wait for the answer, close.
//
// ORVANE_BENCH_CLI=PATH runs another build of orvane-cli in place of this one (to set an older
// build beside the script in the same way).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/reader_sim_process.h"
#include "tools/cli/port_choice.h"
#include "tools/cli/reader_session.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kBuiltCli = ORVANE_CLI_PATH;
const std::string kScript = ORVANE_PYTHON_GET_SCRIPT;

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

std::string Cli() {
    const char* other = std::getenv("ORVANE_BENCH_CLI");
    return other != nullptr ? std::string(other) : kBuiltCli;
}

double ChildrenCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Run {
    double wallMs = -1.0;  // negative when the program failed
    double cpuMs = 0.0;
};

// Runs the program to its end. Only this program is reaped meanwhile (the simulated reader runs
// on), so the children's CPU time grows by its own.
Run TimedRun(const std::string& path, const std::vector<std::string>& args) {
    const double cpuBefore = ChildrenCpuMs();
    const auto start = Clock::now();
    const testing::ProgramResult result = testing::RunProgram(path, args, 10s);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return {result.exitStatus == 0 ? elapsed.count() : -1.0, ChildrenCpuMs() - cpuBefore};
}

void ReportSamples(benchmark::State& state, const std::string& name,
                   const std::vector<double>& samples) {
    state.counters[name + "_median_ms"] = Percentile(samples, 0.5);
    state.counters[name + "_p90_ms"] = Percentile(samples, 0.9);
    state.counters[name + "_min_ms"] = Percentile(samples, 0.0);
}

void GetVersusScript(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess reader({});
    std::vector<double> cli;
    std::vector<double> script;
    std::vector<double> cliCpu;
    std::vector<double> scriptCpu;
    for (auto _ : state) {
        const Run ours = TimedRun(Cli(), {"get", "--port", reader.Device()});
        const Run theirs = TimedRun("/usr/bin/python3", {kScript, reader.Device()});
        if (ours.wallMs < 0 || theirs.wallMs < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        cli.push_back(ours.wallMs);
        script.push_back(theirs.wallMs);
        cliCpu.push_back(ours.cpuMs);
        scriptCpu.push_back(theirs.cpuMs);
    }
    ReportSamples(state, "cli", cli);
    ReportSamples(state, "script", script);
    state.counters["cli_cpu_median_ms"] = Percentile(cliCpu, 0.5);
    state.counters["script_cpu_median_ms"] = Percentile(scriptCpu, 0.5);
    state.counters["ratio_median"] = Percentile(cli, 0.5) / Percentile(script, 0.5);
}
BENCHMARK(GetVersusScript)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void CliGetStartupChoice(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess reader({});
    std::vector<double> samples;
    for (auto _ : state) {
        const Run run = TimedRun(Cli(), {"get"});
        if (run.wallMs < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        samples.push_back(run.wallMs);
    }
    ReportSamples(state, "cli", samples);
}
BENCHMARK(CliGetStartupChoice)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// `orvane-cli get --timeout 2000` against a silent reader: how long it takes to give up and how
// many polls the reader got meanwhile (at once, then every 1100 ms: two).
void SilentReaderGivesUp(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess reader({"--record", "-"});
    if (!reader.SetSilent(true)) {
        state.SkipWithError("the reader did not fall silent");
        return;
    }
    std::vector<double> samples;
    std::vector<double> polls;
    for (auto _ : state) {
        const std::size_t before = reader.OutputLines().size();
        const auto start = Clock::now();
        const testing::ProgramResult result =
            testing::RunProgram(Cli(), {"get", "--timeout", "2000"}, 10s);
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        if (result.exitStatus != 1) {
            state.SkipWithError("the command did not fail as a silent reader makes it");
            return;
        }
        samples.push_back(elapsed.count());
        polls.push_back(static_cast<double>(reader.OutputLines().size() - before));
    }
    ReportSamples(state, "give_up", samples);
    state.counters["polls_min"] = *std::min_element(polls.begin(), polls.end());
    state.counters["polls_max"] = *std::max_element(polls.begin(), polls.end());
}
BENCHMARK(SilentReaderGivesUp)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void InProcessPoll(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess reader({});
    cli::PortTarget target;
    target.byDevice = true;
    target.devicePath = reader.Device();
    target.display = reader.Device();
    std::vector<double> open;
    std::vector<double> answer;
    for (auto _ : state) {
        const auto start = Clock::now();
        cli::ReaderSession session;
        std::string error;
        if (!session.Open(target, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto opened = Clock::now();
        const cli::WaitEnd end = session.PollUntil(
            opened + 3s, [](const ReaderMessage& message) { return message.index() != 2; });
        if (end != cli::WaitEnd::Done) {
            state.SkipWithError("no answer");
            return;
        }
        const auto answered = Clock::now();
        open.push_back(std::chrono::duration<double, std::milli>(opened - start).count());
        answer.push_back(std::chrono::duration<double, std::milli>(answered - opened).count());
    }
    ReportSamples(state, "open", open);
    ReportSamples(state, "answer", answer);
}
BENCHMARK(InProcessPoll)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
