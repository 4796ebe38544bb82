#include "tools/cli/reader_session.h"

#include <algorithm>
#include <thread>

#include "tools/cli/interrupt.h"

namespace orvane::cli {
namespace {

// How often the ring is looked at while nothing arrives. The receive thread fills it at its own
// pace; this only has to be well below that.
constexpr std::chrono::milliseconds kRingCheckPeriod{2};

void SleepUntilNextCheck(std::optional<Clock::time_point> deadline) {
    auto wait = std::chrono::duration_cast<Clock::duration>(kRingCheckPeriod);
    if (deadline) {
        wait = std::min(wait, *deadline - Clock::now());
    }
    if (wait > Clock::duration::zero()) {
        std::this_thread::sleep_for(wait);
    }
}

std::optional<Clock::time_point> Earlier(std::optional<Clock::time_point> a, Clock::time_point b) {
    return a ? std::min(*a, b) : b;
}

}  // namespace

bool ReaderSession::Open(const PortTarget& chosen, std::string& error) {
    target = chosen;
    return OpenPort(port, target, error);
}

bool ReaderSession::Send(const ReaderMessage& message) {
    const auto bytes = FrameBytes(message);
    return port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::optional<ReaderMessage> ReaderSession::Receive(std::optional<Clock::time_point> deadline,
                                                    WaitEnd& end) {
    for (;;) {
        std::uint8_t byte = 0;
        while (port.Ring().Get(byte)) {
            if (auto message = parser.Feed(byte)) {
                end = WaitEnd::Done;
                return message;
            }
        }
        if (InterruptRequested()) {
            end = WaitEnd::Interrupted;
            return std::nullopt;
        }
        if (port.DeviceGone()) {
            end = WaitEnd::DeviceGone;
            return std::nullopt;
        }
        if (deadline && Clock::now() >= *deadline) {
            end = WaitEnd::TimedOut;
            return std::nullopt;
        }
        SleepUntilNextCheck(deadline);
    }
}

WaitEnd ReaderSession::PollUntil(std::optional<Clock::time_point> deadline,
                                 const MessageHandler& handle) {
    Clock::time_point nextPoll = Clock::now();
    for (;;) {
        if (Clock::now() >= nextPoll) {
            if (!Send(GetConfigurationMessage{})) {
                return WaitEnd::WriteFailed;
            }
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
            return "the device of " + target.display + " went away (unplugged?).";
        case WaitEnd::WriteFailed:
            return "writing to " + target.display + " failed.";
        case WaitEnd::Done:
            break;
    }
    return {};
}

int ExitStatusOf(WaitEnd end) { return end == WaitEnd::Interrupted ? 130 : 1; }

}  // namespace orvane::cli
