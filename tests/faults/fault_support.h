#pragma once
// Helpers of the fault suite: a pseudo-terminal of the test's own registered as a port alias, the
// byte storms and what a fresh parser finds in them, and the process's descriptors and threads.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/dialog_controls.h"
#include "link/parameter_ranges.h"
#include "protocol/configuration.h"
#include "protocol/frame_parser.h"
#include "serial/unique_fd.h"
#include "support/process_threads.h"
#include "support/pseudo_terminal.h"
#include "support/recording_controls.h"
#include "support/wire_bytes.h"

namespace orvane::testing {

/// What the dialog shows for each message a fresh parser finds in `bytes`.
inline std::vector<Shown> ShownOffline(const Bytes& bytes) {
    FrameParser parser;
    std::vector<Shown> found;
    for (const std::uint8_t byte : bytes) {
        const std::optional<ReaderMessage> message = parser.Feed(byte);
        if (!message) continue;
        const auto* current = std::get_if<CurrentConfigurationMessage>(&*message);
        if (current == nullptr) {
            found.push_back({L"", L"Connected to Reader"});
            continue;
        }
        const CurrentConfiguration configuration = ReadCurrentConfiguration(*current);
        found.push_back({FormatFirmwareCrc(configuration.firmwareCrc), configuration.LogText()});
    }
    return found;
}

/// What the dialog shows for every good frame that lies whole anywhere in `bytes`, whatever comes
/// before it, in the order the frames end. A parser that misses bytes (an overwritten ring) can
/// find any of these, also one that a parser reading every byte loses to a false start before it.
inline std::vector<Shown> ShownAnywhere(const Bytes& bytes) {
    std::vector<std::pair<std::size_t, Shown>> found;  // by end position
    for (std::size_t start = 0; start + kHeaderSize <= bytes.size(); ++start) {
        const std::size_t length =
            static_cast<std::size_t>(bytes[start + 2] << 8 | bytes[start + 3]);
        const std::size_t end = start + kHeaderSize + length;
        const std::uint8_t typeLow = bytes[start + 1];
        if (bytes[start] != kFrameStartByte || typeLow < 0x01 || typeLow > 0x03 ||
            length > kMaxPayloadLength || end > bytes.size()) {
            continue;
        }
        const Bytes frame(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                          bytes.begin() + static_cast<std::ptrdiff_t>(end));
        const std::vector<Shown> shown = ShownOffline(frame);
        if (shown.size() == 1) found.emplace_back(end, shown.front());
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Shown> ordered;
    for (auto& [end, shown] : found) ordered.push_back(std::move(shown));
    return ordered;
}

/// Where `part` stops being `whole` with some elements left out, in the same order: the index of
/// the first element of `part` not found after the ones before it; `part.size()` when it is.
inline std::size_t SubsequenceBreak(const std::vector<Shown>& part,
                                    const std::vector<Shown>& whole) {
    std::size_t at = 0;
    for (std::size_t index = 0; index < part.size(); ++index) {
        while (at < whole.size() && !(whole[at] == part[index])) ++at;
        if (at == whole.size()) return index;
        ++at;
    }
    return part.size();
}

/// A configuration answer that names itself: its CRC box shows the low 16 bits of `serial`, its
/// Log box "frame <serial>".
inline Bytes NumberedAnswer(std::uint32_t serial) {
    CurrentConfiguration configuration{};
    configuration.firmwareVersionMajor = 1;
    configuration.firmwareVersionMinor = 5;
    configuration.firmwareCrc = static_cast<std::uint16_t>(serial);
    configuration.parameters[Parameter::RadioPower] = 18;
    configuration.parameters[Parameter::QueryPeriod] = 1500;
    configuration.parameters[Parameter::PulseWidth] = 40;
    configuration.parameters[Parameter::PulsePeriod] = 2000;
    configuration.parameters[Parameter::BufferPeriod] = 5;
    // Antipassback as a write leaves it, so that a write asks no question.
    configuration.antipassbackEnabled = kAntipassbackEnabledSent;
    configuration.parameters[Parameter::AntipassbackPeriod] = kAntipassbackPeriodSent;
    const std::string log = "frame " + std::to_string(serial);
    std::memcpy(configuration.logText, log.data(),
                std::min(log.size(), sizeof configuration.logText));
    return FrameOf(BuildCurrentConfiguration(configuration));
}

/// `size` bytes of noise (every value, 0x10 included) with good frames mixed in at random places,
/// most of them numbered configuration answers, some polls and parameter writes.
inline Bytes MakeStorm(std::uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> noiseRun(0, 1500);
    std::uniform_int_distribution<int> kind(0, 9);
    Bytes storm;
    storm.reserve(size + 64);
    std::uint32_t serial = 0;
    while (storm.size() < size) {
        for (int i = noiseRun(random); i > 0; --i)
            storm.push_back(static_cast<std::uint8_t>(anyByte(random)));
        const int pick = kind(random);
        Bytes frame = pick == 0   ? FrameOf(GetConfigurationMessage{})
                      : pick == 1 ? FrameOf(BuildSetConfiguration(kDefaultParameters))
                                  : NumberedAnswer(++serial);
        storm.insert(storm.end(), frame.begin(), frame.end());
    }
    return storm;
}

/// The seed of a random test: ORVANE_FAULT_SEED when set, else a fresh one. Printed, so that a
/// failure can be repeated.
inline std::uint32_t TestSeed() {
    std::uint32_t seed = 0;
    if (const char* given = std::getenv("ORVANE_FAULT_SEED"); given != nullptr && *given != '\0') {
        seed = static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0));
    } else {
        seed = std::random_device{}();
    }
    std::cout << "seed " << seed << " (repeat with ORVANE_FAULT_SEED=" << seed << ")" << std::endl;
    return seed;
}

