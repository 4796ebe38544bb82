// orvane-cli: the set-up dialog's work from scripts - list ports, read, write, back up and watch
// readers - with exit codes and machine-readable output.

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "diagnostics/logger.h"
#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "link/log_text.h"
#include "protocol/configuration.h"
#include "serial/network_address.h"
#include "tools/cli/commands.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/parameters.h"
#include "tools/cli/provisioning/port_watch.h"
#include "tools/cli/provisioning/provision.h"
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
    // Built at run time, because the platform's port forms come as wide text that must be encoded
    // to UTF-8.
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

// Every command's options sit in one struct that the parser's callbacks fill. Afterwards Run
// copies the checked numbers and the negated --no-verify flags into the chosen command's options.
// Only the chosen command's part is used.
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
    // Kept as text so that TakeNumbers, not the parser, reports a bad number in the tool's own
    // wording.
    std::optional<std::string> timeout;  // --timeout and --count as given, checked after parsing
    std::optional<std::string> count;
};

// The numbers the parser leaves as text, so that their errors read like every other message.
struct NumberOption {
    const char* name;
    // Selects which Commands field holds the text, so that one loop checks both options.
    std::optional<std::string> Commands::*text;
    std::int64_t minimum;
    std::int64_t maximum;
    const char* unit;
};
// The order matters: TakeNumbers reads values[0] as the timeout and values[1] as the count. For
// example, "--timeout 0" fails the minimum of 1.
constexpr NumberOption kNumberOptions[] = {
    {"--timeout", &Commands::timeout, 1, 3600000, "ms"},
    {"--count", &Commands::count, 1, 1000000000, "frames"},
};

// --port of a command that talks to one reader.
void AddPortOption(CLI::App& command, std::optional<std::string>& port) {
    command
        .add_option_function<std::string>(
            "--port",
            [&port](const std::string& value) {
                // Checked inside the parser's callback, so a bad port name fails while the command
                // line is parsed, before anything opens.
                CheckPortName(value);
                port = value;
            },
            PortHelp())
        ->type_name("PORT");
}

// --timeout of every command that waits for answers; checked after parsing (kNumberOptions).
void AddTimeoutOption(CLI::App& command, Commands& commands) {
    // Every command writes the one shared field, and TakeNumbers later gives the checked value to
    // all of them.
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

void AddSetOptions(CLI::App& set, Commands& commands) {
    AddPortOption(set, commands.set.port.port);
    AddTimeoutOption(set, commands);
    // Adds one option per written parameter; its name, range and unit come from the parameter's
    // description. For example, a minimum of 1 and a maximum of 10 read "1 to 10" in the help.
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        const ParameterDescription& range = Describe(kWrittenParameters[index]);
        const std::string help = EncodeUtf8(range.label) + ", " + std::to_string(range.minimum) +
                                 " to " + std::to_string(range.maximum) + " " +
                                 EncodeUtf8(range.unit) + ".";
        // The callback holds a reference into the fixed-size array in `commands`, which outlives
        // the parse.
        std::optional<std::string>& value = commands.set.values[index];
        set.add_option_function<std::string>(
               std::string("--") + range.option,
               [&value](const std::string& text) { value = text; }, help)
            ->type_name("N");
    }
    set.add_option_function<std::string>(
           "--from", [&commands](const std::string& path) { commands.set.from = path; },
           "Take the parameters from a file that `get --json` wrote (a backup being restored); "
           "a key that `get --json` does not write is refused.")
        ->type_name("FILE");
    // Stored as given; Run turns it into `verify` for SetOptions.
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
    "antipassback_period, then door (empty without a plan). A symbolic link, anything but a "
    "regular file, or a file whose first "
    "line is not the record's header (a record written before the door column too) is refused "
    "(exit 2) before any port opens. Each row is "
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

// The site plan's part of the help of provision and check.
std::string PlanFooter() {
    std::string columns;
    for (const Parameter parameter : kWrittenParameters) {
        columns += (columns.empty() ? "" : ", ") + ColumnName(Describe(parameter));
    }
    return "--plan CSV: a site plan, a header row and then one row per door. Columns: door, port "
           "(as --port takes it) and any of " +
           columns +
           ". An empty cell takes the value of --from PROFILE; a parameter without a column keeps "
           "the profile's value, or else each reader's own. The whole plan is checked before any "
           "port opens: an unknown or repeated column, no door or port column, a value out of "
           "range, a door or a port named twice (or two ports that lead to one reader), an empty "
           "cell that no profile fills, or an empty plan exits 2 naming the row (the header is "
           "row 1) and the column. Progress, the summary, --json (\"door\") and the record name "
           "each door.";
}

// --from, --port (repeatable), --all, --plan and --timeout of provision and check.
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
                // Every name is checked before any is appended. Each --port adds to the list, so
                // the option may repeat.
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
            "--plan", [&options](const std::string& path) { options.plan = path; },
            "A site plan: a CSV file with a row per door naming its port and the values it "
            "gets (below).")
        ->type_name("CSV");
    AddTimeoutOption(command, commands);
}

