/*
 * Keeps one port to the reader and matches answers to polls by counting: Send counts every
 * GetConfigurationMessage written, Count counts a configuration answer only while a poll is left
 * unanswered, and a SetConfigurationMessage first drains what has already arrived, then moves
 * firstCurrentPoll past every poll so far. Received bytes stay in `pending` between calls, so a
 * read that ends one frame and starts the next loses nothing. PollUntil drives the rhythm: a poll
 * every kPollPeriod, and Receive waits in between until the sooner of the deadline and the next
 * poll.
 */
#include "tools/cli/reader_session.h"

#include <algorithm>
#include <variant>

#include "serial/network_address.h"
#include "tools/cli/commands.h"
#include "tools/cli/interrupt.h"

namespace orvane::cli {
namespace {

// With no deadline the wait lasts only until the next poll is due.
std::optional<Clock::time_point> Earlier(std::optional<Clock::time_point> a, Clock::time_point b) {
    return a ? std::min(*a, b) : b;
}

}  // namespace

bool ReaderSession::Open(const PortTarget& chosen, std::string& error,
                         std::chrono::milliseconds connectTimeLimit) {
    target = chosen;
    return OpenPort(port, target, error, connectTimeLimit);
}

bool ReaderSession::Send(const ReaderMessage& message) {
    const auto bytes = FrameBytes(message);
    if (!port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        return false;
    }
    if (std::holds_alternative<GetConfigurationMessage>(message)) {
        ++pollsWritten;
    } else if (std::holds_alternative<SetConfigurationMessage>(message)) {
        // The drain comes before firstCurrentPoll moves, so answers that were already on the way
        // are still counted against the polls they answer.
        DiscardReceived();
        // After 3 polls a write sets this to 4: answers 1 to 3 are stale and answer 4 is the first
        // current one.
        firstCurrentPoll = pollsWritten + 1;
    }
    return true;
}

void ReaderSession::Count(const ReaderMessage& message) {
    lastAnswerCurrent = false;
    // Any other message, or an answer with no poll left to answer, leaves the counts alone and is
    // never current.
    if (!std::holds_alternative<CurrentConfigurationMessage>(message) ||
        answersReceived >= pollsWritten) {
        return;
    }
    ++answersReceived;
    lastAnswerCurrent = answersReceived >= firstCurrentPoll;
}

// Parses leftover bytes first so their answers are counted, then reads with a deadline of now,
// keeping on until a read brings nothing.
void ReaderSession::DiscardReceived() {
    for (;;) {
        std::optional<ReaderMessage> message;
        while (ParsePending(message)) {
            Count(*message);
        }
        const SynchronousPort::ReadResult read =
            port.Read(pending.data(), pending.size(), Clock::now());
        pendingStart = 0;
        pendingEnd = read.count;
        if (read.count == 0) {
            return;
        }
    }
}

bool ReaderSession::ParsePending(std::optional<ReaderMessage>& message) {
    while (pendingStart < pendingEnd) {
        // pendingStart moves past the byte that completed a frame, so the next call resumes right
        // after it.
        if ((message = parser.Feed(pending[pendingStart++]))) {
            return true;
        }
    }
    return false;
}

std::optional<ReaderMessage> ReaderSession::Receive(std::optional<Clock::time_point> deadline,
                                                    WaitEnd& end) {
    for (;;) {
        // Bytes already received are parsed before the interrupt and deadline checks, so a frame
        // that is complete is returned even after the deadline.
        if (std::optional<ReaderMessage> message; ParsePending(message)) {
            Count(*message);
            end = WaitEnd::Done;
            return message;
        }
        // A signal that lands between this look and the wait below ends the command at the
        // wait's deadline instead (at most one poll period later).
        if (InterruptRequested()) {
            end = WaitEnd::Interrupted;
            return std::nullopt;
        }
        if (deadline && Clock::now() >= *deadline) {
            end = WaitEnd::TimedOut;
            return std::nullopt;
        }
        const SynchronousPort::ReadResult read =
            port.Read(pending.data(), pending.size(), deadline);
        pendingStart = 0;
        pendingEnd = read.count;
        // A read that got bytes, timed out or was interrupted loops back: the checks above decide
        // whether to parse, return or read again.
        switch (read.end) {
            case SynchronousPort::ReadEnd::Received:
            case SynchronousPort::ReadEnd::TimedOut:
            case SynchronousPort::ReadEnd::Interrupted:
                break;
            case SynchronousPort::ReadEnd::Gone:
                end = WaitEnd::DeviceGone;
                return std::nullopt;
            case SynchronousPort::ReadEnd::Failed:
                end = WaitEnd::ReadFailed;
                return std::nullopt;
        }
    }
}

WaitEnd ReaderSession::PollUntil(std::optional<Clock::time_point> deadline,
                                 const MessageHandler& handle) {
    // Starts at now so that the first poll goes out at once.
    Clock::time_point nextPoll = Clock::now();
    for (;;) {
        if (Clock::now() >= nextPoll) {
            if (!Send(GetConfigurationMessage{})) {
                return WaitEnd::WriteFailed;
            }
            // The period counts from after the write, so a slow write delays the next poll.
            nextPoll = Clock::now() + kPollPeriod;
        }
        WaitEnd end = WaitEnd::Done;
        const auto message = Receive(Earlier(deadline, nextPoll), end);
        if (message) {
            if (!handle(*message)) {
                return WaitEnd::Done;
            }
            continue;
        }
        // A time-out before the deadline only means the next poll is due.
        if (end != WaitEnd::TimedOut || (deadline && Clock::now() >= *deadline)) {
            return end;
        }
    }
}

std::string DescribeWaitEnd(WaitEnd end, const PortTarget& target,
                            std::chrono::milliseconds timeout) {
    switch (end) {
        case WaitEnd::TimedOut:
            return "no answer from the reader on " + target.display + " within " +
                   std::to_string(timeout.count()) +
                   " ms. Is the reader powered and connected to this port?";
        case WaitEnd::Interrupted:
            return "interrupted.";
        case WaitEnd::DeviceGone:
            // A target that parses as a network address gets a message about the connection
            // instead of about unplugging.
            if (ParseNetworkAddress(target.devicePath)) {
                return "the connection to " + target.display +
                       " ended (the server closed it or the network failed): the reader went "
                       "away.";
            }
            return "the device of " + target.display + " went away (unplugged?).";
        case WaitEnd::WriteFailed:
            return "writing to " + target.display + " failed.";
        case WaitEnd::ReadFailed:
            return "reading from " + target.display +
                   " failed. Unplug the reader's adapter, plug it in again and retry.";
        case WaitEnd::Incomplete:
            return "the reader's answer on " + target.display + " was incomplete.";
        case WaitEnd::Done:
            break;
    }
    return {};
}

int ExitStatusOf(WaitEnd end) {
    return end == WaitEnd::Interrupted ? kExitInterrupted : kExitFailed;
}

}  // namespace orvane::cli
