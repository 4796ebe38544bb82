// SerialPort against real pseudo-terminals: the simulated reader's, and the test's own.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

#include "foundation/code_pages.h"
#include "serial/open_failure.h"
#include "serial/serial_port.h"
#include "serial/synchronous_port.h"
#include "serial_port_contract.h"
#include "serial_test_helpers.h"
#include "support/process_threads.h"
#include "support/pseudo_terminal.h"
#include "support/reader_sim_process.h"
#include "support/ring_bytes.h"
#include "support/trace_capture.h"
#include "support/wait.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using testing::kPollFrame;
using testing::NewThreads;
using testing::PseudoTerminalPair;
using testing::ReaderSimProcess;
using testing::ScopedDataHome;
using testing::TakeBytes;
using testing::TerminalExclusive;
using testing::TraceCapture;
using testing::VoluntarySwitches;
using testing::WaitUntil;

// Trace lines are wide strings while device paths are narrow UTF-8, so expected trace text is
// built by decoding the path first.
std::wstring Wide(const std::string& text) { return DecodeUtf8(text); }

// Members are destroyed in reverse order, so the port is destroyed before the trace capture and
// the simulated reader it talks to.
class SerialPortWithReader : public ::testing::Test {
protected:
    bool Poll() {
        return port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size()));
    }
    // Opens by entry text rather than path: the port number taken from the text (7 here) picks the
    // reader's device, which the holder below also reaches as plain "COM7".
    bool OpenReader() { return port.Open(L"USB Serial Port (COM7)", lastError); }

    ScopedDataHome home;
    ReaderSimProcess reader{{"--record", "-", "--radio-power", "12"}};
    TraceCapture trace;
    SerialPort port;
    // Starts at a value no call sets, so a test can see that Open overwrote it, for example with 0
    // on success.
    std::uint32_t lastError = 99;
};

}  // namespace

// The contract both platforms keep (serial_port_contract.h), here over a pseudo-terminal.
class LinuxReader : public ::testing::Test {
protected:
    // These supply the members the contract suite calls; OpenedAs is the text that follows "Opened
    // <device>" in the trace.
    std::wstring PortName() const { return L"USB Serial Port (COM7)"; }
    std::string Device() const { return reader.Device(); }
    std::wstring OpenedAs() const { return L" as descriptor "; }
    std::vector<std::string> Frames() const { return reader.OutputLines(); }

    ScopedDataHome home;
    ReaderSimProcess reader{{"--record", "-"}};
};
// Runs each test registered in serial_port_contract.h once with LinuxReader, under the prefix
// Linux.
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, SerialPortContract, LinuxReader);

