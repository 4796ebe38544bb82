/*
 * Runs the simulated reader as a single poll loop over a pseudo-terminal, a signalfd and the
 * fault-mode timers. Start opens the record and the alias, Plug creates the terminal and publishes
 * it, and Run then wakes whenever a signal, a timer, input or a queued chunk is due. Each poll is
 * answered by Answer: it builds a byte stream, Schedule cuts it into timed chunks in `outgoing`,
 * and SendDue writes them once they fall due. Signals and timers toggle silence and unplug or
 * replug the line, and each change is acknowledged on standard output.
 */
#include "tools/reader_sim/simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "protocol/configuration.h"
#include "serial/port_enumeration.h"

namespace orvane::sim {
namespace {

constexpr std::chrono::nanoseconds kByteTime{86'806};  // 10 bits at 115200 baud
constexpr std::size_t kReadSize = 4096;
constexpr int kHandledSignals[] = {SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP};

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kHandledSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Converts fractional seconds into the steady clock's own tick type, so 1.5 becomes 1.5 s of clock
// ticks.
std::chrono::steady_clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

Simulator::Simulator(SimOptions options_) : options(std::move(options_)) {}

Simulator::~Simulator() {
    // Only a file that Start opened itself is closed, so stdout is never closed when the record
    // goes to standard output.
    if (ownRecord && record != nullptr) {
        std::fclose(record);
    }
}

void Simulator::Tell(const char* format, ...) const {
    if (!options.verbose) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "orvane-reader-sim: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
}

bool Simulator::Start() {
    // The signals are blocked before the signalfd is made, so they queue on that descriptor
    // instead of running their default actions. With SIGPIPE ignored, a write to a closed pipe
    // fails with an error instead of ending the process.
    const sigset_t handled = HandledSignals();
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    signals.Reset(::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals) {
        std::fprintf(stderr, "orvane-reader-sim: cannot receive signals: %s\n",
                     std::strerror(errno));
        return false;
    }
    if (options.recordPath == "-") {
        record = stdout;
    } else if (!options.recordPath.empty()) {
        record = std::fopen(options.recordPath.c_str(), "w");
        ownRecord = record != nullptr;
        if (record == nullptr) {
            std::fprintf(stderr, "orvane-reader-sim: cannot write %s: %s\n",
                         options.recordPath.c_str(), std::strerror(errno));
            return false;
        }
    }
    std::string error;
    const std::string folder =
        options.aliasFolder.empty() ? DefaultAliasFolder() : options.aliasFolder;
    // The alias is taken once here; each Plug publishes its new terminal's device into this same
    // registration.
    alias = AliasRegistration::Acquire(folder, options.alias, error);
    if (!alias) {
        std::fprintf(stderr, "orvane-reader-sim: %s\n", error.c_str());
        return false;
    }
    // The silence and unplug times count from this moment; the silent-for and replug delays count
    // from when their own fault actually begins.
    start = Clock::now();
    if (options.silentAfter) {
        silenceAt = start + Seconds(*options.silentAfter);
    }
    if (options.unplugAfter) {
        unplugAt = start + Seconds(*options.unplugAfter);
    }
    return Plug();
}

bool Simulator::Plug() {
    std::string error;
    terminal = PseudoTerminal::Create(error);
    if (!terminal || !alias->Publish(terminal->Device(), error)) {
        std::fprintf(stderr, "orvane-reader-sim: %s\n", error.c_str());
        terminal.reset();
        return false;
    }
    watcher = FrameWatcher();  // a reader plugged in again starts from scratch
    // The stale answers go into the line before the device and alias lines are printed, so a
    // controller that reads those lines finds the bytes already waiting.
    QueueStaleAnswers();
    std::printf("device: %s\nalias: %s\n", terminal->Device().c_str(), alias->Path().c_str());
    std::fflush(stdout);
    Tell("plugged in on %s", terminal->Device().c_str());
    return true;
}

void Simulator::Acknowledge(const char* event) const {
    std::printf("%s\n", event);
    std::fflush(stdout);
}

void Simulator::SetSilent(bool beSilent) {
    silent = beSilent;
    Tell("%s", silent ? "silent" : "answering again");
    Acknowledge(silent ? kSilentLine : kAnsweringLine);
}

void Simulator::Replug() {
    // Does nothing while a terminal exists, and prints the replug line only when Plug succeeds.
    if (!terminal && Plug()) {
        Acknowledge(kReplugLine);
    }
}

void Simulator::Unplug() {
    if (!terminal) {
        return;
    }
    // The terminal goes first, so that an alias seen gone means the line is gone too.
    Tell("unplugged from %s", terminal->Device().c_str());
    terminal.reset();
    alias->Withdraw();
    // Chunks still waiting are dropped, so an answer cut off by the unplug never prints its
    // "answered" line.
    outgoing.clear();
    waitingToWrite = false;
    Acknowledge(kUnplugLine);
}

void Simulator::OnSignal(int signal) {
    switch (signal) {
        case SIGUSR1:
            SetSilent(!silent);
            break;
        case SIGUSR2:
            if (terminal) {
                Unplug();
            } else {
                Replug();
            }
            break;
        default:
            // SIGINT, SIGTERM and SIGHUP all end the loop after the current pass.
            running = false;
            break;
    }
}

void Simulator::OnInput() {
    std::uint8_t buffer[kReadSize];
    const ssize_t got = ::read(terminal->Master(), buffer, sizeof buffer);
    if (got <= 0) {
        return;
    }
    // One read can hold several frames or only part of one; the watcher keeps the partial state
    // between reads.
    for (ssize_t i = 0; i < got; ++i) {
        if (const std::optional<WatchedFrame> frame = watcher.Feed(buffer[i])) {
            OnFrame(*frame);
        }
    }
}

void Simulator::OnFrame(const WatchedFrame& frame) {
    // Every frame is recorded, including one without a parsed message and polls that are left
    // unanswered while silent.
    if (record != nullptr) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        const std::string line = RecordLine(frame, static_cast<std::uint64_t>(elapsed.count()));
        std::fprintf(record, "%s\n", line.c_str());
        std::fflush(record);
    }
    if (!frame.message) {
        return;
    }
    switch (frame.message->index()) {
        case 0:
            if (!silent) {
                Answer();
            }
            break;
        case 1: {
            if (options.ignoreWrites) {
                Tell("parameters ignored");
                break;
            }
            const WrittenConfiguration written =
                ReadSetConfiguration(std::get<SetConfigurationMessage>(*frame.message));
            // Only the parameters and the anti-passback flag come from the write; every other
            // field of the state keeps its value.
            options.state.parameters = written.parameters;
            options.state.antipassbackEnabled = written.antipassbackEnabled;
            Tell("parameters written");
            break;
        }
        default:
            break;
    }
}

// Written to the line before the port is announced, so that they wait there for the first open.
void Simulator::QueueStaleAnswers() {
    std::vector<std::uint8_t> stream;
    for (std::uint32_t i = 0; i < options.staleAnswers; ++i) {
        const std::vector<std::uint8_t> frame = AnswerFrame(options.oldState);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // All stale answers go out in one write; when the line takes fewer bytes, the failure is
    // reported and what did not fit is lost.
    if (!stream.empty() && ::write(terminal->Master(), stream.data(), stream.size()) !=
                               static_cast<ssize_t>(stream.size())) {
        std::fprintf(stderr, "orvane-reader-sim: the stale answers did not fit the line\n");
    }
}

// An answer's frame, cut to --short-answer payload bytes when that is given.
std::vector<std::uint8_t> Simulator::AnswerFrame(const CurrentConfiguration& state) const {
    CurrentConfigurationMessage answer = BuildCurrentConfiguration(state);
    if (options.shortAnswer) {
        // The CRC is recomputed after the length changes, so the short frame carries a checksum
        // that matches its new header.
        answer.header.SetPayloadLength(*options.shortAnswer);
        UpdateCrc(answer);
    }
    const auto frame = FrameBytes(answer);
    return {frame.begin(), frame.end()};
}

void Simulator::Answer() {
    std::vector<std::uint8_t> stream;
    std::uniform_int_distribution<int> anyByte(0, 254);
    for (std::uint32_t i = 0; i < options.garbage; ++i) {
        const int value = anyByte(noise);
        // This maps 0..254 onto 0..255 without 0x10: 0x0F stays 0x0F, 0x10 becomes 0x11 and 254
        // becomes 255.
        stream.push_back(static_cast<std::uint8_t>(value >= 0x10 ? value + 1 : value));
    }
    stream.insert(stream.end(), options.burst, 0xFF);
    if (options.strayStart) {
        stream.push_back(0x10);
    }
    std::vector<std::uint8_t> frame = AnswerFrame(options.state);
    // The counter goes up before the CRC test, so the first answer is 1. With badCrcEvery 3,
    // answers 3, 6 and 9 carry the flipped byte.
    ++answers;
    if (options.badCrcEvery != 0 && answers % options.badCrcEvery == 0) {
        frame[7] ^= 0xFF;  // the CRC's low byte
    }
    stream.insert(stream.end(), frame.begin(), frame.end());
    // The extra answers follow only the first answer, in the same stream, so "answered: 1" is
    // printed only after they have gone out too.
    if (answers == 1) {
        for (std::uint32_t i = 0; i < options.extraAnswers; ++i) {
            const std::vector<std::uint8_t> extra = AnswerFrame(options.oldState);
            stream.insert(stream.end(), extra.begin(), extra.end());
        }
    }
    Schedule(stream);
    // Only the stream's last chunk is tagged, so SendDue reports the answer once its final byte is
    // written.
    outgoing.back().answer = answers;
}

// Lays the stream out in time: pieces of `split` bytes `splitDelayMs` apart, and each byte
// 86.8 us after the one before at the line rate. An answer starts after the one before it ends.
void Simulator::Schedule(const std::vector<std::uint8_t>& stream) {
    Clock::time_point at = Clock::now();
    if (!outgoing.empty()) {
        // A new stream starts no earlier than the last chunk already queued, so two answers never
        // interleave.
        at = std::max(at, outgoing.back().due);
    }
    // For example, 20 bytes with split 8 and a 5 ms delay give pieces of 8, 8 and 4 bytes at t,
    // t+5 ms and t+10 ms. With the line rate on, each piece begins 5 ms after the slot that
    // follows the last byte of the piece before.
    const std::size_t piece = options.split == 0 ? stream.size() : options.split;
    for (std::size_t offset = 0; offset < stream.size(); offset += piece) {
        if (offset != 0) {
            at += std::chrono::milliseconds(options.splitDelayMs);
        }
        const auto first = stream.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto last =
            stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), offset + piece));
        if (!options.lineRate) {
            outgoing.push_back({at, std::vector<std::uint8_t>(first, last), 0});
            continue;
        }
        for (auto byte = first; byte != last; ++byte) {
            outgoing.push_back({at, {*byte}, 0});
            at += kByteTime;
        }
    }
}

