// orvane-cli: the set-up dialog's work from scripts - list ports, read, write, back up and watch
// readers - with exit codes and machine-readable output.

#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "tools/cli/commands.h"
#include "tools/cli/interrupt.h"

namespace {

using namespace orvane;
using namespace orvane::cli;

constexpr const char* kDescription =
    "orvane-cli: read, write, back up and watch Orvane readers from scripts.\n"
    "Exit status: 0 done; 1 the port or the reader failed (cannot open, no answer, verification "
    "failed); 2 usage or validation error (nothing was sent); 130 interrupted.";

constexpr const char* kPortHelp =
    "The reader's port: an entry text as `ports` shows it, a port number, or a device path "
    "(/dev/...). Default: the first entry that contains \"USB Serial Port\".";

constexpr const char* kSetFooter =
    "Parameters not given are kept: they come from the reader's current configuration (read "
    "first), or from --from FILE, a file that `get --json` wrote; options on the command line win "
    "over the file. Every value is checked against the dialog's range; a value outside it, or a "
    "malformed number, exits 2 and nothing is sent.\n"
    "The frame is built exactly as the dialog's \"Set Parameters\" builds it: antipassback always "
    "goes out ON with a period of 60 sec, whatever the reader or the file showed; --from does not "
    "restore those two fields. Verification compares the five written fields.";

struct Commands {
    bool trace = false;
    bool portsJson = false;
    GetOptions get;
    SetOptions set;
    DefaultsOptions defaults;
    MonitorOptions monitor;
    int timeoutMilliseconds = static_cast<int>(kDefaultTimeout.count());
    std::uint64_t count = 0;
};

// --port and --timeout of a command that talks to the reader.
void AddPortOptions(CLI::App& command, std::optional<std::string>& port, Commands& commands,
                    bool withTimeout) {
    command
        .add_option_function<std::string>(
            "--port", [&port](const std::string& value) { port = value; }, kPortHelp)
        ->type_name("PORT");
    if (withTimeout) {
        command
            .add_option("--timeout", commands.timeoutMilliseconds,
                        "How long to wait for the reader, in ms, for each answer awaited "
                        "(a poll goes out at once and again every 1100 ms).")
            ->check(CLI::Range(1, 3600000))
            ->type_name("MS")
            ->capture_default_str();
    }
}

void AddSetOptions(CLI::App& set, Commands& commands) {
    AddPortOptions(set, commands.set.port.port, commands, true);
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        const ParameterRange& range = RangeOf(kWrittenParameters[index].parameter);
        const std::string help = EncodeUtf8(range.label) + ", " + std::to_string(range.minimum) +
                                 " to " + std::to_string(range.maximum) + " " +
                                 EncodeUtf8(range.unit) + ".";
        std::optional<std::string>& value = commands.set.values[index];
        set.add_option_function<std::string>(
               std::string("--") + range.option,
               [&value](const std::string& text) { value = text; }, help)
            ->type_name("N");
    }
    set.add_option_function<std::string>(
           "--from", [&commands](const std::string& path) { commands.set.from = path; },
           "Take the parameters from a file that `get --json` wrote (a backup being restored).")
        ->type_name("FILE");
    set.add_flag(
        "--no-verify", [&commands](std::int64_t) { commands.set.verify = false; },
        "Do not poll until the reader shows the written values.");
    set.footer(kSetFooter);
}

void BuildCommandLine(CLI::App& app, Commands& commands) {
    app.set_version_flag("--version", std::string("orvane-cli ") + ORVANE_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.add_flag("--trace", commands.trace,
                 "Write the program's trace lines to standard error (as ORVANE_TRACE=1 does).");

    CLI::App* ports = app.add_subcommand("ports",
                                         "List the serial ports: entry text, a tab, the "
                                         "device node.");
    ports->add_flag("--json", commands.portsJson,
                    "An array of {\"name\", \"number\", \"device\"} objects.");

    CLI::App* get = app.add_subcommand("get", "Read the reader's configuration once.");
    AddPortOptions(*get, commands.get.port.port, commands, true);
    get->add_flag("--json", commands.get.json,
                  "One JSON object (the form `set --from` reads back).");

    AddSetOptions(*app.add_subcommand("set", "Write parameters to the reader and verify them."),
                  commands);

    CLI::App* defaults =
        app.add_subcommand("defaults",
                           "Write the defaults, exactly as the dialog's \"Set Defaults\": 25 dBm, "
                           "1000 msec, 80 usec, 1600 usec, 2 sec, antipassback on with 60 sec.");
    AddPortOptions(*defaults, commands.defaults.port.port, commands, true);
    defaults->add_flag(
        "--no-verify", [&commands](std::int64_t) { commands.defaults.verify = false; },
        "Do not poll until the reader shows the defaults.");

    CLI::App* monitor = app.add_subcommand(
        "monitor",
        "Poll every 1100 ms like the dialog and print every frame received, until "
        "--count frames or an interrupt.");
    AddPortOptions(*monitor, commands.monitor.port, commands, false);
    monitor->add_option("--count", commands.count, "Stop after this many frames.")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    monitor->add_flag("--json", commands.monitor.json, "One JSON object per line.");
    app.footer(
        "Reader text and port names printed as text have control characters shown as \\xNN and a "
        "backslash as \\\\. Trace lines are off unless --trace or ORVANE_TRACE is given.");
}

// Trace lines would bury the command's own messages on standard error: they are off unless asked
// for.
void SetUpTrace(bool trace) {
    if (trace) {
        ::setenv("ORVANE_TRACE", "1", 1);
    } else if (std::getenv("ORVANE_TRACE") == nullptr) {
        SetTraceSink([](std::wstring_view) {});
    }
}

int Run(const CLI::App& app, Commands& commands) {
    SetUpTrace(commands.trace);
    InstallInterruptHandlers();
    const std::chrono::milliseconds timeout{commands.timeoutMilliseconds};
    commands.get.port.timeout = commands.set.port.timeout = commands.defaults.port.timeout =
        timeout;
    if (commands.count != 0) {
        commands.monitor.count = commands.count;
    }
    const std::string chosen = app.get_subcommands().front()->get_name();
    if (chosen == "ports") return RunPorts(commands.portsJson);
    if (chosen == "get") return RunGet(commands.get);
    if (chosen == "set") return RunSet(commands.set);
    if (chosen == "defaults") return RunDefaults(commands.defaults);
    return RunMonitor(commands.monitor);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(kDescription, "orvane-cli");
    Commands commands;
    BuildCommandLine(app, commands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kExitDone : kExitUsage;
    }
    return Run(app, commands);
}
