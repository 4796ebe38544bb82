// orvane-setup: the set-up dialog. `--help` and `--version` are answered before the window system
// is touched, so they work without a display; without one the program ends with status 1.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/logger.h"
#include "foundation/exception.h"
#include "ui/qt/application.h"
#include "ui/qt/command_line.h"
#include "ui/qt/display_check.h"

int main(int argc, char** argv) {
    orvane::InstallReportHooks();
    const orvane::CommandLine command =
        orvane::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
        case orvane::CommandLine::Action::Help:
        case orvane::CommandLine::Action::Version:
            std::fputs(command.text.c_str(), stdout);
            return 0;
        case orvane::CommandLine::Action::Error:
            std::fputs(command.text.c_str(), stderr);
            return 2;
        case orvane::CommandLine::Action::Run:
            break;
    }
    if (command.trace) {
        ::setenv("ORVANE_TRACE", "1", 1);  // read by the trace sink at the first line
    }
    // Qt would abort without a display; say what is missing and end as the manual page says.
    const std::string missing = orvane::MissingDisplay(&std::getenv);
    if (!missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }
    try {
        orvane::OrvaneSetupApp application(argc, argv);
        application.InitInstance();
    } catch (const orvane::Exception& error) {
        // The link mutex could not be made: nothing can run.
        std::fprintf(stderr, "orvane-setup: %s: %s\n", error.Function(), error.what());
        return 1;
    }
    return 0;
}
