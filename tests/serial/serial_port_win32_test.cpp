// SerialPort's Win32 backend against the simulated reader, reached through a COM port of the Wine
// prefix (tests/windows/with-reader-sim links it and names it in ORVANE_TEST_PORT).

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/port_enumeration.h"
#include "serial/serial_port.h"
#include "serial_port_contract.h"
#include "support/environment.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace orvane {
namespace {

using testing::Environment;
using testing::TraceCapture;

// The simulator's record of received frames (a Linux path, reached through Wine's drive Z:).
std::vector<std::string> RecordedFrames() {
    std::ifstream in("Z:" + Environment("ORVANE_TEST_RECORD"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// The contract both platforms keep (serial_port_contract.h), here over a COM port of Wine's.
class WineReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(comPort.empty()) << "run through tests/windows/with-reader-sim";
    }
    std::wstring PortName() const { return L"USB Serial Port (" + DecodeUtf8(comPort) + L")"; }
    std::string Device() const { return std::string(kWindowsDevicePrefix) + comPort; }
    std::wstring OpenedAs() const { return L" as handle 0x"; }
    std::vector<std::string> Frames() const { return RecordedFrames(); }

    std::string comPort = Environment("ORVANE_TEST_PORT");
};
INSTANTIATE_TYPED_TEST_SUITE_P(Wine, SerialPortContract, WineReader);

namespace {

class SerialPortWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(port.empty()) << "run through tests/windows/with-reader-sim";
    }
    bool OpenReader() { return serial.Open(L"USB Serial Port (" + WidePort() + L")", lastError); }
    std::wstring WidePort() const { return DecodeUtf8(port); }

    std::string port = Environment("ORVANE_TEST_PORT");
    TraceCapture trace;
    SerialPort serial;
    std::uint32_t lastError = 99;
};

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

}  // namespace
}  // namespace orvane
