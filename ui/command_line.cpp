/*
 * Turns the program's argument list into an action plus the text to print. It accepts no
 * arguments, or exactly one of --help, -h or --version; anything else becomes an error naming the
 * first argument.
 */
#include "ui/command_line.h"

namespace orvane {

namespace {

constexpr const char* kHelp =
    "Usage: orvane-setup [--help | --version]\n"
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
    "  --help     show this text and end\n"
    "  --version  show the program's version and end\n"
    "\n"
    "Trace lines go to standard error when it is a terminal; ORVANE_TRACE=1 sends them there\n"
    "always, ORVANE_TRACE=FILE appends them to FILE, ORVANE_TRACE=0 silences them.\n"
    "In the dialog, F1 or the context menu opens the About box.\n";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // With no arguments, the default CommandLine is returned unchanged.
    if (arguments.empty()) return {};
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        return {CommandLine::Action::Help, kHelp};
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return {CommandLine::Action::Version,
                std::string("orvane-setup ") + kProgramVersion + "\n"};
    }
    // Extra arguments make even a valid option an error: {"--help", "x"} reports "unexpected
    // argument '--help'".
    return {CommandLine::Action::Error, "orvane-setup: unexpected argument '" + arguments[0] +
                                            "'\nTry 'orvane-setup --help' for more information.\n"};
}

}  // namespace orvane
