#pragma once
// The protocol steps that `get`, `set`, `provision` and `check` share, as pieces that print
// nothing: one reader's session is the same code whether a command runs it alone or beside
// others. Each runs on the thread that owns the session.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "protocol/configuration.h"
#include "tools/cli/reader_session.h"

namespace orvane::cli {

/// Polls until the reader reports its configuration and `accept` takes it; `last` holds the last
/// configuration received, accepted or not. Done, or why the wait ended first.
WaitEnd AwaitConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                           const std::function<bool(const CurrentConfiguration&)>& accept,
                           std::optional<CurrentConfiguration>& last);

/// The reader's configuration, once: the first one it reports.
WaitEnd ReadConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                          std::optional<CurrentConfiguration>& received);

/// Sends the SetConfigurationMessage of `written` (WriteFailed when it could not go out), then
/// polls until the reader shows the written values. `last` holds the last configuration received
/// after the write: on TimedOut with `last` set, the reader answered but kept other values.
WaitEnd WriteAndAwaitShown(ReaderSession& session, const ReaderParameters& written,
                           std::chrono::milliseconds timeout,
                           std::optional<CurrentConfiguration>& last);

/// What the write does to antipassback (always on with kAntipassbackPeriodSent, as the dialog's
/// "Set Parameters" does) when the reader holds other settings: "the write also sets antipassback
/// on with a period of 60 sec (the reader has off with 0 sec now), ..."; nothing when it changes
/// nothing there.
std::optional<std::string> AntipassbackChange(const CurrentConfiguration& current);

}  // namespace orvane::cli
