// SynchronousPort against real pseudo-terminals: the simulated reader's, and the test's own.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "serial/serial_port.h"
#include "serial/synchronous_port.h"
#include "serial_test_helpers.h"
#include "support/pseudo_terminal.h"
#include "support/reader_sim_process.h"
#include "support/trace_capture.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::kAnswerFrameSize;
using testing::kPollFrame;
using testing::PseudoTerminalPair;
using testing::ReaderSimProcess;
using testing::ScopedDataHome;
using testing::TerminalExclusive;
using testing::TraceCapture;
using testing::WaitUntil;
using ReadEnd = SynchronousPort::ReadEnd;
using Clock = SynchronousPort::Clock;

// Reads until `count` bytes came or a read ends otherwise; the bytes and how the last read ended.
std::pair<std::vector<std::uint8_t>, ReadEnd> ReadBytes(SynchronousPort& port, std::size_t count,
                                                        Clock::time_point deadline) {
    // Each read shares the one deadline, so the whole call ends by it; a 64-byte buffer may take
    // more than `count` when more is waiting.
    std::vector<std::uint8_t> bytes;
    ReadEnd end = ReadEnd::Received;
    while (bytes.size() < count) {
        std::uint8_t buffer[64] = {};
        const SynchronousPort::ReadResult read = port.Read(buffer, sizeof buffer, deadline);
        bytes.insert(bytes.end(), buffer, buffer + read.count);
        end = read.end;
        // Received and Interrupted go on reading; any other end, such as TimedOut or Gone, stops
        // with what came so far.
        if (end != ReadEnd::Received && end != ReadEnd::Interrupted) {
            break;
        }
    }
    return {bytes, end};
}

class SynchronousPortWithReader : public ::testing::Test {
protected:
    bool Poll() {
        return port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size()));
    }

    // Declared before `reader`, so XDG_DATA_HOME is already set when the simulator starts, since
    // members are built in declaration order.
    ScopedDataHome home;
    // The simulator gets radio power 12, which the first test finds in the answer frame.
    ReaderSimProcess reader{{"--radio-power", "12"}};
    SynchronousPort port;
    std::uint32_t lastError = 99;
};

TEST_F(SynchronousPortWithReader, OpensByNumberLikeSerialPortAndReadsTheAnswer) {
    // Opened by a port name, as SerialPort is; DevicePath shows the name led to the reader's own
    // device.
    ASSERT_TRUE(port.Open(L"USB Serial Port (COM7)", lastError));
    EXPECT_EQ(lastError, 0u);
    EXPECT_EQ(port.DevicePath(), reader.Device());
    // The open put the terminal in exclusive mode, checked through a fresh open; Close must clear
    // it again.
    EXPECT_TRUE(TerminalExclusive(reader.Device()));

    ASSERT_TRUE(Poll());
    const auto [answer, end] = ReadBytes(port, kAnswerFrameSize, Clock::now() + 10s);
    ASSERT_EQ(answer.size(), kAnswerFrameSize) << "last read ended as " << static_cast<int>(end);
    EXPECT_EQ(answer[0], 0x10);
    EXPECT_EQ(answer[1], 0x03);
    EXPECT_EQ(answer[8 + 7], 12) << "the radio power the reader was given";

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(TerminalExclusive(reader.Device()));
    // Write fails once the port is closed, instead of sending to a closed descriptor.
    EXPECT_FALSE(Poll()) << "no write once closed";
}

TEST_F(SynchronousPortWithReader, ExcludesAndIsExcludedBySerialPort) {
    {
        SerialPort holder;
        std::uint32_t holderError = 0;
        ASSERT_TRUE(holder.Open(L"COM7", holderError));
        EXPECT_FALSE(port.Open(L"COM7", lastError));
        EXPECT_EQ(lastError, static_cast<std::uint32_t>(EBUSY));
        // AttemptedPath names the device even though the open failed.
        EXPECT_EQ(port.AttemptedPath(), reader.Device());
    }
    ASSERT_TRUE(port.Open(L"COM7", lastError)) << "free again once the holder closed";
    SerialPort other;
    std::uint32_t otherError = 0;
    // The other way round: a SerialPort is refused with EBUSY while SynchronousPort holds the
    // line.
    EXPECT_FALSE(other.Open(L"COM7", otherError));
    EXPECT_EQ(otherError, static_cast<std::uint32_t>(EBUSY));
}

TEST_F(SynchronousPortWithReader, UnplugEndsAWaitingReadAsGone) {
    // OpenDevice takes the device path directly, with no name to resolve.
    ASSERT_TRUE(port.OpenDevice(reader.Device(), lastError));
    // The signal is sent from another thread while ReadBytes waits; the 30 s deadline bounds the
    // test if the read never ends as Gone.
    std::thread unplug([&] { reader.Signal(SIGUSR2); });
    const auto [bytes, end] = ReadBytes(port, 1, Clock::now() + 30s);
    unplug.join();
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(end, ReadEnd::Gone);
    std::uint8_t buffer[8] = {};
    // A read whose deadline has already passed still reports Gone rather than TimedOut, so the
    // state sticks.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, Clock::now()).end, ReadEnd::Gone)
        << "and stays gone";
}