void Simulator::SendDue() {
    waitingToWrite = false;
    const Clock::time_point now = Clock::now();
    while (terminal && !outgoing.empty() && outgoing.front().due <= now) {
        std::vector<std::uint8_t>& bytes = outgoing.front().bytes;
        const ssize_t put = ::write(terminal->Master(), bytes.data(), bytes.size());
        // When the line would block, the loop stops and Run polls for POLLOUT before trying again.
        if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            waitingToWrite = true;
            return;
        }
        if (put < 0) {
            outgoing.clear();  // the line is broken: what was on its way is lost
            return;
        }
        // After a partial write only the unwritten rest stays at the front, and the loop waits for
        // POLLOUT to send it.
        bytes.erase(bytes.begin(), bytes.begin() + put);
        if (!bytes.empty()) {
            waitingToWrite = true;
            return;
        }
        if (outgoing.front().answer != 0) {
            std::printf("%s%u\n", kAnsweredPrefix, outgoing.front().answer);
            std::fflush(stdout);
        }
        outgoing.pop_front();
    }
}

void Simulator::RunTimers() {
    const Clock::time_point now = Clock::now();
    // Each timer fires once and is then cleared. For example, --silent-after 2 --silent-for 3 goes
    // silent at about 2 s and answers again at about 5 s.
    if (silenceAt && *silenceAt <= now) {
        silenceAt.reset();
        SetSilent(true);
        if (options.silentFor) {
            speakAt = now + Seconds(*options.silentFor);
        }
    }
    if (speakAt && *speakAt <= now) {
        speakAt.reset();
        SetSilent(false);
    }
    if (unplugAt && *unplugAt <= now) {
        unplugAt.reset();
        Unplug();
        if (options.replugAfter) {
            replugAt = now + Seconds(*options.replugAfter);
        }
    }
    if (replugAt && *replugAt <= now) {
        replugAt.reset();
        Replug();
    }
}

