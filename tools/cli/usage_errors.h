#pragma once
// The command-line parser's complaints in orvane-cli's own words: one line that names the option
// or argument, for standard error after "orvane-cli: ".

#include <string>

#include <CLI/CLI.hpp>

namespace orvane::cli {

/// The line for a parse error of `app` (help and version requests are not errors). Names the
/// option or the argument at fault; outside text is escaped for a terminal.
std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error);

/// "Try 'orvane-cli set --help' for the options." for the command being parsed, or the program's
/// help when no command was recognised.
std::string UsageHint(const CLI::App& app);

}  // namespace orvane::cli