void AddProvisionOptions(CLI::App& provision, Commands& commands) {
    AddManyReaderOptions(provision, commands.provision, commands);
    // The parser only records --watch; a missing or extra choice is caught afterwards by
    // ManyReaderUsageError.
    provision.add_flag("--watch", commands.provision.watch,
                       std::string("As --all, then every such port that appears, until Ctrl-C; a "
                                   "port is set up again only after it went away and came back.") +
                           cli::PortWatch::kNewPortNote);
    provision
        .add_option_function<std::string>(
            "--record", [&commands](const std::string& path) { commands.provision.record = path; },
            "Append one CSV row per reader to FILE (the commissioning record).")
        ->type_name("FILE");
    provision.add_flag("--accept-antipassback", commands.provision.acceptAntipassback,
                       kAcceptAntipassbackHelp);
    provision.add_flag("--json", commands.provision.json,
                       "One JSON object per reader as it finishes, then {\"summary\": ...}.");
    provision.footer(std::string(kProvisionFooter) + "\n" + PlanFooter());
}

void AddCheckOptions(CLI::App& check, Commands& commands) {
    AddManyReaderOptions(check, commands.check, commands);
    check.add_flag("--json", commands.check.json,
                   "One JSON object per reader as it finishes, then {\"summary\": ...}.");
    check.footer(std::string(kCheckFooter) + "\n" + PlanFooter());
}

// The choice of readers: exactly one of --port, --all, --watch and --plan, and --from unless a
// plan gives the values; empty when right.
std::string ManyReaderUsageError(const std::string& name, const ProvisionOptions& options) {
    // Many --port options count as one choice. For example, --port A --port B with --all counts 2,
    // which is refused.
    const int chosen = (options.ports.empty() ? 0 : 1) + (options.all ? 1 : 0) +
                       (options.watch ? 1 : 0) + (options.plan ? 1 : 0);
    // `check` adds no --watch, so its flag stays false and its message leaves --watch out.
    const std::string choices = name == "provision" ? "--port PORT, --all, --watch or --plan CSV"
                                                    : "--port PORT, --all or --plan CSV";
    // The missing profile is tested first, so its message wins when both checks would fail.
    if (options.from.empty() && !options.plan) {
        return name + " needs --from PROFILE (or --plan CSV).";
    }
    if (chosen != 1) {
        return name + " needs exactly one of " + choices + ".";
    }
    return {};
}

void AddPortsOptions(CLI::App& ports, Commands& commands) {
    ports.add_flag("--json", commands.portsJson,
                   "An array of {\"name\", \"number\", \"device\"} objects; "
                   "{\"name\", \"url\"} for a network port.");
}

void AddGetOptions(CLI::App& get, Commands& commands) {
    AddPortOption(get, commands.get.port.port);
    AddTimeoutOption(get, commands);
    get.add_flag("--json", commands.get.json,
                 "One JSON object (the form `set --from` reads back).");
}

