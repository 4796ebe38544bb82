#include "tools/cli/usage_errors.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/code_pages.h"
#include "serial/network_address.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string Shown(std::string_view text) { return EscapeForTerminal(DecodeUtf8(text)); }

// Every option name the parser knows ("--port", "--no-verify"), longest first, so that a name
// that is the start of another ("--json" in "--json-lines") is not taken for it.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        for (const CLI::Option* option : command->get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        }
    }
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return names;
}

// The option a parser message is about; empty when it names none.
std::string OptionIn(const CLI::App& app, std::string_view message) {
    for (const std::string& name : OptionNames(app)) {
        if (Contains(message, name)) return name;
    }
    return {};
}

// The first word of "The following arguments were not expected: b a" in command-line order (the
// parser lists them last first).
std::string FirstUnexpected(std::string_view message) {
    const std::size_t colon = message.find(": ");
    std::string_view list = colon == std::string_view::npos ? message : message.substr(colon + 2);
    const std::size_t lastSpace = list.rfind(' ');
    return std::string(lastSpace == std::string_view::npos ? list : list.substr(lastSpace + 1));
}

std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

std::string DescribeUnexpected(const CLI::App& app, std::string_view message) {
    const std::string word = FirstUnexpected(message);
    if (!word.empty() && word.front() == '-') {
        return "unknown option \"" + Shown(word) + "\".";
    }
    if (app.get_subcommands().empty()) {
        return "unknown command \"" + Shown(word) + "\"; the commands are " + CommandNames(app) +
               ".";
    }
    return "unexpected argument \"" + Shown(word) + "\".";
}

std::string DescribeMismatch(const std::string& option, std::string_view message) {
    if (Contains(message, "At Most")) {
        return option + " is given more than once; give it once.";
    }
    if (Contains(message, "flag override")) {
        return option + " takes no value.";
    }
    return option + " needs a value.";
}

}  // namespace

void CheckPortName(const std::string& value) {
    if (HasUrlScheme(value) && !ParseNetworkAddress(value)) {
        throw PortNameError("--port \"" + Shown(value) +
                            "\" is not a network port name; a network port is " +
                            std::string(kNetworkPortForms) + ".");
    }
}

std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error) {
    if (dynamic_cast<const PortNameError*>(&error) != nullptr) {
        return error.what();
    }
    const std::string_view message = error.what();
    const std::string option = OptionIn(app, message);
    // The parser's kinds of error, told apart by type: an error's name may be a command's.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
        Contains(message, "subcommand")) {
        const std::vector<std::string> rest = app.remaining();
        if (!rest.empty()) {
            return DescribeUnexpected(app, "unexpected: " + rest.front());
        }
        return "no command given; the commands are " + CommandNames(app) + ".";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        return DescribeUnexpected(app, message);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !option.empty()) {
        return DescribeMismatch(option, message);
    }
    // Options with a value take it as text and check it themselves, so only a flag given a value
    // fails to convert.
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr && !option.empty()) {
        return option + " takes no value.";
    }
    if (!option.empty()) {
        return option + " is not understood: " + Shown(message) + ".";
    }
    return "the command line is not understood: " + Shown(message) + ".";
}

std::string UsageHint(const CLI::App& app) {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const std::string command = chosen.empty() ? "" : " " + chosen.front()->get_name();
    return "Try 'orvane-cli" + command + " --help' for the options.";
}

}  // namespace orvane::cli
