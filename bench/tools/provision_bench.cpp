// `orvane-cli provision` against simulated readers: eight readers at once beside one alone, in
// the same run, and what `provision --watch` costs while it waits for a reader.
//
//   EightVersusOne: alternates `provision --port A` and `provision --port A ... --port H` (each
//                   reader paced at 115200 8N1 with --line-rate); the median wall time of each and
//                   their ratio (the goal: eight in at most 1.5 times the time of one).
//   NetworkSixtyFourVersusOne: 64 readers behind one `ser2net` with 64 RFC 2217 ports on
//                   127.0.0.1; alternates `provision` of the first port alone and of all 64 ports
//                   at once; the median wall time of each, their ratio (the goal: at most 1.5) and
//                   the 64-port run's peak resident memory (VmHWM, sampled every 5 ms; the goal:
//                   under 64 MB); beside them the 64-port run's own CPU time and how busy the
//                   whole machine was meanwhile (the simulators and the server share its cores).
//   WatchWhileWaiting: `provision --watch` with no reader present; its CPU time over 20 s (from
//                   /proc/PID/schedstat, in nanoseconds) as a share of one core (the goal: at most
//                   0.1 %), and its wake-ups (voluntary context switches) a second.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/reader_sim_process.h"
#include "support/ser2net_fixture.h"
#include "support/temp_folder.h"
#include "support/wait.h"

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

constexpr int kNetworkReaders = 64;

// One ser2net serving every device on a loopback RFC 2217 port of its own; the ports in order.
class SiteServer {
public:
    explicit SiteServer(const std::vector<std::string>& devices) {
        std::ofstream config(folder.Path("ser2net.yaml"));
        for (std::size_t index = 0; index < devices.size(); ++index) {
            const std::uint16_t port = testing::FreeLoopbackPort();
            ports.push_back(port);
            config << testing::Ser2netConnection(
                "door" + std::to_string(index),
                "telnet(rfc2217),tcp,127.0.0.1," + std::to_string(port), devices[index]);
        }
        config.close();
        server = std::make_unique<testing::ChildProgram>(
            "/usr/sbin/ser2net",
            std::vector<std::string>{"-n", "-d", "-c", folder.Path("ser2net.yaml")});
        listening = testing::WaitUntil(
            [this] {
                return std::all_of(ports.begin(), ports.end(), testing::ListeningOnLoopback);
            },
            std::chrono::seconds(20));
    }
    ~SiteServer() {
        if (server) server->Signal(SIGTERM);
    }

    bool Listening() const { return listening; }
    std::string Url(std::size_t index) const {
        return "rfc2217://127.0.0.1:" + std::to_string(ports[index]);
    }

private:
    testing::TempFolder folder;
    std::vector<std::uint16_t> ports;
    std::unique_ptr<testing::ChildProgram> server;
    bool listening = false;
};

// VmHWM of a running process in kB; negative once it is gone.
double PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(line.find(':') + 1));
        }
    }
    return -1.0;
}

// Busy and all jiffies of the whole machine so far (/proc/stat's first line).
std::pair<double, double> MachineJiffies() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    const double busy = user + nice + system + irq + softirq;
    return {busy, busy + idle + iowait};
}

// CPU time of the children reaped so far, in ms.
double ChildrenCpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct NetworkRun {
    double milliseconds = -1.0;  // negative when not every reader was set up
    double peakKb = 0.0;
    double cliCpuMilliseconds = 0.0;
    double machineBusyPercent = 0.0;  // of every core, while the run lasted
};

NetworkRun ProvisionOverNetwork(const std::string& profile, const SiteServer& site, int readers) {
    std::vector<std::string> args = {"provision", "--from", profile};
    for (int index = 0; index < readers; ++index) {
        args.insert(args.end(), {"--port", site.Url(static_cast<std::size_t>(index))});
    }
    NetworkRun run;
    // The simulators and the server live on: the only child reaped during the run is the CLI.
    const double cpuBefore = ChildrenCpuMilliseconds();
    const auto jiffiesBefore = MachineJiffies();
    const auto start = Clock::now();
    testing::ChildProgram cli(kCli, args);
    std::atomic<bool> ended{false};
    std::thread sampler([&] {
        while (!ended) {
            run.peakKb = std::max(run.peakKb, PeakResidentKb(cli.Pid()));
            std::this_thread::sleep_for(5ms);
        }
    });
    const testing::ProgramResult result = cli.Wait(60s);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    ended = true;
    sampler.join();
    const auto jiffiesAfter = MachineJiffies();
    run.cliCpuMilliseconds = ChildrenCpuMilliseconds() - cpuBefore;
    run.machineBusyPercent = (jiffiesAfter.first - jiffiesBefore.first) /
                             std::max(1.0, jiffiesAfter.second - jiffiesBefore.second) * 100.0;
    if (result.exitStatus == 0) run.milliseconds = elapsed.count();
    return run;
}

void NetworkSixtyFourVersusOne(benchmark::State& state) {
    testing::ScopedDataHome dataHome;
    std::vector<std::unique_ptr<testing::ReaderSimProcess>> readers;
    std::vector<std::string> devices;
    for (int index = 0; index < kNetworkReaders; ++index) {
        readers.push_back(std::make_unique<testing::ReaderSimProcess>(
            std::vector<std::string>{"--alias", Alias(100 + index), "--line-rate"}));
        devices.push_back(readers.back()->Device());
    }
    const SiteServer site(devices);
    if (!site.Listening()) {
        state.SkipWithError("ser2net did not listen on every port");
        return;
    }
    const std::string profile = WriteProfile(dataHome.Path());
    std::vector<double> one;
    std::vector<double> all;
    std::vector<double> cliCpu;
    std::vector<double> busy;
    double peakKb = 0.0;
    for (auto _ : state) {
        const NetworkRun alone = ProvisionOverNetwork(profile, site, 1);
        const NetworkRun many = ProvisionOverNetwork(profile, site, kNetworkReaders);
        if (alone.milliseconds < 0 || many.milliseconds < 0) {
            state.SkipWithError("a run did not set every reader up");
            return;
        }
        one.push_back(alone.milliseconds);
        all.push_back(many.milliseconds);
        peakKb = std::max(peakKb, many.peakKb);
        cliCpu.push_back(many.cliCpuMilliseconds);
        busy.push_back(many.machineBusyPercent);
    }
    state.counters["one_median_ms"] = Median(one);
    state.counters["sixty_four_median_ms"] = Median(all);
    state.counters["sixty_four_over_one"] = Median(all) / Median(one);
    state.counters["peak_resident_mb"] = peakKb / 1024.0;
    state.counters["sixty_four_cli_cpu_ms"] = Median(cliCpu);
    state.counters["sixty_four_machine_busy_percent"] = Median(busy);
}
BENCHMARK(NetworkSixtyFourVersusOne)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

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
