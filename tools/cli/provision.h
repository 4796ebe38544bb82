#pragma once
// `orvane-cli provision` and `check`: many readers at once, one worker thread per port, each with
// its own SynchronousPort and parser (the steps of provision_steps.h). The thread that calls
// them shows the progress, writes the record and prints the results.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/commands.h"

namespace orvane::cli {

struct ProvisionOptions {
    std::string from;                   // the profile
    std::vector<std::string> ports;     // --port, as `get` takes it, in the order given
    bool all = false;                   // every "USB Serial Port" or "USB Serial Device" at start
    bool watch = false;                 // those at start and each that appears, until an interrupt
    std::optional<std::string> record;  // the commissioning record (CSV) to append to
    std::chrono::milliseconds timeout = kDefaultTimeout;  // for each wait for a reader
    bool json = false;                // one object per reader as it finishes, then the summary
    bool acceptAntipassback = false;  // write readers whose antipassback is not on with 60 sec
};

/// The entries `--all` and `--watch` take: "USB Serial Port" or "USB Serial Device" in the text of
/// a local port (never a network port's "Name (URL)").
bool IsReaderPort(const std::wstring& entryText);

/// Reads, writes and verifies every reader. Exit status: 0 every reader set up; 1 a reader
/// failed (or its row could not be recorded); 2 the profile or the record cannot be used (nothing
/// was sent); 130 interrupted (except with --watch, where the interrupt is the way to stop).
int RunProvision(const ProvisionOptions& options);

/// Reads every reader and shows the fields that differ from the profile; never writes. Exit
/// status: 0 all match; 1 a difference or a reader that did not answer; 2 the profile cannot be
/// used; 130 interrupted. `watch` and `record` are not used.
int RunCheck(const ProvisionOptions& options);

}  // namespace orvane::cli
