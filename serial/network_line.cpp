/*
 * Opens and runs a network serial line. Open connects a socket, then either negotiates Telnet
 * options and COM-PORT settings (RFC 2217) or drains the server's first output (raw TCP), and it
 * retries a server that reports its port in use. Every receive goes through ReceiveNow, which puts
 * data into `pending`, answers Telnet requests through SendAll, and collects COM-PORT answers
 * while `opening` is set. ReceiveUntil drives the waits of the open, and WaitAndRead serves the
 * reader afterwards from `pending`. SendAll holds the `sending` mutex, so replies sent from the
 * receive path and frames from Write never interleave.
 */
#include "serial/network_line.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "diagnostics/trace.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/network_failure.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
namespace failure = network_failure;
namespace sockets = network_socket;

// Total time SendAll spends on one buffer, waits for a writable socket included.
constexpr std::chrono::milliseconds kWriteTimeLimit{200};
// Bytes asked for per socket receive; also the size of the stack buffers in ReceiveNow and
// ClosedAtOpen.
constexpr std::size_t kReceiveChunk = 512;
// Before the open ends, `pending` is cut to this tail, and the tail is all that SaysInUse looks
// at.
constexpr std::size_t kKeptAtOpen = 256;
// Caps the reads ClosedAtOpen makes, so a server that keeps sending cannot hold the open there.
constexpr int kLastWordsReads = 8;
// With 1000 ms of retries and a 100 ms pause, kInUse leads to about ten attempts at most, and to
// fewer when the caller's deadline comes first.
constexpr std::chrono::milliseconds kInUseRetriedFor{1000};
constexpr std::chrono::milliseconds kInUseRetryPause{100};
constexpr std::uint8_t kServerAnswerOffset = 100;  // RFC 2217: a server's answer is command + 100
// Trace format shared by both failures in SendAll; %s gets either the system's text or the byte
// count.
constexpr const wchar_t* kWriteFailed = L"Unable to get overlapped write result, reason: %s.";

// Indexes in kComPortSettings of the two Telnet options; the commands follow them.
constexpr std::uint32_t kComPortOption = 0;
constexpr std::uint32_t kBinaryOption = 1;
// SetComPort runs from this index to the end of kComPortSettings, so the commands go out in the
// table's order.
constexpr std::uint32_t kFirstCommand = 2;
// The purge is the one command whose answer is not compared with what was sent.
constexpr std::uint8_t kPurgeCommand = 12;

