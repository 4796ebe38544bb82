/*
 * Reads a reader's configuration, writes parameters and waits for the reader to show them, and
 * builds the texts that describe antipassback changes and differences. ReadThenWrite chains the
 * steps: ReadConfiguration, then FillFromReader, then the antipassback check through
 * AntipassbackToChange, then the write through WriteAndAwaitShown or a plain Send. Both waits go
 * through AwaitAnswer, which passes only current-configuration answers to current polls on to its
 * `take` callback. Results flow back through out-parameters and WriteResult, and each failing step
 * returns its exit status with a message.
 */
#include "tools/cli/reader_steps.h"

#include <variant>

#include "tools/cli/commands.h"
#include "tools/cli/parameters.h"

namespace orvane::cli {
namespace {

// The payload length of a complete configuration answer; any answer shorter than this is treated
// as incomplete.
constexpr std::uint16_t kWholeAnswer = CurrentConfigurationMessage::kPayloadSize;

std::string Shown(const AntipassbackSetting& setting) {
    return std::string(setting.on ? "on" : "off") + " with " + std::to_string(setting.period) +
           " sec";
}

// The antipassback state that every write sets, built once for all the messages below.
const std::string kSent = "on with " + std::to_string(kAntipassbackPeriodSent) + " sec";

// Polls until a current answer comes that `take` takes (it returns true), the deadline passes
// (nothing: never), an interrupt arrives or the device goes.
WaitEnd AwaitAnswer(ReaderSession& session, std::optional<Clock::time_point> deadline,
                    const std::function<bool(const CurrentConfigurationMessage&)>& take) {
    // The predicate returns true to keep polling. A message of another kind, an answer to a stale
    // poll, or an answer `take` rejects all keep the wait going. Currency is checked before
    // `take`, so a stale answer never reaches take's side effects.
    return session.PollUntil(deadline, [&](const ReaderMessage& message) {
        const auto* received = std::get_if<CurrentConfigurationMessage>(&message);
        return received == nullptr || !session.LastAnswerIsCurrent() || !take(*received);
    });
}

}  // namespace

WaitEnd ReadConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                          std::optional<CurrentConfiguration>& received, std::string& failure,
                          const FirstReadRules& rules) {
    std::uint16_t length = 0;
    // Takes the first current answer whatever its length; only its length is kept for the check
    // after the wait. So an incomplete answer still ends the wait as Done.
    const auto take = [&](const CurrentConfigurationMessage& answer) {
        length = answer.header.PayloadLength();
        received = ReadCurrentConfiguration(answer);
        return true;
    };
    WaitEnd end = AwaitAnswer(session, Clock::now() + timeout, take);
    // Runs once, before the loop, and only when the first full timeout passed and the caller asked
    // to keep trying.
    if (end == WaitEnd::TimedOut && rules.keepTrying) {
        rules.retrying();
    }
    // One poll at a time: what a reader that was not listening missed is lost, and the answer
    // that comes answers the poll just written.
    while (end == WaitEnd::TimedOut && rules.keepTrying) {
        session.ForgetUnanswered();
        // Each later round waits kPollPeriod, not the user's timeout, and the loop ends on any end
        // other than TimedOut.
        end = AwaitAnswer(session, Clock::now() + kPollPeriod, take);
    }
    // With a 12-byte payload, the parsed configuration is dropped and `failure` reads
    // "...incomplete (12 of ... bytes)." The caller then sees Incomplete, not Done.
    if (end == WaitEnd::Done && length < kWholeAnswer) {
        received.reset();
        failure = IncompleteAnswer(length);
        return WaitEnd::Incomplete;
    }
    if (end != WaitEnd::Done) {
        // `failure` is left untouched on Done.
        failure = DescribeWaitEnd(end, session.Target(), timeout);
    }
    return end;
}

WaitEnd WriteAndAwaitShown(ReaderSession& session, const ReaderParameters& written,
                           std::chrono::milliseconds timeout,
                           std::optional<CurrentConfiguration>& last) {
    // Nothing is polled when the write did not go out.
    if (!session.Send(BuildSetConfiguration(written))) {
        return WaitEnd::WriteFailed;
    }
    return AwaitAnswer(session, Clock::now() + timeout,
                       [&](const CurrentConfigurationMessage& answer) {
                           // A shortened answer is zero-filled: it shows nothing.
                           if (answer.header.PayloadLength() < kWholeAnswer) {
                               return false;
                           }
                           // Every whole current answer overwrites `last`, even one that does not
                           // match. On a timeout it therefore holds the reader's latest values,
                           // which ReadThenWrite uses to list the differences.
                           last = ReadCurrentConfiguration(answer);
                           return ShowsWrite(*last, written);
                       });
}