// Until the next byte or timer is due; -1 waits for input or a signal alone.
int Simulator::WaitMicroseconds() const {
    std::optional<Clock::time_point> next;
    const auto consider = [&next](const std::optional<Clock::time_point>& at) {
        if (at && (!next || *at < *next)) {
            next = at;
        }
    };
    // While a write waits for POLLOUT, the front chunk's due time is left out, because the poll
    // wakes on its own when the line can take bytes.
    if (!outgoing.empty() && !waitingToWrite) {
        consider(outgoing.front().due);
    }
    consider(silenceAt);
    consider(speakAt);
    consider(unplugAt);
    consider(replugAt);
    if (!next) {
        return -1;
    }
    // Rounding up keeps the loop from waking just before the due time and spinning; the cap of
    // 10^9 µs keeps the value within an int.
    const auto left = std::chrono::ceil<std::chrono::microseconds>(*next - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1'000'000'000));
}

int Simulator::Run() {
    if (!Start()) {
        return 1;
    }
    while (running) {
        // With no terminal, the second entry has fd -1, which ppoll ignores, so only signals and
        // timers wake the loop.
        pollfd entries[2] = {{signals.Get(), POLLIN, 0}, {-1, 0, 0}};
        if (terminal) {
            entries[1] = {terminal->Master(),
                          static_cast<short>(POLLIN | (waitingToWrite ? POLLOUT : 0)), 0};
        }
        const int waitMicroseconds = WaitMicroseconds();
        // Splits the wait into seconds and nanoseconds: 1'500'000 µs becomes 1 s and 500'000'000
        // ns.
        timespec timeout{waitMicroseconds / 1'000'000, (waitMicroseconds % 1'000'000) * 1000L};
        const int ready = ::ppoll(entries, 2, waitMicroseconds < 0 ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "orvane-reader-sim: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        if ((entries[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            // The signalfd is non-blocking, so this drains every queued signal and stops when the
            // read fails.
            while (::read(signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                OnSignal(static_cast<int>(info.ssi_signo));
            }
        }
        // Timers first: a fault due now (`--silent-after 0`) applies to input that is waiting.
        RunTimers();
        if (terminal && (entries[1].revents & POLLIN) != 0) {
            OnInput();
        }
        // SendDue runs on every pass, so chunks that fell due while the loop waited go out even
        // when nothing woke it for them.
        SendDue();
    }
    Tell("ending");
    return 0;
}

}  // namespace orvane::sim
