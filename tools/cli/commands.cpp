/*
 * Runs each command of the tool: `ports` lists the ports, `get` reads one configuration, `set` and
 * `defaults` write through the read, write and verify steps they share, and `monitor` prints every
 * frame until a count or an interrupt. Each Run function opens its port into a ReaderSession,
 * reports its own errors on standard error and returns an exit status from commands.h. A failed
 * open that an interrupt ended returns the interrupted status. Output goes through Print or
 * WriteOut, so a failed write gives kExitFailed, reported unless the pipe's reader has gone.
 */
#include "tools/cli/commands.h"

#include <algorithm>
#include <variant>

#include "foundation/code_pages.h"
#include "foundation/string.h"
#include "protocol/configuration.h"
#include "serial/network_ports.h"
#include "serial/port_aliases.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/profile.h"
#include "tools/cli/reader_session.h"
#include "tools/cli/reader_steps.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// Chooses and opens the port (a network port within `timeout`); reports the failure itself. A
// device path needs no listing.
bool OpenChosenPort(const std::optional<std::string>& port, ReaderSession& session,
                    std::chrono::milliseconds timeout = SerialPort::kDefaultConnectTimeLimit) {
    // With no --port, or with an entry text or a number, ChoosePort matches against the listed
    // ports. A device path is passed on with an empty list.
    const std::vector<PortEntry> entries =
        port && IsDevicePath(*port) ? std::vector<PortEntry>{} : ListPorts();
    PortTarget target;
    std::string error;
    // Open runs only once a target was chosen. Both calls fill the one `error`, so exactly one
    // message is printed.
    if (!ChoosePort(port, entries, target, error) || !session.Open(target, error, timeout)) {
        WriteError(error);
        return false;
    }
    return true;
}

// An interrupt can end the open of a network port.
int OpenFailedStatus() {
    // When the interrupt that ends the work has arrived, a failed open counts as interrupted
    // rather than failed.
    return InterruptRequested() ? ExitStatusOf(WaitEnd::Interrupted) : kExitFailed;
}

// A failed write is reported, except to a pipe whose reader has gone: that ends the program
// quietly.
void ReportOutputFailure() {
    if (!OutputClosed()) {
        WriteError("cannot write to standard output.");
    }
}

// Returns kExitDone, or kExitFailed once the failed write was reported (silently to a closed
// pipe).
int Print(const std::string& text) {
    if (!WriteOut(text)) {
        ReportOutputFailure();
        return kExitFailed;
    }
    return kExitDone;
}

// The message names the session's port and the timeout; the exit status depends only on how the
// wait ended.
int ReportWaitEnd(WaitEnd end, const ReaderSession& session, std::chrono::milliseconds timeout) {
    WriteError(DescribeWaitEnd(end, session.Target(), timeout));
    return ExitStatusOf(end);
}

const CurrentConfigurationMessage* AsConfiguration(const ReaderMessage& message) {
    return std::get_if<CurrentConfigurationMessage>(&message);
}

// The values a SetConfigurationMessage carries, antipassback included, as `get` shows them: the
// written ones, then the antipassback flag and what always goes out fixed.
std::string WrittenText(const ReaderParameters& written) {
    // A row the write does not carry from `written` shows its fixed default value instead.
    const auto line = [&](const ParameterDescription& row) {
        const std::int32_t value = row.written ? written[row.parameter] : row.defaultValue;
        return FormatWide(L"%s: %d %s\n", row.label, value, row.unit);
    };
    std::wstring text;
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (row.written) text += line(row);
    }
    // Placed between the written rows and the fixed ones. It always reads "on", as the write sends
    // it.
    text += L"AntiPassback: on\n";
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (!row.written) text += line(row);
    }
    // Built as wide text for FormatWide, then encoded to UTF-8 for standard output.
    return EncodeUtf8(text);
}

WriteRules Rules(bool verify, bool acceptAntipassback) {
    WriteRules rules;
    rules.verify = verify;
    rules.acceptAntipassback = acceptAntipassback;
    return rules;
}

// Reads, writes and (unless told not to) verifies through the steps every writing command
// shares, and prints what was written and, once verified, what the write did to antipassback.
int WriteReader(ReaderSession& session, const PartialParameters& values,
                std::chrono::milliseconds timeout, const WriteRules& rules) {
    // A result that is not Done carries both the message to print and the exit status to return.
    const WriteResult result = ReadThenWrite(session, values, timeout, rules);
    if (!result.Done()) {
        WriteError(result.failure);
        return result.status;
    }
    // With --no-verify nothing is read back, so the antipassback line, which the verified path
    // alone prints, never appears.
    if (!rules.verify) {
        return Print(WrittenText(result.written) + "Sent (not verified).\n");
    }
    // An empty antipassbackWas prints no antipassback line.
    const std::string antipassback =
        result.antipassbackWas
            ? "Antipassback " + AntipassbackChanged(*result.antipassbackWas) + ".\n"
            : "";
    return Print(WrittenText(result.written) + "Verified: the reader shows the written values.\n" +
                 antipassback);
}

