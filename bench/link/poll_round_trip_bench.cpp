// The poll round trip through the link controller: from the tick that writes a poll to the tick
// that shows the reader's answer in the controls, against the simulated reader on a
// pseudo-terminal, with the program's own clock.
//
// Each poll is paired with the next answer shown (the reader answers in order). Besides the
// controller's own poll every 1.1 s, the benchmark queues one more poll after each answer, so that
// samples come faster than once a second. Reported: median and 99th percentile in milliseconds,
// beside the wire time of the two frames at 115200 8N1 (8 + 51 bytes, 5.1 ms).
//
//   RealTick:         the dialog's 100 ms tick.
//   FastTick:         a 1 ms tick: what is left without the tick's quantisation (the reader and
//                     the serial port's receive pacing).
//   FastTickLineRate: the same with the reader pacing its bytes at the real line rate.
//   TickWork:         the controller's own share: one tick that parses a 51-byte answer from the
//                     ring and shows it (port open on a bare pseudo-terminal, no reader).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "link/link_controller.h"
#include "support/pseudo_terminal.h"
#include "support/reader_sim_process.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// Controls that only note when an answer's firmware version is shown.
class TimingControls : public DialogControls {
public:
    void EnableControl(int, bool) override {}
    void SetCheck(int, bool) override {}
    void SetText(int id, const std::wstring&) override {
        if (id == kFirmwareVersionEdit) shown.push_back(Clock::now());
    }
    std::wstring GetText(int) const override { return {}; }
    void SetRangedValue(int, std::int32_t) override {}
    int PortSelection() const override { return 0; }
    int PortCount() const override { return 1; }
    std::wstring PortEntryText(int) const override { return L"USB Serial Port (COM7)"; }
    void SelectPort(int) override {}
    void StartTickTimer() override {}
    void StopTickTimer() override {}
    void Beep() override {}
    void ShowInvalidValue(int, const std::wstring&) override {}
    bool Confirm(const std::wstring&) override { return true; }
    void Inform(const std::wstring&) override {}
    int FocusedControl() const override { return 0; }
    void FocusNextTabStop(int) override {}
    void ShowLog(const LogText&) override {}

    std::vector<Clock::time_point> shown;
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void PollRoundTrip(benchmark::State& state, std::chrono::microseconds tick,
                   std::vector<std::string> simulatorArgs) {
    testing::ScopedDataHome dataHome;
    testing::ReaderSimProcess simulator(std::move(simulatorArgs));
    TimingControls controls;
    LinkController link(controls);
    link.OnPortSelChange();

    std::deque<Clock::time_point> pollsSent;  // awaiting their answers, oldest first
    std::vector<double> samples;              // milliseconds
    std::size_t answersSeen = 0;
    auto nextTick = Clock::now();
    const auto runTick = [&] {
        std::this_thread::sleep_until(nextTick);
        nextTick += tick;
        const std::uint64_t sentBefore = link.MessagesSent();
        link.OnTimer();
        if (link.MessagesSent() != sentBefore) pollsSent.push_back(Clock::now());
        const bool answered = controls.shown.size() != answersSeen;
        for (; answersSeen < controls.shown.size(); ++answersSeen) {
            if (pollsSent.empty()) continue;  // an answer to a poll sent before the first tick
            const auto elapsed = controls.shown[answersSeen] - pollsSent.front();
            pollsSent.pop_front();
            samples.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        }
        if (answered && pollsSent.empty()) link.QueueMessage(GetConfigurationMessage{});
    };

    while (link.GetLinkState() != LinkState::Connected) runTick();  // the first exchange
    samples.clear();
    for (auto _ : state) {
        const std::size_t before = samples.size();
        while (samples.size() == before) runTick();
        state.SetIterationTime(samples.back() / 1000.0);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
    state.counters["wire_ms"] = (8 + 51) * 10 * 1000.0 / 115200.0;
}

void RealTick(benchmark::State& state) {
    PollRoundTrip(state, std::chrono::milliseconds(kTickPeriod), {});
}
void FastTick(benchmark::State& state) { PollRoundTrip(state, std::chrono::milliseconds(1), {}); }
void FastTickLineRate(benchmark::State& state) {
    PollRoundTrip(state, std::chrono::milliseconds(1), {"--line-rate"});
}

void TickWork(benchmark::State& state) {
    testing::PseudoTerminalPair line;
    if (line.device.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TimingControls controls;
    std::uint32_t now = 0;
    LinkController link(controls, [&] { return now; });
    std::uint32_t error = 0;
    if (!link.Port().OpenDevice(line.device, error)) {
        state.SkipWithError("the pseudo-terminal did not open");
        return;
    }
    CurrentConfiguration configuration{};
    configuration.firmwareVersionMajor = 1;
    const CurrentConfigurationMessage answer = BuildCurrentConfiguration(configuration);
    const auto bytes = FrameBytes(answer);
    for (auto _ : state) {
        link.Port().Ring().Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        now += kTickPeriod;  // a poll leaves every eleventh tick, as in the program
        const std::uint64_t sentBefore = link.MessagesSent();
        link.OnTimer();
        if (link.MessagesSent() != sentBefore) {  // keep the terminal from filling up
            state.PauseTiming();
            line.ReadAvailable();
            state.ResumeTiming();
        }
    }
    link.Port().Close();
}

BENCHMARK(TickWork)->Unit(benchmark::kMicrosecond);
BENCHMARK(RealTick)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(FastTick)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(FastTickLineRate)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
