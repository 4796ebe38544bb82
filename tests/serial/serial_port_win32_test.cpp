// SerialPort's Win32 backend against the simulated reader, reached through a COM port of the Wine
// prefix (tests/windows/with-reader-sim links it and names it in ORVANE_TEST_PORT).

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/serial_port.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace orvane {
namespace {

using testing::TraceCapture;
using testing::WaitUntil;

const std::vector<std::uint8_t> kPoll = {0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<std::uint8_t> TakeBytes(RingBuffer& ring, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    WaitUntil([&] {
        std::uint8_t byte = 0;
        while (bytes.size() < count && ring.Get(byte)) {
            bytes.push_back(byte);
        }
        return bytes.size() >= count;
    });
    return bytes;
}

// The simulator's record of received frames (a Linux path, reached through Wine's drive Z:).
std::vector<std::string> RecordedFrames() {
    std::ifstream in("Z:" + Environment("ORVANE_TEST_RECORD"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class SerialPortWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(port.empty()) << "run through tests/windows/with-reader-sim";
    }
    bool Poll() { return serial.Write(kPoll.data(), static_cast<std::uint32_t>(kPoll.size())); }
    bool OpenReader() { return serial.Open(L"USB Serial Port (" + WidePort() + L")", lastError); }
    std::wstring WidePort() const { return DecodeUtf8(port); }
    std::wstring DevicePath() const { return L"\\\\.\\" + WidePort(); }

    std::string port = Environment("ORVANE_TEST_PORT");
    TraceCapture trace;
    SerialPort serial;
    std::uint32_t lastError = 99;
};

TEST_F(SerialPortWin32, OpensWritesReceivesClosesAndReopens) {
    ASSERT_TRUE(OpenReader()) << lastError;
    EXPECT_EQ(lastError, 0u);
    EXPECT_EQ(serial.GetState(), SerialPort::State::Opened);
    EXPECT_EQ(DecodeUtf8(serial.DevicePath()), DevicePath());

    ASSERT_TRUE(Poll());
    const std::vector<std::uint8_t> answer = TakeBytes(serial.Ring(), 51);
    ASSERT_EQ(answer.size(), 51u);
    EXPECT_EQ(answer[0], 0x10);
    EXPECT_EQ(answer[1], 0x03);
    ASSERT_TRUE(WaitUntil([] { return !RecordedFrames().empty(); }));
    EXPECT_NE(RecordedFrames()[0].find(R"("hex":"10 01 00 00 01 01 00 00")"), std::string::npos);

    serial.Close();
    EXPECT_EQ(serial.GetState(), SerialPort::State::Closed);
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(trace.Count(L"Background thread has terminated."), 1u);

    ASSERT_TRUE(OpenReader());
    ASSERT_TRUE(Poll());
    EXPECT_EQ(TakeBytes(serial.Ring(), 51), answer);

    const std::vector<std::wstring> messages = trace.Messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], DevicePath());
    EXPECT_EQ(messages[1].rfind(L"Opened " + DevicePath() + L" as handle 0x", 0), 0u)
        << messages[1];
    EXPECT_NE(messages[1].find(L", previous device: none."), std::wstring::npos) << messages[1];
    EXPECT_EQ(messages[2].rfind(L"Starting background thread, comm port: " + DevicePath(), 0), 0u)
        << messages[2];
    EXPECT_EQ(trace.Count(L", previous device: " + DevicePath() + L"."), 1u) << "the second open";
}

TEST_F(SerialPortWin32, BytesLeftInTheRingAtCloseComeAfterTheNextOpen) {
    ASSERT_TRUE(OpenReader());
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(WaitUntil([&] { return serial.Ring().Count() == 51; }));
    serial.Close();
    ASSERT_TRUE(OpenReader());
    const std::vector<std::uint8_t> kept = TakeBytes(serial.Ring(), 51);
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept[1], 0x03);
}

TEST_F(SerialPortWin32, WriteIsRefusedBeforeOpenAndAfterClose) {
    const std::size_t before = RecordedFrames().size();  // the simulator serves every test
    EXPECT_FALSE(Poll());
    ASSERT_TRUE(OpenReader());
    serial.Close();
    EXPECT_FALSE(Poll());

    // Nothing went out: the next frame the reader sees is the one sent while open.
    ASSERT_TRUE(OpenReader());
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames().size() > before; }));
    EXPECT_EQ(RecordedFrames().size(), before + 1);
}

TEST_F(SerialPortWin32, MissingPortFailsWithTheSystemsReason) {
    EXPECT_FALSE(serial.Open(L"USB Serial Port (COM250)", lastError));
    EXPECT_EQ(lastError, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(serial.GetState(), SerialPort::State::Closed);
    EXPECT_FALSE(serial.IsOpen());
    const std::wstring expected = std::wstring(L"CreateFile failed on: \\\\.\\COM250, reason: ") +
                                  GetErrorText(ERROR_FILE_NOT_FOUND).c_str() + L".\n";
    EXPECT_TRUE(trace.Contains(expected)) << expected;
}

TEST_F(SerialPortWin32, OpenOfAnotherPortClosesTheFirstEvenWhenItFails) {
    ASSERT_TRUE(OpenReader());
    EXPECT_FALSE(serial.Open(L"COM250", lastError));
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(trace.Count(L"Background thread has terminated."), 1u);
}

TEST_F(SerialPortWin32, SecondOpenIsRefusedByTheShareMode) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine does not refuse a second open of a COM port opened without sharing; "
                        "this refusal is checked on Windows (and the exclusive open on Linux)";
    }
    ASSERT_TRUE(OpenReader());
    SerialPort second;
    EXPECT_FALSE(second.Open(L"USB Serial Port (" + WidePort() + L")", lastError));
    EXPECT_EQ(lastError, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace orvane
