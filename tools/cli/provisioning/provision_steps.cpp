/*
 * Runs one reader's provision or check and turns it into a ReaderOutcome. Both entry points start
 * the outcome from the port target and report Reading. Then either ReadThenWrite does the read,
 * write and read-back, or a single read is compared with the profile. Every path ends through
 * Ended, which stamps the time and final stage and flattens any reason to one line. Progress
 * leaves only through the StageReport callback.
 */
#include "tools/cli/provisioning/provision_steps.h"

#include <string_view>

#include "foundation/code_pages.h"
#include "tools/cli/reader_session.h"
#include "tools/cli/reader_steps.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// The port is the decoded device path when the target was chosen by device, else the entered text.
// Door stays empty here, and stage stays Failed until Ended sets it.
ReaderOutcome NewOutcome(const PortTarget& target) {
    ReaderOutcome outcome;
    outcome.port = target.byDevice ? DecodeUtf8(target.devicePath) : target.entryText;
    outcome.device = target.devicePath;
    return outcome;
}

// The separator after a line: a blank after one that ends a sentence or leads on, "; " else.
std::string_view SeparatorAfter(const std::string& joined) {
    // There is no separator before the first line; after "Timed out." comes a blank, after "port
    // busy" comes "; ".
    if (joined.empty()) {
        return "";
    }
    const char last = joined.back();
    return last == '.' || last == ':' || last == '?' ? " " : "; ";
}

// The lines of a message as one line, for a progress line and a record cell.
std::string OneLine(const std::string& text) {
    std::string joined;
    std::size_t start = 0;
    // The <= also visits the text after the last line end, so an unterminated last line is kept.
    // Lines that are blank or only spaces are skipped and leading spaces trimmed, so "cannot
    // open\n  port busy\n" becomes "cannot open; port busy".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::size_t first = text.find_first_not_of(' ', start);
        if (first != std::string::npos && first < end) {
            joined += std::string(SeparatorAfter(joined)) + text.substr(first, end - first);
        }
        start = end + 1;
    }
    return joined;
}

// The outcome is taken by value and returned, so callers assign or return the result. An empty
// reason leaves reason empty.
ReaderOutcome Ended(ReaderOutcome outcome, ReaderStage stage, const std::string& reason = {}) {
    outcome.time = std::chrono::system_clock::now();
    outcome.stage = stage;
    outcome.reason = OneLine(reason);
    return outcome;
}

FirstReadRules FirstRead(const ReaderRules& rules, const StageReport& report) {
    FirstReadRules firstRead;
    firstRead.keepTrying = rules.keepTrying;
    // The callback holds its own copy of report and reports Retrying with an empty remark each
    // time it is called.
    firstRead.retrying = [report] { report(ReaderStage::Retrying, {}); };
    return firstRead;
}

// Opens the port and reads the reader once; false with the outcome ended as Failed.
bool OpenAndRead(const PortTarget& target, std::chrono::milliseconds timeout,
                 const ReaderRules& rules, const StageReport& report, ReaderSession& session,
                 ReaderOutcome& outcome) {
    std::string error;
    if (!session.Open(target, error, timeout)) {
        outcome = Ended(outcome, ReaderStage::Failed, error);
        return false;
    }
    // Any WaitEnd but Done is a failure; the first read lands in outcome.before.
    if (ReadConfiguration(session, timeout, outcome.before, error, FirstRead(rules, report)) !=
        WaitEnd::Done) {
        outcome = Ended(outcome, ReaderStage::Failed, error);
        return false;
    }
    return true;
}

// The reasons a reader is different from what provisioning makes it, joined.
std::string Joined(const std::string& first, const std::string& second) {
    // When either side is empty the other comes back unchanged: "a" and "" give "a", "a" and "b"
    // give "a; b".
    return first.empty() || second.empty() ? first + second : first + "; " + second;
}

}  // namespace

std::wstring ReaderName(const std::string& door, const std::wstring& port) {
    return door.empty() ? port : L"door " + DecodeUtf8(door) + L" at " + port;
}

ReaderOutcome ProvisionReader(const PortTarget& target, const PartialParameters& profile,
                              std::chrono::milliseconds timeout, const ReaderRules& rules,
                              const StageReport& report) {
    ReaderOutcome outcome = NewOutcome(target);
    ReaderSession session;
    report(ReaderStage::Reading, {});
    std::string error;
    // The port is opened here rather than through OpenAndRead, because ReadThenWrite takes the
    // first read itself.
    if (!session.Open(target, error, timeout)) {
        return Ended(outcome, ReaderStage::Failed, error);
    }
    WriteRules write;
    write.acceptAntipassback = rules.acceptAntipassback;
    write.firstRead = FirstRead(rules, report);
    // Captures report by reference, so this callback must not outlive the call.
    write.writing = [&] { report(ReaderStage::Writing, {}); };
    const WriteResult result = ReadThenWrite(session, profile, timeout, write);
    // Copied before the success check, so a failed write still records what was read before and
    // after.
    outcome.before = result.before;
    outcome.after = result.after;
    if (!result.Done()) {
        return Ended(outcome, ReaderStage::Failed, result.failure);
    }
    // Set only when the write changed antipassback; otherwise both fields stay empty.
    if (result.antipassbackWas) {
        outcome.antipassbackWas = result.antipassbackWas;
        outcome.antipassback = AntipassbackChanged(*result.antipassbackWas);
    }
    return Ended(outcome, ReaderStage::Verified);
}

ReaderOutcome CheckReader(const PortTarget& target, const PartialParameters& profile,
                          std::chrono::milliseconds timeout, const ReaderRules& rules,
                          const StageReport& report) {
    ReaderOutcome outcome = NewOutcome(target);
    ReaderSession session;
    report(ReaderStage::Reading, {});
    if (!OpenAndRead(target, timeout, rules, report, session, outcome)) {
        return outcome;
    }
    // Relies on OpenAndRead having filled before; the profile and antipassback differences are
    // joined with "; ".
    const std::string differences = Joined(ProfileDifferences(*outcome.before, profile),
                                           AntipassbackDifference(*outcome.before));
    return differences.empty() ? Ended(outcome, ReaderStage::Matches)
                               : Ended(outcome, ReaderStage::Differs, differences);
}

std::string ProfileDifferences(const CurrentConfiguration& reported,
                               const PartialParameters& profile) {
    // A field the profile leaves out is compared with the reader's own value: it never differs.
    PartialParameters values = profile;
    // Walks the written fields by position; kWrittenParameters maps each position to its index in
    // reported.parameters.
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        if (!values[index]) {
            values[index] = reported.parameters[kWrittenParameters[index]];
        }
    }
    // OneLine flattens the described differences so they fit one record cell and one progress
    // line.
    return OneLine(DescribeDifferences(reported, Complete(values), "profile"));
}

}  // namespace orvane::cli