bool ShowsWrite(const CurrentConfiguration& reported, const ReaderParameters& written) {
    // A write also sets antipassback, so the answer matches only when AntipassbackToChange finds
    // nothing to change.
    return ShowsWritten(reported, written) && !AntipassbackToChange(reported);
}

std::string WriteDifferences(const CurrentConfiguration& reported,
                             const ReaderParameters& written) {
    const std::optional<AntipassbackSetting> antipassback = AntipassbackToChange(reported);
    return DescribeDifferences(reported, written) +
           (antipassback
                ? "  AntiPassback: reader " + Shown(*antipassback) + ", written " + kSent + "\n"
                : std::string());
}

std::string IncompleteAnswer(std::uint16_t payloadLength) {
    return "the reader's answer was incomplete (" + std::to_string(payloadLength) + " of " +
           std::to_string(kWholeAnswer) + " bytes).";
}

// Example: on with kAntipassbackPeriodSent gives nothing. On with any other period, or off with
// any period, returns the reader's setting.
std::optional<AntipassbackSetting> AntipassbackToChange(const CurrentConfiguration& current) {
    const AntipassbackSetting setting{current.AntipassbackOn(),
                                      current.parameters[Parameter::AntipassbackPeriod]};
    if (setting.on && setting.period == kAntipassbackPeriodSent) {
        return std::nullopt;
    }
    return setting;
}

std::string AntipassbackRefusal(const AntipassbackSetting& has) {
    // A reader that is already on differs only in its period, so the text names just the period. A
    // reader that is off is described as being turned on.
    const std::string change =
        has.on ? "sets its period to " + std::to_string(kAntipassbackPeriodSent) + " sec"
               : "turns it " + kSent;
    return "the reader has antipassback " + Shown(has) + "; a write " + change +
           ". Give --accept-antipassback to allow that.";
}

std::string AntipassbackChanged(const AntipassbackSetting& was) {
    const std::string change =
        was.on ? "period set to " + std::to_string(kAntipassbackPeriodSent) + " sec"
               : "turned " + kSent;
    return change + " (was " + Shown(was) + ")";
}

std::string AntipassbackDifference(const CurrentConfiguration& current) {
    const std::optional<AntipassbackSetting> setting = AntipassbackToChange(current);
    return setting ? "AntiPassback: reader " + Shown(*setting) + ", provisioning sets " + kSent
                   : std::string();
}

namespace {

// Keeps the before, after and written values already in `result`, so a caller can still show what
// was read.
WriteResult Failed(WriteResult result, int status, std::string failure) {
    result.status = status;
    result.failure = std::move(failure);
    return result;
}

}  // namespace

WriteResult ReadThenWrite(ReaderSession& session, PartialParameters values,
                          std::chrono::milliseconds timeout, const WriteRules& rules) {
    WriteResult result;
    std::string failure;
    const WaitEnd read =
        ReadConfiguration(session, timeout, result.before, failure, rules.firstRead);
    if (read != WaitEnd::Done) {
        // Only an incomplete read adds "Nothing was written." Other ends carry the DescribeWaitEnd
        // text as it is.
        return Failed(std::move(result), ExitStatusOf(read),
                      failure + (read == WaitEnd::Incomplete ? " Nothing was written." : ""));
    }
    // A value taken from the reader that cannot be used counts as a usage error, not as a device
    // failure.
    if (!FillFromReader(*result.before, values, failure)) {
        return Failed(std::move(result), kExitUsage, failure);
    }
    const std::optional<AntipassbackSetting> antipassback = AntipassbackToChange(*result.before);
    // The refusal comes before rules.writing() and any Send, so a refused reader is never written.
    if (antipassback && !rules.acceptAntipassback) {
        return Failed(std::move(result), kExitFailed, AntipassbackRefusal(*antipassback));
    }
    rules.writing();
    result.written = Complete(values);
    // Without verification, a successful Send counts as Done at once and `after` stays empty.
    const WaitEnd end =
        rules.verify ? WriteAndAwaitShown(session, result.written, timeout, result.after)
        : session.Send(BuildSetConfiguration(result.written)) ? WaitEnd::Done
                                                              : WaitEnd::WriteFailed;
    // TimedOut with `after` set means the reader answered but kept other values, so the
    // differences are listed. TimedOut with no answer at all falls through to the generic wait-end
    // message.
    if (end == WaitEnd::TimedOut && result.after) {
        return Failed(std::move(result), kExitFailed,
                      "the reader does not show the written values after " +
                          std::to_string(timeout.count()) + " ms:\n" +
                          WriteDifferences(*result.after, result.written));
    }
    if (end != WaitEnd::Done) {
        return Failed(std::move(result), ExitStatusOf(end),
                      DescribeWaitEnd(end, session.Target(), timeout));
    }
    // Set only on success: it is the setting from the first read that the write replaced.
    result.antipassbackWas = antipassback;
    return result;
}

}  // namespace orvane::cli