void AddDefaultsOptions(CLI::App& defaults, Commands& commands) {
    AddPortOption(defaults, commands.defaults.port.port);
    AddTimeoutOption(defaults, commands);
    defaults.add_flag("--no-verify", commands.defaultsNoVerify,
                      "Do not poll until the reader shows the defaults.");
    defaults.add_flag("--accept-antipassback", commands.defaults.acceptAntipassback,
                      kAcceptAntipassbackHelp);
    defaults.footer(
        "The reader is read first: a reader whose antipassback is not on with 60 sec is not "
        "written unless --accept-antipassback is given.");
}

void AddMonitorOptions(CLI::App& monitor, Commands& commands) {
    AddPortOption(monitor, commands.monitor.port);
    monitor
        .add_option_function<std::string>(
            "--count", [&commands](const std::string& value) { commands.count = value; },
            "Stop after this many frames (1 to 1000000000).")
        ->type_name("N");
    monitor.add_flag("--json", commands.monitor.json, "One JSON object per line.");
}

// One command: its name and description, its options, and what runs it once the command line is
// parsed and its numbers checked. `usageError` (when there is one) says what is wrong with the
// options as a whole, before anything is opened.
struct Command {
    const char* name;
    // A function rather than text, because some descriptions are built at run time from
    // DefaultsText or kPollPeriod.
    std::string (*description)();
    void (*addOptions)(CLI::App& command, Commands& commands);
    int (*run)(Commands& commands);
    // Null for the commands whose options need no check as a whole.
    std::string (*usageError)(const Commands& commands) = nullptr;
};

// The lambdas capture nothing, so each converts to a plain function pointer for the table.
const Command kCommands[] = {
    {"ports",
     [] {
         return std::string(
             "List the serial ports: entry text, a tab, the device node; then the network "
             "ports of the network-ports file: \"Name (URL)\", a tab, the URL.");
     },
     AddPortsOptions, [](Commands& c) { return RunPorts(c.portsJson); }},
    {"get", [] { return std::string("Read the reader's configuration once."); }, AddGetOptions,
     [](Commands& c) { return RunGet(c.get); }},
    {"set", [] { return std::string("Write parameters to the reader and verify them."); },
     AddSetOptions, [](Commands& c) { return RunSet(c.set); }},
    {"defaults",
     [] {
         return "Write the defaults, exactly as the dialog's \"Set Defaults\": " + DefaultsText() +
                ".";
     },
     AddDefaultsOptions, [](Commands& c) { return RunDefaults(c.defaults); }},
    {"monitor",
     [] {
         return "Poll every " + std::to_string(kPollPeriod.count()) +
                " ms like the dialog and print every frame received, until --count frames or an "
                "interrupt.";
     },
     AddMonitorOptions, [](Commands& c) { return RunMonitor(c.monitor); }},
    {"provision",
     [] {
         return std::string(
             "Set up many readers from one profile: all at once, or as they are plugged in.");
     },
     AddProvisionOptions, [](Commands& c) { return RunProvision(c.provision); },
     [](const Commands& c) { return ManyReaderUsageError("provision", c.provision); }},
    {"check",
     [] {
         return std::string("Compare readers with a profile (an audit): read only, never write.");
     },
     AddCheckOptions, [](Commands& c) { return RunCheck(c.check); },
     [](const Commands& c) { return ManyReaderUsageError("check", c.check); }},
};

void BuildCommandLine(CLI::App& app, Commands& commands) {
    app.set_version_flag("--version", std::string("orvane-cli ") + ORVANE_VERSION);
    // Exactly one subcommand must be given; ChosenCommand depends on this.
    app.require_subcommand(1);
    // Lets an option of the main command, such as --trace, be given after the subcommand's name.
    app.fallthrough();
    app.add_flag("--trace", commands.trace,
                 "Write the program's trace lines to standard error (as ORVANE_TRACE=1 does).");
    for (const Command& command : kCommands) {
        // Each description is built once here; the table's addOptions binds the subcommand's
        // options to `commands`.
        command.addOptions(*app.add_subcommand(command.name, command.description()), commands);
    }
    app.footer(
        "Reader text and port names printed as text have control characters shown as \\xNN and a "
        "backslash as \\\\. Trace lines are off unless --trace or ORVANE_TRACE is given.");
}