// The command line's values over the file's; false (usage error reported) when one is wrong.
bool GatherGivenValues(const SetOptions& options, PartialParameters& values) {
    std::string error;
    // The file is read first so that command-line values overwrite its entries. For example, a
    // file with one parameter at 5 and that parameter's option given as 7 writes 7.
    if (options.from && !ReadBackupFile(*options.from, values, error)) {
        WriteError(error);
        return false;
    }
    // One index runs over options.values, kWrittenParameters and `values`, which are all indexed
    // alike.
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        std::int32_t value = 0;
        if (!options.values[index]) {
            continue;
        }
        // Parsed with that parameter's description, so the checks and the message fit that
        // parameter. The first bad value stops the gathering.
        if (!ParseParameterText(Describe(kWrittenParameters[index]), *options.values[index], value,
                                error)) {
            WriteError(error);
            return false;
        }
        values[index] = value;
    }
    return true;
}

// True when neither the file nor the command line gave any value, as with a file that holds none
// of the keys.
bool NoneKnown(const PartialParameters& values) {
    return std::none_of(values.begin(), values.end(),
                        [](const std::optional<std::int32_t>& value) { return value.has_value(); });
}

// Why `set` refuses to write the reader's own values back: that write would change nothing but
// the antipassback settings.
std::string NothingToSet(const SetOptions& options) {
    // Collects every written parameter's option and JSON key as comma-separated lists for the
    // message.
    std::string optionNames;
    std::string keys;
    for (const Parameter parameter : kWrittenParameters) {
        optionNames +=
            std::string(optionNames.empty() ? "" : ", ") + "--" + Describe(parameter).option;
        keys += std::string(keys.empty() ? "" : ", ") + Describe(parameter).jsonKey;
    }
    // Reaching here with --from means no option was given and the file gave nothing, so the
    // message blames the file.
    if (options.from) {
        return "nothing to set: \"" + ShowDevicePath(*options.from) + "\" holds none of " + keys +
               ".";
    }
    return "nothing to set: give one or more of " + optionNames +
           ", or --from FILE.\nTry 'orvane-cli set --help' for the options.";
}

// One line per frame: local time, message name and hex bytes. A current-configuration frame adds
// an indented line of its fields, escaped for the terminal.
std::string FrameText(const ReaderMessage& message, std::chrono::system_clock::time_point time) {
    std::string text = LocalTimeStamp(time) + "  " + EncodeUtf8(MessageName(message)) + "  " +
                       HexBytes(FrameBytes(message)) + "\n";
    if (const CurrentConfigurationMessage* received = AsConfiguration(message)) {
        std::wstring fields;
        for (const auto& [label, value] :
             ConfigurationFields(ReadCurrentConfiguration(*received))) {
            // Joins the fields as "label: value", separated by commas.
            fields += (fields.empty() ? L"" : L", ") + label + L": " + value;
        }
        text += "    " + EscapeForTerminal(fields) + "\n";
    }
    return text;
}

// One JSON object per frame, ended by a newline. "fields" appears only for a current configuration
// or a set configuration. An ordered_json keeps the keys in the order given.
std::string FrameJson(const ReaderMessage& message, std::chrono::system_clock::time_point time) {
    nlohmann::ordered_json frame = {
        {"time", LocalTimeStamp(time)},
        {"type", std::visit([](const auto& kind) { return kind.header.Type(); }, message)},
        {"name", EncodeUtf8(MessageName(message))},
        {"hex", HexBytes(FrameBytes(message))},
    };
    if (const CurrentConfigurationMessage* received = AsConfiguration(message)) {
        frame["fields"] = ConfigurationJson(ReadCurrentConfiguration(*received));
    } else if (const auto* written = std::get_if<SetConfigurationMessage>(&message)) {
        frame["fields"] = WrittenConfigurationJson(ReadSetConfiguration(*written));
    }
    // Whether standard output is a terminal is passed to DumpJson.
    return DumpJson(frame, OutputIsTerminal()) + "\n";
}

// Links in the alias folder that are no port now, and lines of the network ports file that name
// none, so that a user wondering why theirs is missing reads why.
void ReportSkippedAliases() {
    // Only warns on standard error; the listing itself is unchanged by these.
    for (const SkippedAlias& alias : SkippedPortAliases(DefaultAliasFolder())) {
        WriteError("the alias \"" + EscapeForTerminal(DecodeUtf8(alias.name)) +
                   "\" is not listed: " + EscapeForTerminal(DecodeUtf8(alias.reason)) + ".");
    }
    const std::string file = DefaultNetworkPortsFile();
    for (const SkippedNetworkLine& line : ReadNetworkPorts(file).skipped) {
        WriteError("line " + std::to_string(line.line) + " of " + ShowDevicePath(file) +
                   " is not listed: " + EscapeForTerminal(DecodeUtf8(line.reason)) + ".");
    }
}

