#pragma once
// The command-line parser's complaints in orvane-cli's own words: one line that names the option
// or argument, for standard error after "orvane-cli: ".

#include <string>

#include <CLI/CLI.hpp>

namespace orvane::cli {

/// A --port value that starts with a URL scheme ("xxx://") but is not one of the network port
/// forms: the parse fails with this error, whose text names the value and shows the forms.
class PortNameError : public CLI::ValidationError {
public:
    explicit PortNameError(const std::string& text) : CLI::ValidationError(text) {}
};

/// Throws PortNameError for a malformed network port name; every other text passes (it is looked
/// up among the ports later).
void CheckPortName(const std::string& value);

/// The line for a parse error of `app` (help and version requests are not errors). Names the
/// option or the argument at fault; outside text is escaped for a terminal.
std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error);

/// "Try 'orvane-cli set --help' for the options." for the command being parsed, or the program's
/// help when no command was recognised.
std::string UsageHint(const CLI::App& app);

}  // namespace orvane::cli
