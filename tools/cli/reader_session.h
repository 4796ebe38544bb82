#pragma once
// One open port to the reader for the length of a command: frames out through
// SynchronousPort::Write, frames in through the frame parser as soon as their bytes arrive, and
// the dialog's poll rhythm. Everything runs on the command's thread.
//
// The reader's answers carry nothing that names the poll they answer, so the session counts:
// every poll written and every configuration answer received. The n-th answer answers the n-th
// poll; an answer with no poll left to answer was sent unasked and answers none. Only an answer
// to a poll written after the open and after the last write is current (LastAnswerIsCurrent):
// what the reader said before a write says nothing about what the write did.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/frame_parser.h"
#include "protocol/link_timing.h"
#include "protocol/reader_message.h"
#include "serial/synchronous_port.h"
#include "tools/cli/port_choice.h"

namespace orvane::cli {

using Clock = std::chrono::steady_clock;

/// How often a poll goes out: as often as the dialog's tick sends them.
inline constexpr std::chrono::milliseconds kPollPeriod{kEffectivePollPeriod};

/// Why a wait ended.
enum class WaitEnd {
    Done,         // the message handler had what it wanted
    TimedOut,     // the deadline passed first
    Interrupted,  // SIGINT, SIGTERM or SIGHUP
    DeviceGone,   // the port hung up or vanished
    WriteFailed,  // a frame could not be written
    ReadFailed,   // reading from the port failed otherwise
    Incomplete,   // the reader's answer was shorter than a configuration
};

class ReaderSession {
public:
    /// Opens the target (a network port within `connectTimeLimit`); false with `error` (see
    /// OpenPort) when it cannot.
    bool Open(const PortTarget& target, std::string& error,
              std::chrono::milliseconds connectTimeLimit = SerialPort::kDefaultConnectTimeLimit);

    /// Writes the message's whole frame; false when the write failed or was short. A poll is
    /// counted. After a SetConfigurationMessage went out, whatever was received before it is
    /// read and discarded, and answers to the polls written so far are no longer current.
    bool Send(const ReaderMessage& message);

    /// The next message parsed from the received bytes. Waits until `deadline` (nothing: for
    /// ever) and returns nothing when it passes, on an interrupt, when the device is gone or a
    /// read fails; `end` says which (Done when a message came).
    std::optional<ReaderMessage> Receive(std::optional<Clock::time_point> deadline, WaitEnd& end);

    /// Handler of each message received; returns false when it needs no more.
    using MessageHandler = std::function<bool(const ReaderMessage& message)>;

    /// Polls at once and then every kPollPeriod, and hands every message received to `handle`
    /// until it returns false (Done), the deadline passes, an interrupt arrives, the device goes
    /// or a poll cannot be written.
    WaitEnd PollUntil(std::optional<Clock::time_point> deadline, const MessageHandler& handle);

    /// Takes the polls not answered so far as lost (the reader was not listening: unpowered or
    /// silent), so that the next answer answers a poll written from now on.
    void ForgetUnanswered() { answersReceived = pollsWritten; }

    /// Whether the message Receive returned last is a configuration answer to a poll written after
    /// the open and after the last write.
    bool LastAnswerIsCurrent() const { return lastAnswerCurrent; }

    const PortTarget& Target() const { return target; }

private:
    // Bytes read but not yet parsed: one read may bring the end of one frame and another.
    bool ParsePending(std::optional<ReaderMessage>& message);
    // Counts a received message against the polls written.
    void Count(const ReaderMessage& message);
    // Reads and drops what has arrived by now, counting its answers.
    void DiscardReceived();

    SynchronousPort port;
    FrameParser parser;
    std::array<std::uint8_t, 256> pending{};
    std::size_t pendingStart = 0;
    std::size_t pendingEnd = 0;
    PortTarget target;
    std::uint64_t pollsWritten = 0;
    std::uint64_t answersReceived = 0;
    std::uint64_t firstCurrentPoll = 1;  // the number of the first poll after the last write
    bool lastAnswerCurrent = false;
};

/// The message of a WaitEnd other than Done, for standard error; names the port.
std::string DescribeWaitEnd(WaitEnd end, const PortTarget& target,
                            std::chrono::milliseconds timeout);

/// The exit status of a WaitEnd other than Done: 1, or 130 for an interrupt.
int ExitStatusOf(WaitEnd end);

}  // namespace orvane::cli
