// SerialPort against real pseudo-terminals: the simulated reader's, and the test's own.

#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "foundation/code_pages.h"
#include "serial/open_failure.h"
#include "serial/serial_port.h"
#include "serial_test_helpers.h"
#include "support/process_threads.h"
#include "support/reader_sim_process.h"
#include "support/trace_capture.h"

namespace orvane {
namespace {

using testing::kPollFrame;
using testing::kSetDefaultsFrame;
using testing::NewThreads;
using testing::PseudoTerminalPair;
using testing::ReaderSimProcess;
using testing::ScopedDataHome;
using testing::TakeBytes;
using testing::TerminalExclusive;
using testing::TraceCapture;
using testing::VoluntarySwitches;
using testing::WaitUntil;

std::wstring Wide(const std::string& text) { return DecodeUtf8(text); }

class SerialPortWithReader : public ::testing::Test {
protected:
    bool Poll() {
        return port.Write(kPollFrame.data(), static_cast<std::uint32_t>(kPollFrame.size()));
    }
    bool OpenReader() { return port.Open(L"USB Serial Port (COM7)", lastError); }

    ScopedDataHome home;
    ReaderSimProcess reader{{"--record", "-", "--radio-power", "12"}};
    TraceCapture trace;
    SerialPort port;
    std::uint32_t lastError = 99;
};

TEST_F(SerialPortWithReader, OpensWritesReceivesClosesAndReopens) {
    ASSERT_TRUE(OpenReader());
    EXPECT_EQ(lastError, 0u);
    EXPECT_EQ(port.GetState(), SerialPort::State::Opened);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.DevicePath(), reader.Device());

    ASSERT_TRUE(Poll());
    const std::vector<std::uint8_t> answer = TakeBytes(port.Ring(), 51);
    ASSERT_EQ(answer.size(), 51u);
    EXPECT_EQ(answer[0], 0x10);
    EXPECT_EQ(answer[1], 0x03);
    EXPECT_EQ(answer[8 + 7], 12) << "the radio power the reader was given";
    ASSERT_TRUE(reader.WaitForOutputLines(1));
    EXPECT_NE(reader.OutputLines()[0].find(R"("hex":"10 01 00 00 01 01 00 00")"),
              std::string::npos);

    port.Close();
    EXPECT_EQ(port.GetState(), SerialPort::State::Closed);
    EXPECT_FALSE(port.IsOpen());

    ASSERT_TRUE(OpenReader());
    ASSERT_TRUE(Poll());
    EXPECT_EQ(TakeBytes(port.Ring(), 51), answer);

    const std::wstring device = Wide(reader.Device());
    const std::vector<std::wstring> messages = trace.Messages();
    EXPECT_EQ(messages[0], device);
    EXPECT_EQ(messages[1].rfind(L"Opened " + device + L" as descriptor ", 0), 0u) << messages[1];
    EXPECT_NE(messages[1].find(L", previous device: none."), std::wstring::npos) << messages[1];
    EXPECT_EQ(messages[2].rfind(L"Starting background thread, comm port: " + device + L" (0x", 0),
              0u)
        << messages[2];
    EXPECT_EQ(trace.Count(L"Background thread has terminated."), 1u);
    EXPECT_EQ(trace.Count(L", previous device: " + device + L"."), 1u) << "the second open";
}

TEST_F(SerialPortWithReader, BytesLeftInTheRingAtCloseComeAfterTheNextOpen) {
    ASSERT_TRUE(OpenReader());
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(WaitUntil([&] { return port.Ring().Count() == 51; }));
    port.Close();
    ASSERT_TRUE(OpenReader());
    const std::vector<std::uint8_t> kept = TakeBytes(port.Ring(), 51);
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept[0], 0x10);
    EXPECT_EQ(kept[1], 0x03);
}

TEST_F(SerialPortWithReader, WriteIsRefusedBeforeOpenAndAfterClose) {
    EXPECT_FALSE(Poll());
    ASSERT_TRUE(OpenReader());
    port.Close();
    EXPECT_FALSE(Poll());

    // Nothing went out: the first frame the reader sees is the one sent while open.
    ASSERT_TRUE(OpenReader());
    ASSERT_TRUE(
        port.Write(kSetDefaultsFrame.data(), static_cast<std::uint32_t>(kSetDefaultsFrame.size())));
    ASSERT_TRUE(reader.WaitForOutputLines(1));
    EXPECT_NE(reader.OutputLines()[0].find(R"("type":4098)"), std::string::npos);
    EXPECT_EQ(reader.OutputLines().size(), 1u);
}

