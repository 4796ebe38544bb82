#pragma once
// What SerialPort promises on every platform, as one body of tests. Each platform's file gives a
// fixture with a simulated reader behind a port and instantiates the suite with it:
//
//     class LinuxReader : public ::testing::Test { ... };   // the members used below
//     INSTANTIATE_TYPED_TEST_SUITE_P(Linux, SerialPortContract, LinuxReader);
//
// A fixture provides:
//   std::wstring PortName() const;     the entry text that opens the reader's port
//   std::string Device() const;        what DevicePath() shows once it is open
//   std::wstring OpenedAs() const;     how the trace's "Opened" line names the descriptor
//   std::vector<std::string> Frames(); every frame the reader received so far (its JSON record)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "foundation/hex_bytes.h"
#include "protocol/reader_message.h"
#include "serial/serial_port.h"
#include "support/ring_bytes.h"
#include "support/trace_capture.h"
#include "support/wait.h"
#include "support/wire_bytes.h"

namespace orvane {

template <class Reader>
class SerialPortContract : public Reader {
protected:
    bool Poll() {
        return port.Write(testing::kPollFrame.data(),
                          static_cast<std::uint32_t>(testing::kPollFrame.size()));
    }
    bool OpenReader() { return port.Open(this->PortName(), lastError); }
    bool WaitForFrames(std::size_t count) {
        return testing::WaitUntil([&] { return this->Frames().size() >= count; });
    }

    testing::TraceCapture trace;
    SerialPort port;
    std::uint32_t lastError = 99;
};

using testing::kAnswerFrameSize;
using testing::TakeBytes;

/// Whether `bytes` begin with the header of a CurrentConfigurationMessage.
inline bool IsAnswer(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= kHeaderSize &&
           (bytes[0] << 8 | bytes[1]) == static_cast<int>(MessageType::CurrentConfiguration);
}

TYPED_TEST_SUITE_P(SerialPortContract);

TYPED_TEST_P(SerialPortContract, OpensWritesReceivesClosesAndReopens) {
    const std::size_t heard = this->Frames().size();
    ASSERT_TRUE(this->OpenReader()) << this->lastError;
    EXPECT_EQ(this->lastError, 0u);
    EXPECT_EQ(this->port.GetState(), SerialPort::State::Opened);
    EXPECT_TRUE(this->port.IsOpen());
    EXPECT_EQ(this->port.DevicePath(), this->Device());

    ASSERT_TRUE(this->Poll());
    const std::vector<std::uint8_t> answer = TakeBytes(this->port.Ring(), kAnswerFrameSize);
    ASSERT_EQ(answer.size(), kAnswerFrameSize);
    EXPECT_TRUE(IsAnswer(answer));
    ASSERT_TRUE(this->WaitForFrames(heard + 1));
    const std::string poll = R"("hex":")" + SpacedHex(testing::kPollFrame) + '"';
    EXPECT_NE(this->Frames()[heard].find(poll), std::string::npos) << this->Frames()[heard];

    this->port.Close();
    EXPECT_EQ(this->port.GetState(), SerialPort::State::Closed);
    EXPECT_FALSE(this->port.IsOpen());
    EXPECT_EQ(this->trace.Count(L"Background thread has terminated."), 1u);

    ASSERT_TRUE(this->OpenReader());
    ASSERT_TRUE(this->Poll());
    EXPECT_EQ(TakeBytes(this->port.Ring(), kAnswerFrameSize), answer);

    const std::wstring device = DecodeUtf8(this->Device());
    const std::vector<std::wstring> messages = this->trace.Messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], device);
    EXPECT_EQ(messages[1].rfind(L"Opened " + device + this->OpenedAs(), 0), 0u) << messages[1];
    EXPECT_NE(messages[1].find(L", previous device: none."), std::wstring::npos) << messages[1];
    EXPECT_EQ(messages[2].rfind(L"Starting background thread, comm port: " + device + L" (0x", 0),
              0u)
        << messages[2];
    EXPECT_EQ(this->trace.Count(L", previous device: " + device + L"."), 1u) << "the second open";
}

TYPED_TEST_P(SerialPortContract, BytesLeftInTheRingAtCloseComeAfterTheNextOpen) {
    ASSERT_TRUE(this->OpenReader());
    ASSERT_TRUE(this->Poll());
    ASSERT_TRUE(testing::WaitUntil([&] { return this->port.Ring().Count() == kAnswerFrameSize; }));
    this->port.Close();
    ASSERT_TRUE(this->OpenReader());
    const std::vector<std::uint8_t> kept = TakeBytes(this->port.Ring(), kAnswerFrameSize);
    ASSERT_EQ(kept.size(), kAnswerFrameSize);
    EXPECT_TRUE(IsAnswer(kept));
}

TYPED_TEST_P(SerialPortContract, WriteIsRefusedBeforeOpenAndAfterClose) {
    const std::size_t heard = this->Frames().size();
    EXPECT_FALSE(this->Poll());
    ASSERT_TRUE(this->OpenReader());
    this->port.Close();
    EXPECT_FALSE(this->Poll());

    // Nothing went out: the next frame the reader sees is the one sent while open.
    ASSERT_TRUE(this->OpenReader());
    ASSERT_TRUE(this->Poll());
    ASSERT_TRUE(this->WaitForFrames(heard + 1));
    ASSERT_TRUE(TakeBytes(this->port.Ring(), kAnswerFrameSize).size() == kAnswerFrameSize);
    EXPECT_EQ(this->Frames().size(), heard + 1);
}

REGISTER_TYPED_TEST_SUITE_P(SerialPortContract, OpensWritesReceivesClosesAndReopens,
                            BytesLeftInTheRingAtCloseComeAfterTheNextOpen,
                            WriteIsRefusedBeforeOpenAndAfterClose);

}  // namespace orvane
