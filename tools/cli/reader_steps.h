#pragma once
// The protocol steps that `get`, `set`, `defaults`, `provision` and `check` share, as pieces that
// print nothing: one reader's session is the same code whether a command runs it alone or beside
// others. Each runs on the thread that owns the session. Only answers to polls written after the
// open and after the last write count (ReaderSession::LastAnswerIsCurrent).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/configuration.h"
#include "tools/cli/parameters.h"
#include "tools/cli/reader_session.h"

namespace orvane::cli {

/// A reader's antipassback setting: the flag and the period in seconds.
struct AntipassbackSetting {
    bool on = false;
    std::int32_t period = 0;
};

/// How the first read goes on when the reader does not answer in time.
struct FirstReadRules {
    bool keepTrying = false;                 // poll on at the dialog's pace instead of timing out
    std::function<void()> retrying = [] {};  // called once, when the first time-out passed
};

/// The reader's configuration, once: the first current answer. An answer whose payload is
/// shorter than a configuration ends the read as Incomplete, with `failure` saying so. Any other
/// end but Done leaves in `failure` the message of DescribeWaitEnd. With `rules.keepTrying` a
/// time-out is not an end: the polls go on until an answer, an interrupt or the device's going.
WaitEnd ReadConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                          std::optional<CurrentConfiguration>& received, std::string& failure,
                          const FirstReadRules& rules = {});

/// Sends the SetConfigurationMessage of `written` (WriteFailed when it could not go out), then
/// polls until the answer to a poll written after it shows the write (ShowsWrite). `last` holds the
/// last such answer: on TimedOut with `last` set, the reader answered but kept other values.
WaitEnd WriteAndAwaitShown(ReaderSession& session, const ReaderParameters& written,
                           std::chrono::milliseconds timeout,
                           std::optional<CurrentConfiguration>& last);

/// Whether the reader shows what a write of `written` sets: the five written values, and
/// antipassback on with kAntipassbackPeriodSent.
bool ShowsWrite(const CurrentConfiguration& reported, const ReaderParameters& written);

/// "  Radio Power: reader 18 dBm, written 20 dBm\n" for each field ShowsWrite compares that
/// differs, antipassback last ("  AntiPassback: reader off with 0 sec, written on with 60 sec").
std::string WriteDifferences(const CurrentConfiguration& reported, const ReaderParameters& written);

/// "the reader's answer was incomplete (12 of 43 bytes)."
std::string IncompleteAnswer(std::uint16_t payloadLength);

/// The reader's antipassback setting when a write (always on with kAntipassbackPeriodSent, as the
/// dialog's "Set Parameters" does) would change it; nothing when it is on with that period.
std::optional<AntipassbackSetting> AntipassbackToChange(const CurrentConfiguration& current);

/// Why a reader with `has` is not written without --accept-antipassback: "the reader has
/// antipassback off with 0 sec; a write turns it on with 60 sec. Give --accept-antipassback to
/// allow that."
std::string AntipassbackRefusal(const AntipassbackSetting& has);

/// What a verified write did to a reader that had `was`: "turned on with 60 sec (was off with
/// 0 sec)", or "period set to 60 sec (was on with 120 sec)".
std::string AntipassbackChanged(const AntipassbackSetting& was);

/// "AntiPassback: reader off with 0 sec, provisioning sets on with 60 sec" when a write would
/// change the reader's antipassback; empty otherwise.
std::string AntipassbackDifference(const CurrentConfiguration& current);

/// What a write to one reader may do beyond the plain read, write and read back.
struct WriteRules {
    bool verify = true;               // poll until the reader shows the write
    bool acceptAntipassback = false;  // write a reader whose antipassback the write changes
    FirstReadRules firstRead;
    std::function<void()> writing = [] {};  // called once the checks passed, before the write
};

/// How a write to one reader went.
struct WriteResult {
    int status = 0;       // the exit status of a command that writes this reader alone: 0 done
    std::string failure;  // why it was not done, in lines; empty when done
    std::optional<CurrentConfiguration> before;  // the first read
    std::optional<CurrentConfiguration> after;   // the last answer after the write
    ReaderParameters written{};
    // The antipassback setting a done write changed; none when it left it as it was.
    std::optional<AntipassbackSetting> antipassbackWas;

    /// Written, and shown by the reader unless not verified.
    bool Done() const { return failure.empty(); }
};

/// The steps `set`, `defaults` and `provision` take with an open reader: reads it (its answer
/// whole; an incomplete one is refused), fills what `values` leaves out from it (a value out of
/// range there is a usage error, status 2), refuses a write that changes its antipassback unless
/// `rules.acceptAntipassback`, writes, and unless told not to polls until an answer to a poll
/// written after the write shows it (WriteAndAwaitShown). Nothing is written when a step before
/// the write fails.
WriteResult ReadThenWrite(ReaderSession& session, PartialParameters values,
                          std::chrono::milliseconds timeout, const WriteRules& rules);

}  // namespace orvane::cli