namespace {

// Holds an exclusive flock on `device` in a child process until the child is killed.
pid_t HoldInOtherProcess(const std::string& device) {
    // The pipe makes the parent wait until the child reports whether it took the lock, so the
    // caller never races the child.
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // LOCK_NB keeps the child from blocking when someone else already holds the lock; it
        // reports 'y' only if both the open and the lock succeeded.
        const char result = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &result, 1);
        // The child never returns to test code: it keeps the descriptor, and with it the lock,
        // until SIGKILL.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char result = 'n';
    // If the child dies without writing, the read sees end of file once the parent's write end is
    // closed, so told is false instead of the read blocking.
    const bool told = ::read(ready[0], &result, 1) == 1 && result == 'y';
    ::close(ready[0]);
    // A child that could not lock is killed and reaped so no stray process is left; -1 is returned
    // either way, including when fork failed.
    if (!told && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// Both in-process and cross-process holders must refuse the open with EBUSY and one trace line
// each.
TEST_F(SerialPortWithReader, PortHeldElsewhereIsRefusedWithTheReason) {
    const std::wstring refusal =
        L"CreateFile failed on: " + Wide(reader.Device()) + L", reason: Device or resource busy.\n";
    {
        // Leaving this block destroys holder, which must release the device, or the child's lock
        // below fails and the assertion after it stops the test.
        SerialPort holder;
        std::uint32_t holderError = 0;
        ASSERT_TRUE(holder.Open(L"COM7", holderError));
        EXPECT_FALSE(OpenReader());
        EXPECT_EQ(lastError, static_cast<std::uint32_t>(EBUSY));
        EXPECT_EQ(port.GetState(), SerialPort::State::Closed);
        EXPECT_EQ(trace.Count(refusal), 1u);
        EXPECT_NE(
            ExplainOpenFailure(lastError, port.AttemptedPath()).find(L"in use by another program"),
            std::wstring::npos);
    }
    // The second refusal comes from a lock held by another process.
    const pid_t other = HoldInOtherProcess(reader.Device());
    ASSERT_GT(other, 0);
    EXPECT_FALSE(OpenReader());
    EXPECT_EQ(lastError, static_cast<std::uint32_t>(EBUSY));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    // The same device path yields the same refusal text, so the count only grows, from 1 to 2.
    EXPECT_EQ(trace.Count(refusal), 2u);
    EXPECT_TRUE(OpenReader()) << "free again once the holder is gone";
}

// A failed Open of a second port must still close the first one.
TEST_F(SerialPortWithReader, OpenOfASecondPortClosesTheFirstEvenWhenItFails) {
    ASSERT_TRUE(OpenReader());
    EXPECT_TRUE(TerminalExclusive(reader.Device()));
    EXPECT_FALSE(port.Open(L"USB Serial Port (COM42)", lastError));
    EXPECT_EQ(lastError, static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.GetState(), SerialPort::State::Closed);
    // The failed path is reported as the alias that was tried, because no device was found for it.
    EXPECT_EQ(port.AttemptedPath(), "COM42");
    EXPECT_TRUE(
        trace.Contains(L"CreateFile failed on: COM42, reason: No such file or directory.\n"));

    // The first port was let go of: no longer exclusive, and anyone may lock it.
    EXPECT_FALSE(TerminalExclusive(reader.Device()));
    SerialPort other;
    std::uint32_t otherError = 0;
    // OpenDevice takes a path directly; its success shows the first port's lock was released.
    EXPECT_TRUE(other.OpenDevice(reader.Device(), otherError));
}

// The receive thread keeps looking at a vanished device, pausing between looks: it goes to sleep
// again and again instead of spinning on the hung-up line. (Its CPU cost is measured in bench/.)
TEST_F(SerialPortWithReader, UnplugWhileOpenIsReportedWithoutSpinning) {
    // Taken before Open, so Ids() later lists only threads started since then, which here is the
    // receive thread alone.
    const NewThreads portThreads;
    ASSERT_TRUE(OpenReader());
    const std::vector<pid_t> receive = portThreads.Ids();
    ASSERT_EQ(receive.size(), 1u) << "one receive thread";
    EXPECT_FALSE(port.DeviceGone());
    ASSERT_TRUE(reader.Unplug());
    ASSERT_TRUE(WaitUntil([&] { return port.DeviceGone(); }));

    // Sleeps are counted as voluntary context switches: three more within the deadline show the
    // thread keeps sleeping after the hang-up instead of busy-looping.
    const std::uint64_t pauses = VoluntarySwitches(receive.front());
    EXPECT_TRUE(WaitUntil([&] { return VoluntarySwitches(receive.front()) >= pauses + 3; }))
        << "the receive thread never waits: it spins on the dead line";

    EXPECT_FALSE(Poll()) << "a write to a vanished device fails";
    EXPECT_TRUE(
        trace.Contains(L"Unable to get overlapped write result, reason: Input/output error."));

    // Close runs on its own thread so that a hang turns into a failure after 10 seconds rather
    // than blocking the test.
    auto closing = std::async(std::launch::async, [&] { port.Close(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "Close hangs";
    // DeviceGone survives Close and is cleared only by the next successful open, as checked right
    // after the replug.
    EXPECT_TRUE(port.DeviceGone()) << "kept until the next successful open";
    EXPECT_TRUE(portThreads.Ids().empty()) << "the receive thread ended with Close";

    // The replugged device is a new pseudo-terminal, so DevicePath is compared with
    // reader.Device() read again afterwards.
    ASSERT_TRUE(reader.Replug());  // on a new pseudo-terminal under the same alias
    ASSERT_TRUE(OpenReader());
    EXPECT_FALSE(port.DeviceGone());
    EXPECT_EQ(port.DevicePath(), reader.Device());
}

// Each case fails at a different point: a path that does not exist gives ENOENT, and a regular
// file opens but fails the terminal request with ENOTTY.
TEST(SerialPort, FailedOpensReportTheStepAndItsError) {
    ScopedDataHome home;
    // mkstemp rewrites the trailing XXXXXX in place, hence a writable array rather than a string
    // literal.
    char regular[] = "/tmp/orvane-not-a-terminal-XXXXXX";
    const UniqueFd file(::mkstemp(regular));
    ASSERT_TRUE(file);
    struct Case {
        std::string device;
        int error;
        std::wstring line;
    };
    const Case cases[] = {
        {"/dev/orvane-no-such-device", ENOENT,
         L"CreateFile failed on: /dev/orvane-no-such-device, reason: No such file or directory.\n"},
        {regular, ENOTTY,
         L"CreateFile failed on: " + Wide(regular) +
             L", reason: Inappropriate ioctl for device.\n"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so Contains only sees that case's lines.
        TraceCapture trace;
        SerialPort port;
        std::uint32_t lastError = 0;
        EXPECT_FALSE(port.OpenDevice(c.device, lastError)) << c.device;
        EXPECT_EQ(lastError, static_cast<std::uint32_t>(c.error)) << c.device;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.GetState(), SerialPort::State::Closed);
        EXPECT_TRUE(trace.Contains(c.line)) << c.device;
    }
    // The failed configuration let go of its lock.
    EXPECT_EQ(::flock(file.Get(), LOCK_EX | LOCK_NB), 0);
    ::unlink(regular);
}

// Makes thread creation inside Open fail by setting an impossible default stack size.
TEST(SerialPort, ThreadThatCannotStartFailsTheOpen) {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    pthread_attr_t original;
    // The old default is saved so it can be restored right after the open, before the retry at the
    // end needs a working thread.
    ASSERT_EQ(::pthread_getattr_default_np(&original), 0);
    pthread_attr_t huge;
    ::pthread_attr_init(&huge);
    ::pthread_attr_setstacksize(&huge, std::size_t{1} << 46);  // no system maps a 64 TiB stack
    ASSERT_EQ(::pthread_setattr_default_np(&huge), 0);

    TraceCapture trace;
    SerialPort port;
    std::uint32_t lastError = 0;
    const bool opened = port.OpenDevice(terminal.device, lastError);
    ::pthread_setattr_default_np(&original);
    ::pthread_attr_destroy(&huge);
    ::pthread_attr_destroy(&original);

    EXPECT_FALSE(opened);
    EXPECT_NE(lastError, 0u);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(trace.Contains(L"Unable to start background thread on: " + Wide(terminal.device)));
    // The failed start must undo the exclusive mode set during the open, and the retry proves the
    // device is usable again.
    EXPECT_FALSE(TerminalExclusive(terminal.device));
    EXPECT_TRUE(port.OpenDevice(terminal.device, lastError)) << "nothing left behind";
}

TEST(SerialPort, WriteThatCannotFinishInTimeReturnsFalse) {
    // A 1 MiB flood is more than the pseudo-terminal buffers, so Write cannot finish and gives up
    // after the 200 ms named in the trace.
    PseudoTerminalPair terminal;  // nobody reads the other side: the line fills up
    ASSERT_FALSE(terminal.device.empty());
    TraceCapture trace;
    SerialPort port;
    std::uint32_t lastError = 0;
    ASSERT_TRUE(port.OpenDevice(terminal.device, lastError));
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    EXPECT_FALSE(port.Write(flood.data(), static_cast<std::uint32_t>(flood.size())));
    EXPECT_TRUE(trace.Contains(L"bytes written in 200 ms"));
}

// What the reader needs on the line, read back through the controlling side of the terminal
// (whose settings requests reach the terminal itself): raw 115200 8N1 without flow control. The
// terminal starts cooked at 38400 with echo, so every field has to change.
TEST(SerialPort, BothPortsLeaveTheLineRaw115200EightNOneWithoutFlowControl) {
    // One table drives both port classes, so each must configure the line identically.
    struct Opener {
        const char* name;
        std::function<bool(const std::string&, std::uint32_t&)> open;
    };
    SerialPort threaded;
    SynchronousPort synchronous;
    const Opener openers[] = {
        {"SerialPort", [&](const std::string& device,
                           std::uint32_t& error) { return threaded.OpenDevice(device, error); }},
        {"SynchronousPort",
         [&](const std::string& device, std::uint32_t& error) {
             return synchronous.OpenDevice(device, error);
         }},
    };
    for (const Opener& opener : openers) {
        // A new pair per opener, so the second check never sees settings left by the first.
        PseudoTerminalPair terminal;
        ASSERT_FALSE(terminal.device.empty());
        termios before{};
        ASSERT_EQ(::tcgetattr(terminal.master.Get(), &before), 0);
        // If the terminal already ran at 115200, the speed checks below would pass without the
        // port doing anything.
        ASSERT_NE(::cfgetospeed(&before), B115200) << "nothing to prove";
        std::uint32_t lastError = 0;
        ASSERT_TRUE(opener.open(terminal.device, lastError)) << opener.name << ": " << lastError;

        termios line{};
        ASSERT_EQ(::tcgetattr(terminal.master.Get(), &line), 0) << opener.name;
        EXPECT_EQ(::cfgetispeed(&line), B115200) << opener.name;
        EXPECT_EQ(::cfgetospeed(&line), B115200) << opener.name;
        // Eight data bits, no parity, one stop bit and no RTS/CTS, then no XON/XOFF, CR
        // translation or bit stripping, then non-canonical input without echo, signals or
        // extensions, and no output processing.
        EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << opener.name;
        EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << opener.name;
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u) << opener.name;
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << opener.name;
        EXPECT_EQ(line.c_oflag & OPOST, 0u) << opener.name;
    }
}

// The adapter vanishes while a frame is on its way out (nobody reads the line, so the write
// waits for room): the write fails instead of hanging, and the loss is seen.
TEST(SerialPort, UnplugDuringAWriteFailsTheWriteAndMarksTheDeviceGone) {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    TraceCapture trace;
    SerialPort port;
    std::uint32_t lastError = 0;
    ASSERT_TRUE(port.OpenDevice(terminal.device, lastError));
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    // The write runs on another thread because it blocks while the unread line is full.
    std::future<bool> written = std::async(std::launch::async, [&] {
        return port.Write(flood.data(), static_cast<std::uint32_t>(flood.size()));
    });
    // The first bytes arrived: the write is under way.
    ASSERT_TRUE(WaitUntil([&] {
        // A zero timeout makes poll a non-blocking check for readable bytes on the controlling
        // side.
        pollfd entry{terminal.master.Get(), POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }));
    // Hanging up the terminal stands for the adapter vanishing while the write waits for room.
    terminal.Hangup();
    EXPECT_FALSE(written.get());
    EXPECT_TRUE(trace.Contains(L"Unable to get overlapped write result, reason: "));
    // DeviceGone may be set by the receive thread after the write returns, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return port.DeviceGone(); }));
    EXPECT_FALSE(port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size())));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace orvane
