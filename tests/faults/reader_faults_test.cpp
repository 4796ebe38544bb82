// The link polling the simulated reader while the reader's own fault options spoil its answers:
// noise before each answer, a burst larger than the ring, a stray start byte, every second answer
// with a bad CRC, answers cut into single bytes, bytes at the line rate. Every answer that reaches
// the link whole is shown, once; the others are not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_support.h"
#include "link/link_controller.h"
#include "support/link_harness.h"

namespace orvane::testing {
namespace {

constexpr const wchar_t* kEntry = L"USB Serial Port (COM7)";
constexpr int kTicks = 66;  // six polls

struct ReaderFault {
    const char* name;
    std::vector<std::string> options;
    std::size_t bytesPerAnswer;  // what each answer puts on the line
    std::size_t badCrcEvery;     // 0: none
    bool everyAnswerLost;
};
void PrintTo(const ReaderFault& value, std::ostream* out) { *out << value.name; }

class ReaderFaults : public ::testing::TestWithParam<ReaderFault>, protected LinkHarness<> {
protected:
    std::size_t PollsTheReaderGot() const {
        std::size_t polls = 0;
        for (const std::string& line : simulator->OutputLines()) {
            if (line.find("\"name\":\"GetConfigurationMessage\"") != std::string::npos) ++polls;
        }
        return polls;
    }
};

TEST_P(ReaderFaults, EveryAnswerThatArrivesWholeIsShownOnce) {
    StartReader(GetParam().options, GetParam().bytesPerAnswer);
    controls.entries = {kEntry};
    link.OnPortSelChange();
    ASSERT_TRUE(link.Port().IsOpen());

    for (int tick = 0; tick < kTicks; ++tick) {
        ASSERT_TRUE(Tick()) << "the reader did not answer, or its answer did not arrive";
    }
    // The last answer is in the ring; one more tick at the same moment takes it without polling.
    link.OnTimer();

    const std::size_t answers = PollsTheReaderGot();
    ASSERT_GE(answers, 5u);
    std::size_t expected = answers;
    if (GetParam().badCrcEvery != 0) expected -= answers / GetParam().badCrcEvery;
    if (GetParam().everyAnswerLost) expected = 0;
    EXPECT_EQ(controls.shown.size(), expected) << answers << " answers sent";
    for (const Shown& shown : controls.shown) EXPECT_FALSE(shown.crc.empty());
    EXPECT_EQ(link.GetLinkState(), expected == 0 ? LinkState::Open : LinkState::Connected);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderFaults,
    ::testing::Values(
        ReaderFault{"Noise", {"--garbage", "300"}, 300 + kAnswerFrameSize, 0, false},
        ReaderFault{"BurstLargerThanTheRing", {"--burst", "700"}, 700 + kAnswerFrameSize, 0, false},
        ReaderFault{
            "BadCrcEverySecondAnswer", {"--bad-crc-every", "2"}, kAnswerFrameSize, 2, false},
        ReaderFault{"SplitIntoSingleBytes",
                    {"--split", "1", "--split-delay", "2"},
                    kAnswerFrameSize,
                    0,
                    false},
        ReaderFault{"LineRate", {"--line-rate"}, kAnswerFrameSize, 0, false},
        // The stray byte is taken for the frame's start, and the frame's own start byte then
        // fails the type check: no answer is ever found.
        ReaderFault{"StrayStartByte", {"--stray-start"}, 1 + kAnswerFrameSize, 0, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::testing
