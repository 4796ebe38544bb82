#pragma once
// One reader's part in `provision` and `check`: open, read, (write, read back), and the outcome
// as the record and the summary need it. Runs on the worker thread of its port; prints nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/configuration.h"
#include "tools/cli/parameters.h"
#include "tools/cli/port_choice.h"
#include "tools/cli/reader_steps.h"

namespace orvane::cli {

/// Where a reader's worker is; shown by the progress display.
enum class ReaderStage { Waiting, Reading, Retrying, Writing, Verified, Matches, Differs, Failed };

/// How one reader ended.
struct ReaderOutcome {
    std::chrono::system_clock::time_point time;  // when it ended
    std::wstring port;                           // the entry text, or the device path given
    std::string door;                            // as the site plan names it; empty without one
    std::string device;                          // the node behind it
    ReaderStage stage = ReaderStage::Failed;     // Verified, Matches, Differs or Failed
    std::string reason;  // why it failed or differs, one line, escaped for a terminal
    // The antipassback change a verified write made, in the past tense: "turned on with 60 sec
    // (was off with 0 sec)" (AntipassbackChanged).
    std::optional<std::string> antipassback;
    // What the reader's antipassback was before a verified write turned it on with 60 sec; none
    // when the write left it as it was (or nothing was written).
    std::optional<AntipassbackSetting> antipassbackWas;
    std::optional<CurrentConfiguration> before;  // the first read; none when nothing answered
    std::optional<CurrentConfiguration> after;   // the last read after the write, if any

    bool Succeeded() const {
        return stage == ReaderStage::Verified || stage == ReaderStage::Matches;
    }
};

/// How progress, summaries and messages name the reader: "door B12 at USB Serial Port (COM7)"
/// with a site plan, else the port.
std::wstring ReaderName(const std::string& door, const std::wstring& port);
inline std::wstring ReaderName(const ReaderOutcome& outcome) {
    return ReaderName(outcome.door, outcome.port);
}

/// Called from the worker as it moves on (Reading, Retrying, Writing); `remark` is empty.
using StageReport = std::function<void(ReaderStage stage, const std::string& remark)>;

/// What a reader's steps may do beyond the plain read (and write).
struct ReaderRules {
    bool keepTrying = false;          // a reader silent at its first read is polled on (Retrying)
    bool acceptAntipassback = false;  // a reader whose antipassback the write changes is written
};

/// Opens the port and takes the steps every write takes (ReadThenWrite): Verified once an answer
/// to a poll written after the write shows the written values, else Failed with the reason on one
/// line. Once verified, `antipassbackWas` and `antipassback` say what the write changed.
ReaderOutcome ProvisionReader(const PortTarget& target, const PartialParameters& profile,
                              std::chrono::milliseconds timeout, const ReaderRules& rules,
                              const StageReport& report);

/// Reads the reader once and compares the fields `profile` holds, and the antipassback setting
/// every write makes: Matches, Differs (reason: the differences) or Failed. Never writes.
ReaderOutcome CheckReader(const PortTarget& target, const PartialParameters& profile,
                          std::chrono::milliseconds timeout, const ReaderRules& rules,
                          const StageReport& report);

/// "Radio Power: reader 18 dBm, profile 20 dBm; ..." for the fields of `profile` that differ;
/// empty when none does.
std::string ProfileDifferences(const CurrentConfiguration& reported,
                               const PartialParameters& profile);

}  // namespace orvane::cli