// Milliseconds left to the deadline, rounded up and never below 0, so 0.4 ms left gives 1. With no
// deadline the result is -1, which WaitAndRead uses as a wait without limit.
int MillisecondsLeft(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A server that refuses a second client says so in a line of text ("Port already in use").
bool SaysInUse(const std::vector<std::uint8_t>& text) {
    // Lowers each byte so that "Port already IN USE" matches too.
    std::string lowered(text.size(), ' ');
    std::transform(text.begin(), text.end(), lowered.begin(),
                   [](std::uint8_t c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("in use") != std::string::npos;
}

// On and Refused both end the wait for an option; Negotiate checks which of the two it was after
// the wait.
bool IsSettled(telnet::OptionState state) {
    return state == telnet::OptionState::On || state == telnet::OptionState::Refused;
}

}  // namespace

NetworkLine::NetworkLine(NetworkAddress named, network_socket::Socket connected)
    : address(std::move(named)), socket(std::move(connected)) {}

// One attempt: the connect gets what remains of the deadline, and the negotiation or settle gets
// what remains after the connect. `line` is set only on success; on failure the partly opened line
// is dropped here.
std::uint32_t NetworkLine::OpenOnce(const NetworkAddress& address, Clock::time_point deadline,
                                    std::unique_ptr<NetworkLine>& line) {
    sockets::Socket connected;
    if (const std::uint32_t error =
            sockets::Connect(address.host, address.port, MillisecondsLeft(deadline), connected);
        error != 0) {
        return error;
    }
    std::unique_ptr<NetworkLine> opened(new NetworkLine(address, std::move(connected)));
    const std::uint32_t error = address.protocol == NetworkProtocol::Rfc2217
                                    ? opened->Negotiate(MillisecondsLeft(deadline))
                                    : opened->Settle();
    if (error != 0) {
        return error;
    }
    opened->pending.clear();  // nothing received before the open answers a poll of this opener
    // From here on KeepTailWhileOpening no longer cuts `pending`, which now holds data for the
    // reader.
    opened->opened = true;
    line = std::move(opened);
    return 0;
}

// A server lets go of its serial port a moment after its client has gone, and refuses the next
// client meanwhile: "in use" is tried again for a short while before it is believed.
std::uint32_t NetworkLine::Open(const NetworkAddress& address, int milliseconds,
                                std::unique_ptr<NetworkLine>& line) {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(milliseconds);
    // Retries end at the earlier of the caller's deadline and one second after the start; given
    // 300 ms, kInUse is retried only until 300 ms.
    const auto retriesEnd = std::min(deadline, start + kInUseRetriedFor);
    for (;;) {
        const std::uint32_t error = OpenOnce(address, deadline, line);
        // Any other result returns at once. kInUse also returns when the next pause would reach
        // retriesEnd, so the last answer is believed.
        if (error != failure::kInUse || Clock::now() + kInUseRetryPause >= retriesEnd) {
            return error;
        }
        // An interrupt during the pause ends the open as kInterrupted, with no further attempt.
        if (sockets::Pause(static_cast<int>(kInUseRetryPause.count())) ==
            sockets::Wait::Interrupted) {
            return failure::kInterrupted;
        }
    }
}

bool NetworkLine::SendAll(const std::vector<std::uint8_t>& bytes) {
    // Held for the whole buffer, so a Telnet reply from the receive thread and a frame from Write
    // each go out whole.
    const std::lock_guard<std::mutex> guard(sending);
    const auto deadline = Clock::now() + kWriteTimeLimit;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t put = 0;
        const std::uint32_t error =
            sockets::Send(socket, bytes.data() + sent, bytes.size() - sent, put);
        // Bytes from a partial send are counted even when the send also reports an error.
        sent += put;
        // A retry error (the socket cannot take more now) goes on to the wait; any other error
        // ends the send.
        if (error != 0 && !sockets::IsRetryError(error)) {
            Trace(true, kWriteFailed, GetErrorText(static_cast<int>(error)).c_str());
            return false;
        }
        const int left = MillisecondsLeft(deadline);
        // Stops when every byte is sent or the time is up; the check after the loop tells the two
        // apart.
        if (sent == bytes.size() || left <= 0) {
            break;
        }
        // Only a retry error waits for the socket to become writable; after a partial send without
        // error the rest is sent at once. The wait's own result is unused, because the next Send
        // shows it.
        if (error != 0) {
            std::uint32_t waitError = 0;
            sockets::WaitWritable(socket, left, waitError);
        }
    }
    // Example: 300 of 1000 bytes sent when the 200 ms run out traces "300 of 1000 bytes written in
    // 200 ms".
    if (sent < bytes.size()) {
        const std::wstring reason =
            FormatWide(L"%u of %u bytes written in %u ms", static_cast<std::uint32_t>(sent),
                       static_cast<std::uint32_t>(bytes.size()),
                       static_cast<std::uint32_t>(kWriteTimeLimit.count()));
        Trace(true, kWriteFailed, reason.c_str());
        return false;
    }
    return true;
}

bool NetworkLine::Write(const std::uint8_t* data, std::uint32_t length) {
    // Raw TCP sends the bytes as they are; RFC 2217 encodes them for Telnet first.
    if (address.protocol == NetworkProtocol::Raw) {
        return SendAll(std::vector<std::uint8_t>(data, data + length));
    }
    return SendAll(telnet::Encode(data, length));
}

// Before the open ends, data is only looked at for a refusal's text, and then dropped: however
// much a server sends meanwhile, only the last kKeptAtOpen bytes stay.
void NetworkLine::KeepTailWhileOpening() {
    // The cut happens only while not opened; afterwards `pending` keeps everything until the
    // reader takes it.
    if (!opened && pending.size() > kKeptAtOpen) {
        pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(kKeptAtOpen));
    }
}

NetworkLine::Take NetworkLine::ReceiveNow(std::uint32_t& error) {
    std::uint8_t chunk[kReceiveChunk];
    std::size_t got = 0;
    // A retry error means nothing is there yet: the result is Nothing and `error` goes back to 0.
    // Receiving 0 bytes without an error is the peer's close.
    error = sockets::Receive(socket, chunk, sizeof chunk, got);
    if (error != 0) {
        if (sockets::IsRetryError(error)) {
            error = 0;
            return Take::Nothing;
        }
        return Take::Failed;
    }
    if (got == 0) {
        return Take::Closed;
    }
    if (address.protocol == NetworkProtocol::Raw) {
        pending.insert(pending.end(), chunk, chunk + got);
        KeepTailWhileOpening();
        return Take::Data;
    }
    std::vector<std::uint8_t> replies;
    // The decoder puts data bytes into `pending` and gathers in `replies` whatever answers the
    // server's Telnet requests need.
    decoder.Feed(chunk, got, pending, replies);
    KeepTailWhileOpening();
    std::vector<telnet::Subnegotiated> ended = decoder.TakeSubnegotiations();
    // COM-PORT answers are kept only during Negotiate, and only the newest kKeptMost of them.
    if (opening) {
        answers.insert(answers.end(), std::make_move_iterator(ended.begin()),
                       std::make_move_iterator(ended.end()));
        if (answers.size() > telnet::Decoder::kKeptMost) {
            answers.erase(answers.begin(), answers.end() - telnet::Decoder::kKeptMost);
        }
    }  // after the open: line and modem state notifications, of no use here
    // A connection that cannot take our answer is as good as closed.
    if (!replies.empty() && !SendAll(replies)) {
        return Take::Closed;
    }
    return Take::Data;
}

