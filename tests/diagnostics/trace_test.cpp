/*
 * Checks Trace and TraceBytes through TraceCapture. A Trace line starts "\r\n (" and a TraceBytes
 * message line starts "\r\n(", each followed by an elapsed stamp and ")". The byte dump follows,
 * thirteen bytes a line. The tests steer the elapsed clock with RestartElapsedClockForTesting and
 * AdvanceTickCountForTesting.
 */
#include "diagnostics/trace.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "foundation/elapsed_clock.h"
#include "support/trace_capture.h"

namespace orvane {
namespace {

// Bytes 0, 1, 2, ... of the given count.
std::vector<std::uint8_t> Counting(std::size_t count) {
    // Byte i holds i modulo 256. The tests need at most 51.
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// Keeps the text up to and including the first ")", such as "\r\n (12.340)". With no ")", npos + 1
// wraps to 0 and the result is empty.
std::wstring Stamp(const std::wstring& line) { return line.substr(0, line.find(L')') + 1); }

TEST(Trace, DisabledCallsDoNothingAndDoNotStartTheClock) {
    // Disabled calls must not start the clock, so the first enabled call still shows 0.000.
    RestartElapsedClockForTesting(0);
    testing::TraceCapture trace;
    Trace(false, nullptr);
    // Three %s with no arguments: disabled calls never format.
    Trace(false, L"%s %s %s");  // malformed, never read
    TraceBytes(false, nullptr, 3, nullptr);
    EXPECT_TRUE(trace.Lines().empty());
    Trace(true, L"first");
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], L"\r\n (0.000)first");  // the clock starts with this call
}

TEST(Trace, LineLayoutsOfTraceAndTraceBytes) {
    testing::TraceCapture trace;
    Trace(true, L"Changing %s from %u to %u msec.", L"Query Period", 60000u, 60100u);
    TraceBytes(true, L"Sending %s", 3, std::vector<std::uint8_t>{0x01, 0xAB, 0xFF}.data(),
               L"GetConfigurationMessage");
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 4), L"\r\n (");
    EXPECT_EQ(lines[0].substr(Stamp(lines[0]).size()),
              L"Changing Query Period from 60000 to 60100 msec.");
    // The message line of TraceBytes has no space before "(".
    EXPECT_EQ(lines[1].substr(0, 3), L"\r\n(");
    EXPECT_EQ(lines[1].substr(Stamp(lines[1]).size()), L"Sending GetConfigurationMessage");
    // The count, two spaces, then each byte as "0x%02X " with a trailing space.
    EXPECT_EQ(lines[2], L"\r\n(3 bytes):  0x01 0xAB 0xFF ");
}

TEST(TraceBytes, DumpsThirteenBytesALine) {
    struct Case {
        std::size_t count;
        std::vector<std::size_t> bytesPerLine;
    };
    // 51 bytes give 13+13+13+12 over four lines. 0 bytes give the message line and no dump line.
    const Case cases[] = {{0, {}}, {9, {9}}, {13, {13}}, {14, {13, 1}}, {51, {13, 13, 13, 12}}};
    for (const Case& c : cases) {
        testing::TraceCapture trace;
        const auto bytes = Counting(c.count);
        TraceBytes(true, L"m", static_cast<std::uint32_t>(c.count), bytes.data());
        const auto lines = trace.Lines();
        ASSERT_EQ(lines.size(), 1 + c.bytesPerLine.size()) << c.count;
        std::size_t next = 0;
        for (std::size_t i = 0; i < c.bytesPerLine.size(); ++i) {
            const std::wstring& line = lines[1 + i];
            // Continuation lines start with CR LF and thirteen spaces.
            const std::wstring lead = i == 0 ? L"\r\n(" + std::to_wstring(c.count) + L" bytes):  "
                                             : L"\r\n" + std::wstring(13, L' ');
            ASSERT_EQ(line.substr(0, lead.size()), lead);
            std::wstring expected = lead;
            for (std::size_t k = 0; k < c.bytesPerLine[i]; ++k, ++next) {
                wchar_t hex[8];
                std::swprintf(hex, 8, L"0x%02X ", static_cast<unsigned>(bytes[next]));
                expected += hex;
            }
            EXPECT_EQ(line, expected) << c.count << " line " << i;
        }
    }
}

TEST(TraceBytes, CutsTheMessageLineAt255Characters) {
    testing::TraceCapture trace;
    const std::wstring longText(400, L'x');
    const auto bytes = Counting(2);
    TraceBytes(true, L"%s", 2, bytes.data(), longText.c_str());
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The length includes the leading "\r\n(" and the stamp. The closing "x" shows the cut falls
    // inside the text.
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[0].back(), L'x');
    EXPECT_EQ(lines[1], L"\r\n(2 bytes):  0x00 0x01 ");
}

TEST(Trace, StampCountsTenthsOfASecond) {
    // Retried until no real millisecond passes between the advance and the check.
    for (int attempt = 0; attempt < 100; ++attempt) {
        RestartElapsedClockForTesting(0);
        (void)ElapsedMilliseconds();
        // 1234 ms are 12.34 tenths of a second, shown as "12.340".
        AdvanceTickCountForTesting(1234);
        testing::TraceCapture trace;
        Trace(true, L"x");
        TraceBytes(true, L"y", 0, nullptr);
        // A real millisecond passed, so the stamp could read 12.350; the attempt is retried.
        if (ElapsedMilliseconds() != 1234) {
            continue;
        }
        EXPECT_EQ(trace.Lines().at(0), L"\r\n (12.340)x");
        EXPECT_EQ(trace.Lines().at(1), L"\r\n(12.340)y");
        // Leaves the clock reset for the tests that follow.
        RestartElapsedClockForTesting(0);
        return;
    }
    FAIL() << "the clock never held still for a millisecond";
}

}  // namespace
}  // namespace orvane
