/*
 * Provisions or checks a single reader and is called once per port, each call with its own
 * ReaderSession, so calls on different threads share nothing here. Both entry points report the
 * Reading stage, open the port and read the configuration through OpenAndRead. They return a
 * ReaderOutcome whose time, stage and one-line reason are stamped by Ended. ProvisionReader then
 * completes the profile from what was read, writes it, and waits until the reader shows the
 * written values. CheckReader stops after the read and compares the reader with the profile.
 */
#include "tools/cli/provision_steps.h"

#include "foundation/code_pages.h"
#include "tools/cli/reader_session.h"
#include "tools/cli/reader_steps.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

ReaderOutcome NewOutcome(const PortTarget& target) {
    ReaderOutcome outcome;
    // A target chosen by device shows its decoded device path as the port; any other target shows
    // the text of its port-list entry.
    outcome.port = target.byDevice ? DecodeUtf8(target.devicePath) : target.entryText;
    outcome.device = target.devicePath;
    return outcome;
}

// The lines of a message as one line, for a progress line and a record cell.
std::string OneLine(const std::string& text) {
    std::string joined;
    std::size_t start = 0;
    // The `<=` also handles the text after the last newline. Leading spaces are dropped and blank
    // lines are skipped, so "a\n  b\n" traces to "a", then "b", then an empty tail, giving "a; b".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::size_t first = text.find_first_not_of(' ', start);
        if (first != std::string::npos && first < end) {
            joined += (joined.empty() ? "" : "; ") + text.substr(first, end - first);
        }
        start = end + 1;
    }
    return joined;
}

// The outcome is taken by value and gets its time when its final stage is set.
ReaderOutcome Ended(ReaderOutcome outcome, ReaderStage stage, const std::string& reason = {}) {
    outcome.time = std::chrono::system_clock::now();
    outcome.stage = stage;
    outcome.reason = OneLine(reason);
    return outcome;
}

// Opens the port and reads the reader once; false with the outcome ended as Failed.
bool OpenAndRead(const PortTarget& target, std::chrono::milliseconds timeout,
                 ReaderSession& session, ReaderOutcome& outcome) {
    std::string error;
    if (!session.Open(target, error)) {
        outcome = Ended(outcome, ReaderStage::Failed, error);
        return false;
    }
    // A true return leaves outcome.before filled, and the callers dereference it after that.
    const WaitEnd end = ReadConfiguration(session, timeout, outcome.before);
    if (end != WaitEnd::Done) {
        outcome = Ended(outcome, ReaderStage::Failed, DescribeWaitEnd(end, target, timeout));
        return false;
    }
    return true;
}

}  // namespace

ReaderOutcome ProvisionReader(const PortTarget& target, const PartialParameters& profile,
                              std::chrono::milliseconds timeout, const StageReport& report) {
    ReaderOutcome outcome = NewOutcome(target);
    ReaderSession session;
    // Reading is reported before the port is opened, so a failed open still follows a Reading
    // report.
    report(ReaderStage::Reading, {});
    if (!OpenAndRead(target, timeout, session, outcome)) {
        return outcome;
    }
    // The profile is copied so that each worker completes its own values.
    PartialParameters values = profile;
    std::string error;
    if (!FillFromReader(*outcome.before, values, error)) {
        return Ended(outcome, ReaderStage::Failed, error);
    }
    // The antipassback change goes to the Writing report, or an empty string when there is none.
    outcome.antipassback = AntipassbackChange(*outcome.before);
    report(ReaderStage::Writing, outcome.antipassback.value_or(""));
    const ReaderParameters written = Complete(values);
    const WaitEnd end = WriteAndAwaitShown(session, written, timeout, outcome.after);
    // The wait timed out but something was read back, so the reason names the fields that differ
    // from what was written.
    if (end == WaitEnd::TimedOut && outcome.after) {
        return Ended(outcome, ReaderStage::Failed,
                     "the reader does not show the written values after " +
                         std::to_string(timeout.count()) + " ms (" +
                         OneLine(DescribeDifferences(*outcome.after, written)) + ")");
    }
    // Every other unfinished end, including a timeout with nothing read back, gets the general
    // description.
    if (end != WaitEnd::Done) {
        return Ended(outcome, ReaderStage::Failed, DescribeWaitEnd(end, target, timeout));
    }
    return Ended(outcome, ReaderStage::Verified);
}

ReaderOutcome CheckReader(const PortTarget& target, const PartialParameters& profile,
                          std::chrono::milliseconds timeout, const StageReport& report) {
    ReaderOutcome outcome = NewOutcome(target);
    ReaderSession session;
    report(ReaderStage::Reading, {});
    if (!OpenAndRead(target, timeout, session, outcome)) {
        return outcome;
    }
    const std::string differences = ProfileDifferences(*outcome.before, profile);
    return differences.empty() ? Ended(outcome, ReaderStage::Matches)
                               : Ended(outcome, ReaderStage::Differs, differences);
}

std::string ProfileDifferences(const CurrentConfiguration& reported,
                               const PartialParameters& profile) {
    // A field the profile leaves out is compared with the reader's own value: it never differs.
    PartialParameters values = profile;
    // kWrittenParameters maps each written index to the reader's own parameter index.
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        if (!values[index]) {
            values[index] = reported.parameters[kWrittenParameters[index]];
        }
    }
    return OneLine(DescribeDifferences(reported, Complete(values), "profile"));
}

}  // namespace orvane::cli