// The server's last words may still wait unread behind the bytes that showed the close (a reply
// of ours that failed, or an end seen first): they are read now, without answering anything.
std::uint32_t NetworkLine::ClosedAtOpen() {
    // Reads without waiting and stops at an error, a close or the eighth read; the replies
    // gathered in `ignored` are never sent.
    for (int read = 0; read < kLastWordsReads; ++read) {
        std::uint8_t chunk[kReceiveChunk];
        std::size_t got = 0;
        if (sockets::Receive(socket, chunk, sizeof chunk, got) != 0 || got == 0) {
            break;
        }
        std::vector<std::uint8_t> ignored;
        if (address.protocol == NetworkProtocol::Raw) {
            pending.insert(pending.end(), chunk, chunk + got);
        } else {
            decoder.Feed(chunk, got, pending, ignored);
        }
        KeepTailWhileOpening();
    }
    // The kept tail decides: text with "in use" gives kInUse, which Open retries, and anything
    // else gives kClosedAtOpen.
    return SaysInUse(pending) ? failure::kInUse : failure::kClosedAtOpen;
}

std::uint32_t NetworkLine::ReceiveUntil(const std::function<bool()>& done,
                                        Clock::time_point deadline) {
    // `done` is checked before every wait, so a condition that already holds returns 0 without
    // reading.
    while (!done()) {
        std::uint32_t error = 0;
        switch (sockets::WaitReadable(socket, MillisecondsLeft(deadline), error)) {
            case sockets::Wait::Ready:
                break;
            case sockets::Wait::TimedOut:
                // The caller turns a time-out into its own code, or into success in Settle.
                return failure::kNoAnswer;
            case sockets::Wait::Interrupted:
                return failure::kInterrupted;
            case sockets::Wait::Failed:
                return error;
        }
        switch (ReceiveNow(error)) {
            case Take::Data:
            case Take::Nothing:
                break;
            case Take::Closed:
                return ClosedAtOpen();
            case Take::Failed:
                // An error that means the peer is gone is handled like a close, so the server's
                // refusal text is still looked for.
                return sockets::IsGoneError(error) ? ClosedAtOpen() : error;
        }
    }
    return 0;
}

std::uint32_t NetworkLine::Settle() {
    // Raw TCP has nothing to negotiate: it listens for kSettleMs, so a server that refuses at once
    // is caught during the open.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSettleMs);
    // A `done` that never holds keeps the loop running until the time-out, a close or an error.
    const std::uint32_t error = ReceiveUntil([] { return false; }, deadline);
    // Running out of time is the good outcome here; OpenOnce then drops whatever arrived.
    return error == failure::kNoAnswer ? 0 : error;
}

std::uint32_t NetworkLine::Negotiate(int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Answers from the decoder are collected from here until the last command is confirmed.
    opening = true;
    // A failed send during the open is taken as the server closing, so its last words are checked.
    if (!SendAll(decoder.OpeningRequests())) {
        return ClosedAtOpen();
    }
    const auto optionsSettled = [this] {
        return IsSettled(decoder.Local(telnet::kComPort)) &&
               IsSettled(decoder.Local(telnet::kBinary)) &&
               IsSettled(decoder.Remote(telnet::kBinary));
    };
    // Waits until COM-PORT on our side and BINARY in both directions are each On or Refused.
    if (const std::uint32_t error = ReceiveUntil(optionsSettled, deadline); error != 0) {
        if (error != failure::kNoAnswer) {
            return error;
        }
        const bool comPortSettled = IsSettled(decoder.Local(telnet::kComPort));
        // On a time-out, the first unsettled option is blamed: COM-PORT when it is not settled,
        // otherwise BINARY.
        return failure::kSettingNotConfirmed + (comPortSettled ? kBinaryOption : kComPortOption);
    }
    // Being settled is not enough: a refused COM-PORT, or BINARY refused in either direction,
    // fails the open with that option's code.
    if (decoder.Local(telnet::kComPort) != telnet::OptionState::On) {
        return failure::kSettingRefused + kComPortOption;
    }
    if (decoder.Local(telnet::kBinary) != telnet::OptionState::On ||
        decoder.Remote(telnet::kBinary) != telnet::OptionState::On) {
        return failure::kSettingRefused + kBinaryOption;
    }
    // Each command is confirmed before the next is sent, and the first failure ends the open with
    // that command's code.
    for (std::uint32_t index = kFirstCommand; index < failure::kComPortSettingCount; ++index) {
        if (const std::uint32_t error = SetComPort(index, deadline); error != 0) {
            return error;
        }
    }
    opening = false;
    return 0;
}