// --trace sends the trace lines to standard error, whatever ORVANE_TRACE says; set before the
// first line, when the default sink reads it.
void SetUpTrace(bool trace) {
    // Overwrites any ORVANE_TRACE value the environment already held.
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
    // Each usage error prints its line with the usage hint and exits 2 before any port opens.
    WriteError(line + "\n" + UsageHint(app));
    return kExitUsage;
}

// Checks --timeout and --count and puts them in place; false with `error` when one is wrong.
bool TakeNumbers(Commands& commands, std::string& error) {
    // The default timeout is the starting value; the count's 0 is used only when --count was
    // given, and its minimum of 1 rules it out.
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
    // One timeout goes to every command's options, whichever command runs.
    commands.get.port.timeout = commands.set.port.timeout = commands.defaults.port.timeout =
        commands.provision.timeout = commands.check.timeout = timeout;
    // Without --count, monitor.count stays empty, which lets the monitor run until an interrupt.
    if (commands.count) {
        commands.monitor.count = static_cast<std::uint64_t>(values[1]);
    }
    return true;
}

// The command the parser chose: exactly one of the table's (require_subcommand(1)).
const Command& ChosenCommand(const CLI::App& app) {
    // front() has an element and find_if always finds it, because require_subcommand(1) makes the
    // parser accept exactly one of the subcommands the table added.
    const std::string chosen = app.get_subcommands().front()->get_name();
    return *std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const Command& command) { return chosen == command.name; });
}

// Numbers, verify flags and the command's usage check all come first, so a usage error exits 2
// before trace, handlers or any port. The handlers are installed just before the command runs, so
// that the port opens after them.
int Run(const CLI::App& app, Commands& commands) {
    std::string error;
    if (!TakeNumbers(commands, error)) {
        return UsageError(app, error);
    }
    commands.set.verify = !commands.setNoVerify;
    commands.defaults.verify = !commands.defaultsNoVerify;
    const Command& command = ChosenCommand(app);
    if (command.usageError) {
        const std::string wrong = command.usageError(commands);
        if (!wrong.empty()) {
            return UsageError(app, wrong);
        }
    }
    // Set before the command writes its first trace line.
    SetUpTrace(commands.trace);
    InstallInterruptHandlers();
    return command.run(commands);
}

// The program with its arguments in UTF-8.
int RunWithArguments(int argc, char** argv) {
    InstallReportHooks();
    CLI::App app(kDescription, "orvane-cli");
    Commands commands;
    BuildCommandLine(app, commands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& request) {
        // --help and --version end parsing with CLI::Success; app.exit prints the text and returns
        // its status.
        return app.exit(request);  // --help, --version
    } catch (const CLI::ParseError& error) {
        // Parser errors are reworded by DescribeParseError so that they read like the tool's other
        // messages.
        return UsageError(app, DescribeParseError(app, error));
    } catch (const std::exception& error) {
        // A conversion inside the parser that failed without its own error type.
        return UsageError(app, "the command line is not understood (" +
                                   EscapeForTerminal(DecodeUtf8(error.what())) + ").");
    }
    const int status = Run(app, commands);
    // When standard output's reader has gone, the program ends by SIGPIPE (shell status 141)
    // instead of returning, once Run has returned and its session is gone.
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
    // Each UTF-16 argument is encoded to UTF-8 and kept in `arguments`, which keeps the strings
    // alive while the pointers are in use.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(EncodeUtf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    // Ends the pointer list with a null, as argv is ended.
    pointers.push_back(nullptr);
    return RunWithArguments(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunWithArguments(argc, argv); }
#endif
