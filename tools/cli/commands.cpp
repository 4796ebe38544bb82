#include "tools/cli/commands.h"

#include <variant>

#include "foundation/code_pages.h"
#include "foundation/string.h"
#include "protocol/configuration.h"
#include "tools/cli/reader_session.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

bool IsDevicePath(const std::optional<std::string>& port) {
    return port && !port->empty() && port->front() == '/';
}

// Chooses and opens the port; reports the failure itself.
bool OpenChosenPort(const std::optional<std::string>& port, ReaderSession& session) {
    const std::vector<PortEntry> entries =
        IsDevicePath(port) ? std::vector<PortEntry>{} : ListPorts();
    PortTarget target;
    std::string error;
    if (!ChoosePort(port, entries, target, error) || !session.Open(target, error)) {
        WriteError(error);
        return false;
    }
    return true;
}

int Print(const std::string& text) {
    if (!WriteOut(text)) {
        WriteError("cannot write to standard output.");
        return kExitFailed;
    }
    return kExitDone;
}

int ReportWaitEnd(WaitEnd end, const ReaderSession& session, std::chrono::milliseconds timeout) {
    WriteError(DescribeWaitEnd(end, session.Target(), timeout));
    return ExitStatusOf(end);
}

const CurrentConfigurationMessage* AsConfiguration(const ReaderMessage& message) {
    return std::get_if<CurrentConfigurationMessage>(&message);
}

// Polls until the reader reports its configuration and `accept` takes it; `last` holds the last
// configuration received, accepted or not.
WaitEnd AwaitConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                           const std::function<bool(const CurrentConfiguration&)>& accept,
                           std::optional<CurrentConfiguration>& last) {
    return session.PollUntil(Clock::now() + timeout, [&](const ReaderMessage& message) {
        const CurrentConfigurationMessage* received = AsConfiguration(message);
        if (received == nullptr) {
            return true;
        }
        last = ReadCurrentConfiguration(*received);
        return !accept(*last);
    });
}

// The values a SetConfigurationMessage carries, antipassback included, as `get` shows them.
std::string WrittenText(const ReaderParameters& written) {
    std::wstring text;
    for (const WrittenParameter& parameter : kWrittenParameters) {
        const ParameterRange& range = RangeOf(parameter.parameter);
        text += FormatWide(L"%s: %d %s\n", range.label, written.*parameter.field, range.unit);
    }
    const ParameterRange& antipassback = RangeOf(Parameter::AntipassbackPeriod);
    text += FormatWide(L"AntiPassback: on\n%s: %u %s\n", antipassback.label,
                       static_cast<unsigned>(kAntipassbackPeriodSent), antipassback.unit);
    return EncodeUtf8(text);
}

// Writes the message, then (unless told not to) polls until the reader shows `written`.
int WriteAndVerify(ReaderSession& session, const ReaderParameters& written, bool verify,
                   std::chrono::milliseconds timeout) {
    if (!session.Send(BuildSetConfiguration(written))) {
        return ReportWaitEnd(WaitEnd::WriteFailed, session, timeout);
    }
    if (!verify) {
        return Print(WrittenText(written) + "Sent (not verified).\n");
    }
    std::optional<CurrentConfiguration> last;
    const WaitEnd end = AwaitConfiguration(
        session, timeout,
        [&](const CurrentConfiguration& reported) { return ShowsWritten(reported, written); },
        last);
    if (end == WaitEnd::TimedOut && last) {
        WriteError("the reader does not show the written values after " +
                   std::to_string(timeout.count()) + " ms:\n" +
                   DescribeDifferences(*last, written));
        return kExitFailed;
    }
    if (end != WaitEnd::Done) {
        return ReportWaitEnd(end, session, timeout);
    }
    return Print(WrittenText(written) + "Verified: the reader shows the written values.\n");
}

// The command line's values over the file's; false (usage error reported) when one is wrong.
bool GatherGivenValues(const SetOptions& options, PartialParameters& values) {
    std::string error;
    if (options.from && !ReadParametersFile(*options.from, values, error)) {
        WriteError(error);
        return false;
    }
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        std::int32_t value = 0;
        if (!options.values[index]) {
            continue;
        }
        if (!ParseParameterText(kWrittenParameters[index], *options.values[index], value, error)) {
            WriteError(error);
            return false;
        }
        values[index] = value;
    }
    return true;
}

