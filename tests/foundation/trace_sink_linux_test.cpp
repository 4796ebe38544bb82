/*
 * Tests the default trace sink, which reads ORVANE_TRACE once per process. Each setting therefore
 * runs in its own forked child with standard error sent to a file. A path setting appends trace
 * lines to that file, "1" sends them to standard error and "0" silences them. The parent reads the
 * files back, removes the folder and only then checks, so the folder is not left behind when a
 * check fails.
 */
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

#include "diagnostics/trace.h"
#include "foundation/elapsed_clock.h"

namespace orvane {
namespace {

// Runs `body` in a child process whose environment has ORVANE_TRACE = `setting`; the default sink
// decides where lines go once per process, so each setting needs a fresh one.
// Its standard error goes to `errorFile`.
void InChildWithTraceSetting(const std::string& setting, const std::filesystem::path& errorFile,
                             void (*body)()) {
    // The child sends its standard error to the file, sets the variable, restarts the clock and
    // runs body. _exit leaves without running the test framework's exit work a second time.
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
    // A child that could not open its error file exits with 1, which fails this check.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TraceSink, DefaultSinkFollowsTheEnvironment) {
    // The folder name carries the process id, so runs at the same time do not share files.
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
    // A second child writes to the same trace file, which must then hold both runs.
    InChildWithTraceSetting(file.string(), errors, [] { Trace(true, L"second run"); });
    InChildWithTraceSetting("1", errors, [] { Trace(true, L"to standard error"); });
    InChildWithTraceSetting("0", silencedErrors, [] { Trace(true, L"silenced"); });
    const std::string text = ReadAll(file);
    const std::string errorText = ReadAll(errors);
    const std::string silencedText = ReadAll(silencedErrors);
    std::filesystem::remove_all(folder);

    // Text is written as UTF-8, and TraceBytes writes the byte count and each byte in hex after a
    // line break.
    EXPECT_NE(text.find(")port caf\xc3\xa9"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n(1 bytes):  0xAB "), std::string::npos) << text;
    EXPECT_NE(text.find(")second run"), std::string::npos) << "the file is appended to";
    // Each line starts with a line break, a space and an opening parenthesis, and the message
    // follows the closing one.
    EXPECT_EQ(text.rfind("\r\n (", 0), 0u) << text;
    EXPECT_EQ(errorText.rfind("\r\n (", 0), 0u) << errorText;
    ASSERT_NE(errorText.find(')'), std::string::npos) << errorText;
    EXPECT_EQ(errorText.substr(errorText.find(')')), ")to standard error");
    // The "0" setting writes nothing to standard error.
    EXPECT_EQ(silencedText, "");
}

}  // namespace
}  // namespace orvane