TEST(SynchronousPort, ReadTakesWhatArrivesAndTimesOutOnlyAtItsDeadline) {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    SynchronousPort port;
    std::uint32_t lastError = 0;
    ASSERT_TRUE(port.OpenDevice(terminal.device, lastError));

    std::uint8_t buffer[8] = {};
    // No bytes are ever sent yet, so the read can only end by its deadline, 30 ms later.
    const Clock::time_point deadline = Clock::now() + 30ms;
    const SynchronousPort::ReadResult silent = port.Read(buffer, sizeof buffer, deadline);
    EXPECT_EQ(silent.end, ReadEnd::TimedOut);
    EXPECT_EQ(silent.count, 0u);
    EXPECT_GE(Clock::now(), deadline) << "a time-out never comes early";

    // More than the buffer holds: the rest waits for the next read.
    const std::vector<std::uint8_t> sent = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(::write(terminal.master.Get(), sent.data(), sent.size()),
              static_cast<ssize_t>(sent.size()));
    // Twelve bytes into an 8-byte buffer: the first read takes 8 and the next takes 4, and
    // ReadBytes joins them.
    const auto [bytes, end] = ReadBytes(port, sent.size(), Clock::now() + 10s);
    EXPECT_EQ(bytes, sent);
    EXPECT_EQ(end, ReadEnd::Received);
    // A deadline of now asks only for what is already waiting; TimedOut shows nothing beyond the
    // twelve was kept.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, Clock::now()).end, ReadEnd::TimedOut)
        << "nothing left over";
}

TEST(SynchronousPort, OpenDiscardsWhatArrivedBeforeIt) {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    // The line held open raw elsewhere, so that bytes can wait in it before the port opens.
    const UniqueFd holder(::open(terminal.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(holder);
    termios raw{};
    ASSERT_EQ(::tcgetattr(holder.Get(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(holder.Get(), TCSANOW, &raw), 0);
    const std::vector<std::uint8_t> old = {0x10, 0x03, 0x00, 0x2B, 0x01, 0x01};
    ASSERT_EQ(::write(terminal.master.Get(), old.data(), old.size()),
              static_cast<ssize_t>(old.size()));
    // Waits until all six bytes are queued on the line, so the open below has something to
    // discard.
    ASSERT_TRUE(WaitUntil([&] {
        int waiting = 0;
        return ::ioctl(holder.Get(), FIONREAD, &waiting) == 0 && waiting == 6;
    }));

    SynchronousPort port;
    std::uint32_t lastError = 0;
    ASSERT_TRUE(port.OpenDevice(terminal.device, lastError));
    std::uint8_t buffer[8] = {};
    // None of the six queued bytes reaches a read within 50 ms.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, Clock::now() + 50ms).count, 0u);
    // What arrives after the open is read.
    ASSERT_EQ(::write(terminal.master.Get(), old.data(), 2), 2);
    const auto [bytes, end] = ReadBytes(port, 2, Clock::now() + 10s);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(old.begin(), old.begin() + 2));
}

TEST(SynchronousPort, FailedOpensReportTheStepAndItsErrorAsSerialPortDoes) {
    ScopedDataHome home;  // no aliases: no device owns COM42
    // mkstemp fills in the XXXXXX in place; a regular file opens but is not a terminal, which
    // gives ENOTTY.
    char regular[] = "/tmp/orvane-sync-not-a-terminal-XXXXXX";
    const UniqueFd file(::mkstemp(regular));
    ASSERT_TRUE(file);
    struct Case {
        std::wstring portName;  // opened through its number when not empty
        std::string device;
        int error;
        std::string attempted;
        std::wstring line;
    };
    // Widened byte by byte, which holds for this ASCII path.
    const std::wstring regularWide(regular, regular + std::strlen(regular));
    const Case cases[] = {
        {L"", "/dev/orvane-no-such-device", ENOENT, "/dev/orvane-no-such-device",
         L"CreateFile failed on: /dev/orvane-no-such-device, reason: No such file or directory.\n"},
        {L"", regular, ENOTTY, regular,
         L"CreateFile failed on: " + regularWide + L", reason: Inappropriate ioctl for device.\n"},
        {L"USB Serial Port (COM42)", "", ENOENT, "COM42",
         L"CreateFile failed on: COM42, reason: No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        SynchronousPort port;
        std::uint32_t lastError = 0;
        // An empty portName selects OpenDevice with the path; otherwise the name goes through
        // Open.
        const bool opened = c.portName.empty() ? port.OpenDevice(c.device, lastError)
                                               : port.Open(c.portName, lastError);
        EXPECT_FALSE(opened) << c.attempted;
        EXPECT_EQ(lastError, static_cast<std::uint32_t>(c.error)) << c.attempted;
        // AttemptedPath is the device path tried, or "COM42" itself when no device owns that
        // number.
        EXPECT_EQ(port.AttemptedPath(), c.attempted);
        EXPECT_FALSE(port.IsOpen());
        // The trace line matches SerialPort's wording, "CreateFile failed on", on this platform
        // too.
        EXPECT_TRUE(trace.Contains(c.line)) << c.attempted;
    }
    // An exclusive flock succeeds only if no failed open still holds a lock on the regular file.
    EXPECT_EQ(::flock(file.Get(), LOCK_EX | LOCK_NB), 0) << "the failed set-up let go of its lock";
    ::unlink(regular);
}

}  // namespace
}  // namespace orvane
