// The progress display of `provision` and `check` on a terminal: how many bytes it writes for
// many ports, and how long an event takes to show.
//
//   TerminalBytes/N: N ports on a terminal of 24 rows and 80 columns, each going through waiting,
//                    reading, writing and verified (all are added, all start reading, then one
//                    after the other writes and is verified, as the workers report them); the
//                    bytes written (counted by the writer the display is given), and per event.
//                    The goal: bytes that grow with the events, not with their square.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/cli/provisioning/progress.h"

namespace orvane {
namespace {

using cli::Progress;
using cli::ReaderStage;
using cli::TerminalSize;

std::wstring PortName(std::size_t index) {
    return L"USB Serial Port (COM" + std::to_wstring(index + 3) + L")";
}

void TerminalBytes(benchmark::State& state) {
    const auto ports = static_cast<std::size_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        Progress progress(
            Progress::Mode::Terminal, [&](std::string_view text) { bytes += text.size(); },
            [] {
                return TerminalSize{24, 80};
            });
        for (std::size_t index = 0; index < ports; ++index) {
            progress.Add(PortName(index));
        }
        for (std::size_t index = 0; index < ports; ++index) {
            progress.Show(index, ReaderStage::Reading);
        }
        for (std::size_t index = 0; index < ports; ++index) {
            progress.Show(index, ReaderStage::Writing);
            progress.Show(index, ReaderStage::Verified);
        }
        progress.Close();
    }
    const double events = 4.0 * static_cast<double>(ports);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes_per_event"] = static_cast<double>(bytes) / events;
}
BENCHMARK(TerminalBytes)->Arg(50)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