/// A pseudo-terminal of the test's own, registered as the port alias `name` in `aliasFolder` with
/// its lock held, as the simulated reader registers itself. The test writes the reader's bytes
/// into the controlling side and reads what the port wrote from it.
class AliasedTerminal {
public:
    AliasedTerminal(const std::string& aliasFolder, const std::string& name)
        : alias(aliasFolder + "/" + name), lockPath(alias + ".lock") {
        if (line.device.empty()) {
            throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
        }
        const std::string& device = line.device;
        // Opened before the port takes the terminal for itself: only used to ask how many bytes
        // wait on the terminal side, never read.
        probe.Reset(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        std::filesystem::create_directories(aliasFolder);
        lock.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!probe || !lock || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
            throw std::runtime_error(std::string("cannot register the alias: ") +
                                     std::strerror(errno));
        }
        std::filesystem::create_symlink(device, alias);
    }
    ~AliasedTerminal() { Vanish(); }
    AliasedTerminal(const AliasedTerminal&) = delete;
    AliasedTerminal& operator=(const AliasedTerminal&) = delete;

    const std::string& Device() const { return line.device; }

    /// Writes every byte into the terminal, waiting for room as needed; false when the line broke.
    bool Write(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t put = ::write(line.master.Get(), bytes, count);
            if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd entry{line.master.Get(), POLLOUT, 0};
                ::poll(&entry, 1, 100);
                continue;
            }
            if (put <= 0) return false;
            bytes += put;
            count -= static_cast<std::size_t>(put);
        }
        return true;
    }
    bool Write(const Bytes& bytes) { return Write(bytes.data(), bytes.size()); }

    /// Bytes written into the terminal that the port has not read yet.
    std::uint32_t Pending() const {
        int waiting = 0;
        return ::ioctl(probe.Get(), FIONREAD, &waiting) == 0 && waiting > 0
                   ? static_cast<std::uint32_t>(waiting)
                   : 0;
    }

    /// Everything the port has written so far.
    Bytes ReadWritten() { return line.ReadAvailable(); }

    /// Gone for good, as an adapter pulled out: the line hangs up and the alias goes.
    void Vanish() {
        std::error_code ignored;
        std::filesystem::remove(alias, ignored);
        std::filesystem::remove(lockPath, ignored);
        probe.Reset();
        line.Hangup();
        lock.Reset();
    }

private:
    std::string alias;
    std::string lockPath;
    PseudoTerminalPair line;
    UniqueFd probe;
    UniqueFd lock;
};

/// Wakes the port's receive thread from its 50 ms idle pause, so that a test which feeds the port
/// a little at a time does not wait out a pause for every piece. A signal with an empty handler
/// ends the thread's poll early (EINTR); nothing else of the thread changes. Threads that exist
/// when the object is made are left alone.
class ReceiveThreadNudger {
public:
    ReceiveThreadNudger() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignal, &action, &previous);
    }
    ~ReceiveThreadNudger() { ::sigaction(kSignal, &previous, nullptr); }
    ReceiveThreadNudger(const ReceiveThreadNudger&) = delete;
    ReceiveThreadNudger& operator=(const ReceiveThreadNudger&) = delete;

    void Nudge() const {
        for (const pid_t thread : threads.Ids()) {
            ::syscall(SYS_tgkill, ::getpid(), thread, kSignal);
        }
    }
    /// The threads it nudges: the ones made after it.
    std::vector<pid_t> Threads() const { return threads.Ids(); }
    /// The threads it nudges all sleep now: the port's receive thread is in its pause, done with
    /// what it last read.
    bool Asleep() const { return threads.AllAsleep(); }

private:
    static constexpr int kSignal = SIGURG;

    struct sigaction previous {};
    NewThreads threads;
};

/// Open descriptors and threads of this process.
struct ProcessResources {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
    bool operator==(const ProcessResources&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ProcessResources& resources) {
    return out << resources.descriptors << " descriptors, " << resources.threads << " threads";
}

inline ProcessResources CountProcessResources() {
    const auto count = [](const char* folder) {
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++entries;
        return entries;
    };
    ProcessResources resources;
    resources.descriptors = count("/proc/self/fd") - 1;  // the listing's own descriptor
    resources.threads = count("/proc/self/task");
    return resources;
}

}  // namespace orvane::testing
