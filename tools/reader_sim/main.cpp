// orvane-reader-sim: a simulated reader on a pseudo-terminal (see --help).

#include "diagnostics/logger.h"
#include "tools/reader_sim/sim_options.h"
#include "tools/reader_sim/simulator.h"

int main(int argc, char** argv) {
    orvane::InstallReportHooks();
    orvane::sim::SimOptions options;
    if (const std::optional<int> exitCode = orvane::sim::ParseOptions(argc, argv, options)) {
        return *exitCode;
    }
    orvane::sim::Simulator simulator(std::move(options));
    return simulator.Run();
}
