#pragma once
// One open port to the reader for the length of a command: frames out through
// SynchronousPort::Write, frames in through the frame parser as soon as their bytes arrive, and
// the dialog's poll rhythm. Everything runs on the command's thread.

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
};

class ReaderSession {
public:
    /// Opens the target; false with `error` (see OpenPort) when it cannot.
    bool Open(const PortTarget& target, std::string& error);

    /// Writes the message's whole frame; false when the write failed or was short.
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

    const PortTarget& Target() const { return target; }

private:
    // Bytes read but not yet parsed: one read may bring the end of one frame and another.
    bool ParsePending(std::optional<ReaderMessage>& message);

    SynchronousPort port;
    FrameParser parser;
    std::array<std::uint8_t, 256> pending{};
    std::size_t pendingStart = 0;
    std::size_t pendingEnd = 0;
    PortTarget target;
};

/// The message of a WaitEnd other than Done, for standard error; names the port.
std::string DescribeWaitEnd(WaitEnd end, const PortTarget& target,
                            std::chrono::milliseconds timeout);

/// The exit status of a WaitEnd other than Done: 1, or 130 for an interrupt.
int ExitStatusOf(WaitEnd end);

}  // namespace orvane::cli