// Holds an exclusive flock on `device` in a child process until the child is killed.
pid_t HoldInOtherProcess(const std::string& device) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char result = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &result, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char result = 'n';
    const bool told = ::read(ready[0], &result, 1) == 1 && result == 'y';
    ::close(ready[0]);
    if (!told && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST_F(SerialPortWithReader, PortHeldElsewhereIsRefusedWithTheReason) {
    const std::wstring refusal =
        L"CreateFile failed on: " + Wide(reader.Device()) + L", reason: Device or resource busy.\n";
    {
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
    const pid_t other = HoldInOtherProcess(reader.Device());
    ASSERT_GT(other, 0);
    EXPECT_FALSE(OpenReader());
    EXPECT_EQ(lastError, static_cast<std::uint32_t>(EBUSY));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_EQ(trace.Count(refusal), 2u);
    EXPECT_TRUE(OpenReader()) << "free again once the holder is gone";
}

TEST_F(SerialPortWithReader, OpenOfASecondPortClosesTheFirstEvenWhenItFails) {
    ASSERT_TRUE(OpenReader());
    EXPECT_TRUE(TerminalExclusive(reader.Device()));
    EXPECT_FALSE(port.Open(L"USB Serial Port (COM42)", lastError));
    EXPECT_EQ(lastError, static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.GetState(), SerialPort::State::Closed);
    EXPECT_EQ(port.AttemptedPath(), "COM42");
    EXPECT_TRUE(
        trace.Contains(L"CreateFile failed on: COM42, reason: No such file or directory.\n"));

    // The first port was let go of: no longer exclusive, and anyone may lock it.
    EXPECT_FALSE(TerminalExclusive(reader.Device()));
    SerialPort other;
    std::uint32_t otherError = 0;
    EXPECT_TRUE(other.OpenDevice(reader.Device(), otherError));
}

// The receive thread keeps looking at a vanished device, pausing between looks: it goes to sleep
// again and again instead of spinning on the hung-up line. (Its CPU cost is measured in bench/.)
TEST_F(SerialPortWithReader, UnplugWhileOpenIsReportedWithoutSpinning) {
    const NewThreads portThreads;
    ASSERT_TRUE(OpenReader());
    const std::vector<pid_t> receive = portThreads.Ids();
    ASSERT_EQ(receive.size(), 1u) << "one receive thread";
    EXPECT_FALSE(port.DeviceGone());
    ASSERT_TRUE(reader.Unplug());
    ASSERT_TRUE(WaitUntil([&] { return port.DeviceGone(); }));

    const std::uint64_t pauses = VoluntarySwitches(receive.front());
    EXPECT_TRUE(WaitUntil([&] { return VoluntarySwitches(receive.front()) >= pauses + 3; }))
        << "the receive thread never waits: it spins on the dead line";

    EXPECT_FALSE(Poll()) << "a write to a vanished device fails";
    EXPECT_TRUE(
        trace.Contains(L"Unable to get overlapped write result, reason: Input/output error."));

    auto closing = std::async(std::launch::async, [&] { port.Close(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "Close hangs";
    EXPECT_TRUE(port.DeviceGone()) << "kept until the next successful open";
    EXPECT_TRUE(portThreads.Ids().empty()) << "the receive thread ended with Close";

    ASSERT_TRUE(reader.Replug());  // on a new pseudo-terminal under the same alias
    ASSERT_TRUE(OpenReader());
    EXPECT_FALSE(port.DeviceGone());
    EXPECT_EQ(port.DevicePath(), reader.Device());
}

TEST(SerialPort, FailedOpensReportTheStepAndItsError) {
    ScopedDataHome home;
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

TEST(SerialPort, ThreadThatCannotStartFailsTheOpen) {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    pthread_attr_t original;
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
    EXPECT_FALSE(TerminalExclusive(terminal.device));
    EXPECT_TRUE(port.OpenDevice(terminal.device, lastError)) << "nothing left behind";
}

TEST(SerialPort, WriteThatCannotFinishInTimeReturnsFalse) {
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

}  // namespace
}  // namespace orvane