bool AllKnown(const PartialParameters& values) {
    for (const auto& value : values) {
        if (!value) {
            return false;
        }
    }
    return true;
}

std::string FrameText(const ReaderMessage& message, std::chrono::system_clock::time_point time) {
    std::string text = LocalTimeStamp(time) + "  " + EncodeUtf8(MessageName(message)) + "  " +
                       HexBytes(FrameBytes(message)) + "\n";
    if (const CurrentConfigurationMessage* received = AsConfiguration(message)) {
        std::wstring fields;
        for (const auto& [label, value] :
             ConfigurationFields(ReadCurrentConfiguration(*received))) {
            fields += (fields.empty() ? L"" : L", ") + label + L": " + value;
        }
        text += "    " + EscapeForTerminal(fields) + "\n";
    }
    return text;
}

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
    return DumpJson(frame, OutputIsTerminal()) + "\n";
}

}  // namespace

int RunPorts(bool json) {
    const std::vector<PortEntry> entries = ListPorts();
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortEntry& entry : entries) {
            list.push_back({{"name", EncodeUtf8(entry.text)},
                            {"number", entry.number},
                            {"device", entry.devicePath}});
        }
        return Print(DumpJson(list, OutputIsTerminal(), 2) + "\n");
    }
    if (entries.empty()) {
        WriteError("no serial ports found.");
    }
    return Print(PortListText(entries));
}

int RunGet(const GetOptions& options) {
    ReaderSession session;
    if (!OpenChosenPort(options.port.port, session)) {
        return kExitFailed;
    }
    std::optional<CurrentConfiguration> received;
    const WaitEnd end = AwaitConfiguration(
        session, options.port.timeout, [](const CurrentConfiguration&) { return true; }, received);
    if (end != WaitEnd::Done) {
        return ReportWaitEnd(end, session, options.port.timeout);
    }
    return Print(options.json ? DumpJson(ConfigurationJson(*received), OutputIsTerminal(), 2) + "\n"
                              : ConfigurationText(*received));
}

int RunSet(const SetOptions& options) {
    PartialParameters values;
    if (!GatherGivenValues(options, values)) {
        return kExitUsage;
    }
    ReaderSession session;
    if (!OpenChosenPort(options.port.port, session)) {
        return kExitFailed;
    }
    if (!AllKnown(values)) {
        std::optional<CurrentConfiguration> current;
        const WaitEnd end = AwaitConfiguration(
            session, options.port.timeout, [](const CurrentConfiguration&) { return true; },
            current);
        if (end != WaitEnd::Done) {
            return ReportWaitEnd(end, session, options.port.timeout);
        }
        std::string error;
        if (!FillFromReader(*current, values, error)) {
            WriteError(error);
            return kExitUsage;
        }
    }
    return WriteAndVerify(session, Complete(values), options.verify, options.port.timeout);
}

int RunDefaults(const DefaultsOptions& options) {
    ReaderSession session;
    if (!OpenChosenPort(options.port.port, session)) {
        return kExitFailed;
    }
    return WriteAndVerify(session, kDefaultParameters, options.verify, options.port.timeout);
}

int RunMonitor(const MonitorOptions& options) {
    ReaderSession session;
    if (!OpenChosenPort(options.port, session)) {
        return kExitFailed;
    }
    const bool json = options.json;
    std::uint64_t received = 0;
    bool outputFailed = false;
    const WaitEnd end = session.PollUntil(std::nullopt, [&](const ReaderMessage& message) {
        const auto now = std::chrono::system_clock::now();
        if (!WriteOut(json ? FrameJson(message, now) : FrameText(message, now))) {
            outputFailed = true;
            return false;
        }
        ++received;
        return !(options.count && received >= *options.count);
    });
    if (outputFailed) {
        WriteError("cannot write to standard output.");
        return kExitFailed;
    }
    if (end == WaitEnd::Done || end == WaitEnd::Interrupted) {
        return kExitDone;
    }
    return ReportWaitEnd(end, session, std::chrono::milliseconds{0});
}

}  // namespace orvane::cli