// For a network entry devicePath holds the URL, and no number is written.
nlohmann::ordered_json PortJson(const PortEntry& entry) {
    if (entry.network) {
        return {{"name", EncodeUtf8(entry.text)}, {"url", entry.devicePath}};
    }
    return {
        {"name", EncodeUtf8(entry.text)}, {"number", entry.number}, {"device", entry.devicePath}};
}

}  // namespace

// The list is taken before the skipped aliases are reported, so standard error explains any entry
// missing from the standard output that follows.
int RunPorts(bool json) {
    const std::vector<PortEntry> entries = ListPorts();
    ReportSkippedAliases();
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortEntry& entry : entries) {
            list.push_back(PortJson(entry));
        }
        return Print(DumpJson(list, OutputIsTerminal(), 2) + "\n");
    }
    // An empty list is reported but still printed; the status then comes from Print alone, so it
    // is not a failure.
    if (entries.empty()) {
        WriteError("no serial ports found.");
    }
    return Print(PortListText(entries));
}

int RunGet(const GetOptions& options) {
    ReaderSession session;
    if (!OpenChosenPort(options.port.port, session, options.port.timeout)) {
        return OpenFailedStatus();
    }
    std::optional<CurrentConfiguration> received;
    std::string failure;
    const WaitEnd end = ReadConfiguration(session, options.port.timeout, received, failure);
    // The status follows from how the wait ended; for example, an interrupt gives 130 and no
    // answer gives 1.
    if (end != WaitEnd::Done) {
        WriteError(failure);
        return ExitStatusOf(end);
    }
    return Print(options.json ? DumpJson(ConfigurationJson(*received), OutputIsTerminal(), 2) + "\n"
                              : ConfigurationText(*received));
}

// Values are gathered and checked before any port opens, so every usage error exits 2 with nothing
// sent.
int RunSet(const SetOptions& options) {
    PartialParameters values;
    if (!GatherGivenValues(options, values)) {
        return kExitUsage;
    }
    // Also catches a file whose values were all absent while no option was given.
    if (NoneKnown(values)) {
        WriteError(NothingToSet(options));
        return kExitUsage;
    }
    ReaderSession session;
    if (!OpenChosenPort(options.port.port, session, options.port.timeout)) {
        return OpenFailedStatus();
    }
    return WriteReader(session, values, options.port.timeout,
                       Rules(options.verify, options.acceptAntipassback));
}

int RunDefaults(const DefaultsOptions& options) {
    ReaderSession session;
    if (!OpenChosenPort(options.port.port, session, options.port.timeout)) {
        return OpenFailedStatus();
    }
    PartialParameters defaults;
    // Every written parameter gets its default, so none is kept from the reader's current
    // configuration.
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        defaults[index] = Describe(kWrittenParameters[index]).defaultValue;
    }
    return WriteReader(session, defaults, options.port.timeout,
                       Rules(options.verify, options.acceptAntipassback));
}

// Monitor has no --timeout: the open uses the port's default connect time limit, and the polling
// has no deadline.
int RunMonitor(const MonitorOptions& options) {
    ReaderSession session;
    if (!OpenChosenPort(options.port, session)) {
        return OpenFailedStatus();
    }
    const bool json = options.json;
    std::uint64_t received = 0;
    bool outputFailed = false;
    // The callback's return value decides whether polling goes on: false stops it. std::nullopt
    // leaves no deadline.
    const WaitEnd end = session.PollUntil(std::nullopt, [&](const ReaderMessage& message) {
        const auto now = std::chrono::system_clock::now();
        if (!WriteOut(json ? FrameJson(message, now) : FrameText(message, now))) {
            outputFailed = true;
            return false;
        }
        ++received;
        // With a count of 3, the third frame makes received 3 >= 3 and returns false. Without a
        // count it always returns true.
        return !(options.count && received >= *options.count);
    });
    // Checked before `end`, because the failed write is what stopped the poll.
    if (outputFailed) {
        ReportOutputFailure();
        return kExitFailed;
    }
    // Reaching the count and an interrupt both exit 0, since an interrupt is how a monitor without
    // --count ends.
    if (end == WaitEnd::Done || end == WaitEnd::Interrupted) {
        return kExitDone;
    }
    // Zero is passed as the timeout because the polling had no deadline to describe.
    return ReportWaitEnd(end, session, std::chrono::milliseconds{0});
}

}  // namespace orvane::cli