// Sends one COM-PORT command and waits for the server's answer to it. A setting must come back
// as sent; the purge's answer only has to come.
std::uint32_t NetworkLine::SetComPort(std::uint32_t index, Clock::time_point deadline) {
    const failure::ComPortSetting& setting = failure::kComPortSettings[index];
    // The payload is the command byte followed by its value bytes; SET-DATASIZE 8 gives {2, 8}.
    std::vector<std::uint8_t> payload{setting.command};
    for (std::size_t i = 0; i < setting.valueLength; ++i) {
        payload.push_back(setting.value[i]);
    }
    // Cleared before the send, so an earlier answer cannot be taken for this one.
    answers.clear();
    if (!SendAll(telnet::Subnegotiation(telnet::kComPort, payload))) {
        return ClosedAtOpen();
    }
    // Example: SET-PARITY, command 3, is answered with code 103.
    const std::uint8_t answerCode =
        static_cast<std::uint8_t>(setting.command + kServerAnswerOffset);
    std::optional<std::vector<std::uint8_t>> answer;
    // Looks for the first COM-PORT answer with this code. When none matches, all answers are
    // cleared, so each check looks only at what arrived since the last one.
    const auto answered = [&] {
        for (const telnet::Subnegotiated& received : answers) {
            if (received.option == telnet::kComPort && !received.payload.empty() &&
                received.payload.front() == answerCode) {
                answer = received.payload;
                return true;
            }
        }
        answers.clear();
        return false;
    };
    if (const std::uint32_t error = ReceiveUntil(answered, deadline); error != 0) {
        // A time-out names this setting as unconfirmed, such as kSettingNotConfirmed + 2 for the
        // baud rate.
        return error == failure::kNoAnswer ? failure::kSettingNotConfirmed + index : error;
    }
    const bool isPurge = setting.command == kPurgeCommand;
    // Compares the value bytes after the code; a different length also counts as a refusal.
    if (!isPurge &&
        !std::equal(payload.begin() + 1, payload.end(), answer->begin() + 1, answer->end())) {
        return failure::kSettingRefused + index;
    }
    return 0;
}

NetworkLine::ReadEnd NetworkLine::WaitAndRead(std::uint8_t* buffer, std::size_t capacity,
                                              int milliseconds, std::size_t& received,
                                              std::uint32_t& error) {
    // Both outputs are reset, so every return leaves them defined.
    received = 0;
    error = 0;
    std::optional<Clock::time_point> deadline;
    // Negative milliseconds leave no deadline, so MillisecondsLeft gives -1 and the wait has no
    // limit.
    if (milliseconds >= 0) {
        deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    }
    for (;;) {
        // Pending bytes are handed out before any wait. With capacity 0 they are never taken, and
        // the call waits instead.
        if (!pending.empty() && capacity > 0) {
            received = std::min(capacity, pending.size());
            std::copy_n(pending.begin(), received, buffer);
            // Example: 10 bytes pending and capacity 4 gives 4 now and leaves 6 for the next call,
            // which returns without waiting.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(received));
            return ReadEnd::Received;
        }
        switch (sockets::WaitReadable(socket, MillisecondsLeft(deadline), error)) {
            case sockets::Wait::Ready:
                break;
            case sockets::Wait::TimedOut:
                return ReadEnd::TimedOut;
            case sockets::Wait::Interrupted:
                // An interruption is no socket error, so `error` is cleared.
                error = 0;
                return ReadEnd::Interrupted;
            case sockets::Wait::Failed:
                return ReadEnd::Failed;
        }
        switch (ReceiveNow(error)) {
            case Take::Data:
            // Telnet-only input leaves `pending` empty, so the loop waits again until the same
            // deadline.
            case Take::Nothing:
                break;
            case Take::Closed:
                return ReadEnd::Gone;
            case Take::Failed:
                return sockets::IsGoneError(error) ? ReadEnd::Gone : ReadEnd::Failed;
        }
    }
}

}  // namespace orvane
