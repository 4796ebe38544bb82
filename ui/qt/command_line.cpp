/*
 * Turns the arguments (without the program name) into one action and its text. `--trace` is pulled
 * out wherever it appears. What remains decides between running, help, version and an error that
 * names the first unexpected argument.
 */
#include "ui/qt/command_line.h"

#include "foundation/terminal_text.h"

namespace orvane {

namespace {

// Printed unchanged for --help or -h; main writes it to standard output.
constexpr const char* kHelp =
    "Usage: orvane-setup [--trace] [--help | --version]\n"
    "\n"
    "The set-up dialog for Orvane RFID readers with a Wiegand output. It lists the serial ports,\n"
    "opens the first \"USB Serial Port\" entry by itself, polls the reader about once a second "
    "and\n"
    "shows its firmware, radio and Wiegand settings; the spin buttons change them, \"Set\n"
    "Parameters\" writes them and \"Set Defaults\" writes the defaults.\n"
    "\n"
    "Ports are the serial adapters the kernel knows and the aliases (symbolic links) in\n"
    "$XDG_DATA_HOME/orvane-setup/ports/ (by default ~/.local/share/orvane-setup/ports/).\n"
    "\n"
    "  --trace    write the program's trace lines to standard error\n"
    "  --help     show this text and end\n"
    "  --version  show the program's version and end\n"
    "\n"
    "Trace lines are written only when asked for: --trace or ORVANE_TRACE=1 sends them to\n"
    "standard error, ORVANE_TRACE=FILE appends them to FILE; without either (or with\n"
    "ORVANE_TRACE=0) they go nowhere.\n"
    "In the dialog, F1 or the context menu opens the About box.\n";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    bool trace = false;
    // `--trace` may stand anywhere and may repeat; every copy is removed before the rest is
    // judged.
    for (const std::string& argument : arguments) {
        if (argument == "--trace") {
            trace = true;
        } else {
            rest.push_back(argument);
        }
    }
    CommandLine command;
    // Help and version count only as the sole remaining argument: "--help --version" gives an
    // error naming --help.
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
        command = {CommandLine::Action::Help, kHelp};
    } else if (rest.size() == 1 && rest[0] == "--version") {
        command = {CommandLine::Action::Version,
                   std::string("orvane-setup ") + kProgramVersion + "\n"};
    } else if (!rest.empty()) {
        // The argument goes through EscapeControlsUtf8 before it is printed.
        command = {CommandLine::Action::Error,
                   "orvane-setup: unexpected argument '" + EscapeControlsUtf8(rest[0]) +
                       "'\nTry 'orvane-setup --help' for more information.\n"};
    }
    // The trace flag is set after the action is chosen, so every action carries it; an empty list
    // leaves Run.
    command.trace = trace;
    return command;
}

}  // namespace orvane
