#include "diagnostics/trace.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/elapsed_clock.h"
#include "support/trace_capture.h"

namespace orvane {
namespace {

// Bytes 0, 1, 2, ... of the given count.
std::vector<std::uint8_t> Counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

std::wstring Stamp(const std::wstring& line) { return line.substr(0, line.find(L')') + 1); }

TEST(Trace, DisabledCallsDoNothingAndDoNotStartTheClock) {
    RestartElapsedClockForTesting(0);
    testing::TraceCapture trace;
    Trace(false, nullptr);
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
    EXPECT_EQ(lines[1].substr(0, 3), L"\r\n(");
    EXPECT_EQ(lines[1].substr(Stamp(lines[1]).size()), L"Sending GetConfigurationMessage");
    EXPECT_EQ(lines[2], L"\r\n(3 bytes):  0x01 0xAB 0xFF ");
}

TEST(TraceBytes, DumpsThirteenBytesALine) {
    struct Case {
        std::size_t count;
        std::vector<std::size_t> bytesPerLine;
    };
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
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[0].back(), L'x');
    EXPECT_EQ(lines[1], L"\r\n(2 bytes):  0x00 0x01 ");
}

TEST(Trace, StampCountsTenthsOfASecond) {
    // Retried until no real millisecond passes between the advance and the check.
    for (int attempt = 0; attempt < 100; ++attempt) {
        RestartElapsedClockForTesting(0);
        (void)ElapsedMilliseconds();
        AdvanceTickCountForTesting(1234);
        testing::TraceCapture trace;
        Trace(true, L"x");
        TraceBytes(true, L"y", 0, nullptr);
        if (ElapsedMilliseconds() != 1234) {
            continue;
        }
        EXPECT_EQ(trace.Lines().at(0), L"\r\n (12.340)x");
        EXPECT_EQ(trace.Lines().at(1), L"\r\n(12.340)y");
        RestartElapsedClockForTesting(0);
        return;
    }
    FAIL() << "the clock never held still for a millisecond";
}

// Runs `body` in a child process whose environment has ORVANE_TRACE = `setting`; the default sink
// decides where lines go once per process, so each setting needs a fresh one.
// Its standard error goes to `errorFile`.
void InChildWithTraceSetting(const std::string& setting, const std::filesystem::path& errorFile,
                             void (*body)()) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::FILE* error = std::fopen(errorFile.c_str(), "ab");
        if (error == nullptr || ::dup2(::fileno(error), STDERR_FILENO) < 0) {
            ::_exit(1);
        }
        ::setenv("ORVANE_TRACE", setting.c_str(), 1);
        RestartElapsedClockForTesting(0);
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TraceSink, DefaultSinkFollowsTheEnvironment) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvane-trace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "trace.log";
    const auto errors = folder / "stderr.log";
    const auto silencedErrors = folder / "silenced.log";
    InChildWithTraceSetting(file.string(), errors, [] {
        Trace(true, L"port %s", L"caf\x00e9");
        TraceBytes(true, L"m", 1, std::vector<std::uint8_t>{0xAB}.data());
    });
    InChildWithTraceSetting(file.string(), errors, [] { Trace(true, L"second run"); });
    InChildWithTraceSetting("1", errors, [] { Trace(true, L"to standard error"); });
    InChildWithTraceSetting("0", silencedErrors, [] { Trace(true, L"silenced"); });
    const std::string text = ReadAll(file);
    const std::string errorText = ReadAll(errors);
    const std::string silencedText = ReadAll(silencedErrors);
    std::filesystem::remove_all(folder);

    EXPECT_NE(text.find(")port caf\xc3\xa9"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n(1 bytes):  0xAB "), std::string::npos) << text;
    EXPECT_NE(text.find(")second run"), std::string::npos) << "the file is appended to";
    EXPECT_EQ(text.rfind("\r\n (", 0), 0u) << text;
    EXPECT_EQ(errorText.rfind("\r\n (", 0), 0u) << errorText;
    ASSERT_NE(errorText.find(')'), std::string::npos) << errorText;
    EXPECT_EQ(errorText.substr(errorText.find(')')), ")to standard error");
    EXPECT_EQ(silencedText, "");
}

}  // namespace
}  // namespace orvane
