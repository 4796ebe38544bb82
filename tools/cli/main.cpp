// orvane-cli: the set-up dialog's work from scripts - list ports, read, write, back up and watch
// readers - with exit codes and machine-readable output.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "link/log_text.h"
#include "serial/network_address.h"
#include "tools/cli/commands.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/parameters.h"
#include "tools/cli/port_watch.h"
#include "tools/cli/provision.h"
#include "tools/cli/reader_session.h"
#include "tools/cli/text_output.h"
#include "tools/cli/usage_errors.h"

namespace {

using namespace orvane;
using namespace orvane::cli;

constexpr const char* kDescription =
    "orvane-cli: read, write, back up and watch Orvane readers from scripts, and set up many at "
    "once.\n"
    "Exit status: 0 done; 1 the port or the reader failed (cannot open, no answer, verification "
    "failed); 2 usage or validation error (nothing was sent); 130 interrupted.";

// The port forms are the platform's own (PortFormsText).
std::string PortHelp() {
    return "The reader's port: an entry text as `ports` shows it, " + EncodeUtf8(PortFormsText()) +
           "; or a network port: " + std::string(kNetworkPortForms) +
           ". Raw TCP passes the bytes as they are: the server's own line settings must be 115200 "
           "8N1. Default: the first entry that contains \"USB Serial Port\".";
}

constexpr const char* kSetFooter =
    "Parameters not given are kept: they come from the reader's current configuration (read "
    "first), or from --from FILE, a file that `get --json` wrote; options on the command line win "
    "over the file. Every value is checked against the dialog's range; a value outside it, or a "
    "malformed number, exits 2 and nothing is sent; so does a set with nothing to set.\n"
    "The frame is built exactly as the dialog's \"Set Parameters\" builds it: antipassback always "
    "goes out ON with a period of 60 sec, whatever the reader or the file showed; --from does not "
    "restore those two fields. A reader that holds other antipassback settings is not written "
    "(exit 1, the reason names them) unless --accept-antipassback is given; then, once the write "
    "is "
    "verified, a line says what it changed. Verification compares the five written fields and "
    "antipassback (on with 60 sec) in an answer to a poll sent after the write; a first answer "
    "shorter than a configuration is refused "
    "and nothing is written.";

constexpr const char* kAcceptAntipassbackHelp =
    "Write a reader whose antipassback is off or has another period than 60 sec (the write turns "
    "it on with 60 sec); without it such a reader is not written.";

struct Commands {
    bool trace = false;
    bool portsJson = false;
    bool setNoVerify = false;
    bool defaultsNoVerify = false;
    GetOptions get;
    SetOptions set;
    DefaultsOptions defaults;
    MonitorOptions monitor;
    ProvisionOptions provision;
    ProvisionOptions check;
    std::optional<std::string> timeout;  // --timeout and --count as given, checked after parsing
    std::optional<std::string> count;
};

// The numbers the parser leaves as text, so that their errors read like every other message.
struct NumberOption {
    const char* name;
    std::optional<std::string> Commands::*text;
    std::int64_t minimum;
    std::int64_t maximum;
    const char* unit;
};
constexpr NumberOption kNumberOptions[] = {
    {"--timeout", &Commands::timeout, 1, 3600000, "ms"},
    {"--count", &Commands::count, 1, 1000000000, "frames"},
};

// --port and --timeout of a command that talks to the reader.
void AddPortOptions(CLI::App& command, std::optional<std::string>& port, Commands& commands,
                    bool withTimeout) {
    command
        .add_option_function<std::string>(
            "--port",
            [&port](const std::string& value) {
                CheckPortName(value);
                port = value;
            },
            PortHelp())
        ->type_name("PORT");
    if (withTimeout) {
        command
            .add_option_function<std::string>(
                "--timeout", [&commands](const std::string& value) { commands.timeout = value; },
                "How long to wait for the reader, in ms (1 to 3600000, default " +
                    std::to_string(kDefaultTimeout.count()) +
                    "), for each answer awaited (a poll goes out at once and again every " +
                    std::to_string(kPollPeriod.count()) +
                    " ms). A network port's connection and set-up end within it too.")
            ->type_name("MS");
    }
}

void AddSetOptions(CLI::App& set, Commands& commands) {
    AddPortOptions(set, commands.set.port.port, commands, true);
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        const ParameterDescription& range = Describe(kWrittenParameters[index]);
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
    set.add_flag("--no-verify", commands.setNoVerify,
                 "Do not poll until the reader shows the written values.");
    set.add_flag("--accept-antipassback", commands.set.acceptAntipassback, kAcceptAntipassbackHelp);
    set.footer(kSetFooter);
}

constexpr const char* kProvisionFooter =
    "PROFILE is a file that `get --json` wrote (a backup is a profile) or a JSON object holding "
    "some of radioPower, queryPeriod, pulseWidth, pulsePeriod and bufferPeriod; a parameter it "
    "leaves out keeps each reader's value. The versions, CRC, text and antipassback fields that "
    "`get --json` writes are ignored; any other field, a wrong type or a value out of range exits "
    "2 before any port is opened.\n"
    "Every port has a worker of its own: each reader is read, written exactly as `set` writes it "
    "(antipassback on with 60 sec) and read back; only an answer to a poll sent after the write "
    "verifies it. A reader whose first read failed or was incomplete is never written to, nor one "
    "whose antipassback is not on with 60 sec unless --accept-antipassback is given (then "
    "--json's antipassbackChange says what the write changed). With --watch a reader that does "
    "not answer its first read is polled again until it answers or goes away.\n"
    "On a terminal only the lines that changed are written again, within the terminal's rows "
    "(with more ports than rows: those in progress and a line of counts); otherwise one line per "
    "event. A summary ends the run: readers set up, failed (with why) and those whose "
    "antipassback a write turned on. One device named several ways is one reader.\n"
    "With --watch the first Ctrl-C stops watching and lets the readers in progress finish; a "
    "second one interrupts them.\n"
    "--record FILE appends one CSV row per reader as it finishes; the file is made with its first "
    "row (with a header row). Columns: time (UTC), port, device, result, reason, "
    "firmware_version, firmware_crc, module_version, reader_text, and NAME_before, NAME_after for "
    "radio_power, timed_interval, pulse_width, pulse_period, buffer_period, antipassback, "
    "antipassback_period. A symbolic link, anything but a regular file, or a file whose first "
    "line is not the record's header is refused (exit 2) before any port opens. Each row is "
    "flushed to the disk as its reader finishes; several runs may append to one file (a record "
    "locked by another program is waited for until Ctrl-C).\n"
    "Exit status: 0 every reader set up; 1 a reader failed (or its row could not be recorded); 2 "
    "usage, profile or record path error (nothing sent); 130 interrupted (with --watch: only when "
    "a second Ctrl-C interrupted readers in progress).";

constexpr const char* kCheckFooter =
    "Reads each reader (all at once) and prints the fields that differ from the profile, and "
    "antipassback when it is not on with 60 sec (what every write sets); never writes. Exit "
    "status: 0 all match; 1 a difference or a reader that did not answer; 2 usage or "
    "profile error.";

// --from, --port (repeatable), --all and --timeout of provision and check.
void AddManyReaderOptions(CLI::App& command, ProvisionOptions& options, Commands& commands) {
    command
        .add_option_function<std::string>(
            "--from", [&options](const std::string& path) { options.from = path; },
            "The profile: a file that `get --json` wrote, or a JSON object with some of its "
            "five parameters.")
        ->type_name("PROFILE");
    command
        .add_option_function<std::vector<std::string>>(
            "--port",
            [&options](const std::vector<std::string>& ports) {
                std::for_each(ports.begin(), ports.end(), CheckPortName);
                options.ports.insert(options.ports.end(), ports.begin(), ports.end());
            },
            "A reader's port, as `get --port` takes it; give it once per port.")
        ->type_name("PORT")
        ->allow_extra_args(false);
    command.add_flag("--all", options.all,
                     "Every port whose entry is a \"USB Serial Port\" or \"USB Serial Device\" "
                     "now.");
    command
        .add_option_function<std::string>(
            "--timeout", [&commands](const std::string& value) { commands.timeout = value; },
            "How long to wait for each reader, in ms (1 to 3600000, default 3000), for each "
            "answer awaited.")
        ->type_name("MS");
}

void AddProvisionCommands(CLI::App& app, Commands& commands) {
    CLI::App* provision = app.add_subcommand(
        "provision",
        "Set up many readers from one profile: all at once, or as they are plugged in.");
    AddManyReaderOptions(*provision, commands.provision, commands);
    provision->add_flag("--watch", commands.provision.watch,
                        std::string("As --all, then every such port that appears, until Ctrl-C; a "
                                    "port is set up again only after it went away and came back.") +
                            cli::PortWatch::kNewPortNote);
    provision
        ->add_option_function<std::string>(
            "--record", [&commands](const std::string& path) { commands.provision.record = path; },
            "Append one CSV row per reader to FILE (the commissioning record).")
        ->type_name("FILE");
    provision->add_flag("--accept-antipassback", commands.provision.acceptAntipassback,
                        kAcceptAntipassbackHelp);
    provision->add_flag("--json", commands.provision.json,
                        "One JSON object per reader as it finishes, then {\"summary\": ...}.");
    provision->footer(kProvisionFooter);

    CLI::App* check = app.add_subcommand(
        "check", "Compare readers with a profile (an audit): read only, never write.");
    AddManyReaderOptions(*check, commands.check, commands);
    check->add_flag("--json", commands.check.json,
                    "One JSON object per reader as it finishes, then {\"summary\": ...}.");
    check->footer(kCheckFooter);
}

// The choice of readers: --from and exactly one of --port, --all, --watch; empty when right.
std::string ManyReaderUsageError(const std::string& name, const ProvisionOptions& options) {
    const int chosen =
        (options.ports.empty() ? 0 : 1) + (options.all ? 1 : 0) + (options.watch ? 1 : 0);
    const std::string choices =
        name == "provision" ? "--port PORT, --all or --watch" : "--port PORT or --all";
    if (options.from.empty()) {
        return name + " needs --from PROFILE.";
    }
    if (chosen != 1) {
        return name + " needs exactly one of " + choices + ".";
    }
    return {};
}

// "25 dBm, 1000 msec, 80 usec, 1600 usec, 2 sec, antipassback on with 60 sec".
std::string DefaultsText() {
    std::string written;
    std::string fixed;
    for (const ParameterDescription& row : kParameterDescriptions) {
        const std::string value = std::to_string(row.defaultValue) + " " + EncodeUtf8(row.unit);
        if (row.written) {
            written += value + ", ";
        } else {
            fixed += " with " + value;
        }
    }
    return written + "antipassback on" + fixed;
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

    CLI::App* defaults = app.add_subcommand(
        "defaults",
        "Write the defaults, exactly as the dialog's \"Set Defaults\": " + DefaultsText() + ".");
    AddPortOptions(*defaults, commands.defaults.port.port, commands, true);
    defaults->add_flag("--no-verify", commands.defaultsNoVerify,
                       "Do not poll until the reader shows the defaults.");
    defaults->add_flag("--accept-antipassback", commands.defaults.acceptAntipassback,
                       kAcceptAntipassbackHelp);
    defaults->footer(
        "The reader is read first: a reader whose antipassback is not on with 60 sec is not "
        "written unless --accept-antipassback is given.");

    CLI::App* monitor = app.add_subcommand(
        "monitor",
        "Poll every " + std::to_string(kPollPeriod.count()) +
            " ms like the dialog and print every frame received, until --count frames or an "
            "interrupt.");
    AddPortOptions(*monitor, commands.monitor.port, commands, false);
    monitor
        ->add_option_function<std::string>(
            "--count", [&commands](const std::string& value) { commands.count = value; },
            "Stop after this many frames (1 to 1000000000).")
        ->type_name("N");
    monitor->add_flag("--json", commands.monitor.json, "One JSON object per line.");
    AddProvisionCommands(app, commands);
    app.footer(
        "Reader text and port names printed as text have control characters shown as \\xNN and a "
        "backslash as \\\\. Trace lines are off unless --trace or ORVANE_TRACE is given.");
}

// --trace sends the trace lines to standard error, whatever ORVANE_TRACE says; set before the
// first line, when the default sink reads it.
void SetUpTrace(bool trace) {
    if (trace) {
#if defined(_WIN32)
        ::_putenv_s("ORVANE_TRACE", "1");
#else
        ::setenv("ORVANE_TRACE", "1", 1);
#endif
    }
}

// A usage error: its line, the hint, exit 2.
int UsageError(const CLI::App& app, const std::string& line) {
    WriteError(line + "\n" + UsageHint(app));
    return kExitUsage;
}

// Checks --timeout and --count and puts them in place; false with `error` when one is wrong.
bool TakeNumbers(Commands& commands, std::string& error) {
    std::int64_t values[std::size(kNumberOptions)] = {kDefaultTimeout.count(), 0};
    for (std::size_t index = 0; index < std::size(kNumberOptions); ++index) {
        const NumberOption& option = kNumberOptions[index];
        const std::optional<std::string>& text = commands.*option.text;
        if (text && !ParseOptionNumber(option.name, *text, option.minimum, option.maximum,
                                       option.unit, values[index], error)) {
            return false;
        }
    }
    const std::chrono::milliseconds timeout{values[0]};
    commands.get.port.timeout = commands.set.port.timeout = commands.defaults.port.timeout =
        commands.provision.timeout = commands.check.timeout = timeout;
    if (commands.count) {
        commands.monitor.count = static_cast<std::uint64_t>(values[1]);
    }
    return true;
}

int Run(const CLI::App& app, Commands& commands) {
    std::string error;
    if (!TakeNumbers(commands, error)) {
        return UsageError(app, error);
    }
    commands.set.verify = !commands.setNoVerify;
    commands.defaults.verify = !commands.defaultsNoVerify;
    const std::string chosen = app.get_subcommands().front()->get_name();
    if (chosen == "provision" || chosen == "check") {
        const std::string wrong = ManyReaderUsageError(
            chosen, chosen == "provision" ? commands.provision : commands.check);
        if (!wrong.empty()) {
            return UsageError(app, wrong);
        }
    }
    SetUpTrace(commands.trace);
    InstallInterruptHandlers();
    if (chosen == "provision") return RunProvision(commands.provision);
    if (chosen == "check") return RunCheck(commands.check);
    if (chosen == "ports") return RunPorts(commands.portsJson);
    if (chosen == "get") return RunGet(commands.get);
    if (chosen == "set") return RunSet(commands.set);
    if (chosen == "defaults") return RunDefaults(commands.defaults);
    return RunMonitor(commands.monitor);
}

// The program with its arguments in UTF-8.
int RunWithArguments(int argc, char** argv) {
    CLI::App app(kDescription, "orvane-cli");
    Commands commands;
    BuildCommandLine(app, commands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& request) {
        return app.exit(request);  // --help, --version
    } catch (const CLI::ParseError& error) {
        return UsageError(app, DescribeParseError(app, error));
    } catch (const std::exception& error) {
        // A conversion inside the parser that failed without its own error type.
        return UsageError(app, "the command line is not understood (" +
                                   EscapeForTerminal(DecodeUtf8(error.what())) + ").");
    }
    const int status = Run(app, commands);
    if (OutputClosed()) {
        EndByClosedPipe();
    }
    return status;
}

}  // namespace

#if defined(_WIN32)
// The system's own UTF-16 arguments (linked with -municode): the narrow ones of main are in the
// ANSI code page and lose every character outside it.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(EncodeUtf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return RunWithArguments(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunWithArguments(argc, argv); }
#endif
