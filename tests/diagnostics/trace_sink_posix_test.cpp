/*
 * Checks the POSIX default trace sink by tracing in forked children, because the sink picks its
 * target once per process. A path in ORVANE_TRACE makes lines append to that file, "1" sends them
 * to standard error, "0" writes nothing, and with no setting nothing appears even on a terminal.
 * Each child first points its standard error at a file or a pseudo-terminal, and the parent reads
 * what arrived there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "foundation/elapsed_clock.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

// Runs `body` in a child process whose environment has ORVANE_TRACE = `setting`; the default sink
// decides where lines go once per process, so each setting needs a fresh one.
// Its standard error goes to `errorFile`.
void InChildWithTraceSetting(const std::string& setting, const std::filesystem::path& errorFile,
                             void (*body)()) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Appending lets several children share one error file.
        std::FILE* error = std::fopen(errorFile.c_str(), "ab");
        if (error == nullptr || ::dup2(::fileno(error), STDERR_FILENO) < 0) {
            ::_exit(1);
        }
        ::setenv("ORVANE_TRACE", setting.c_str(), 1);
        // Each child starts its elapsed clock at zero.
        RestartElapsedClockForTesting(0);
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TraceSink, DefaultSinkFollowsTheEnvironment) {
    const testing::TempFolder folder;
    const std::string file = folder.Path("trace.log");
    const std::string errors = folder.Path("stderr.log");
    const std::string silencedErrors = folder.Path("silenced.log");
    InChildWithTraceSetting(file, errors, [] {
        Trace(true, L"port %s", L"caf\x00e9");
        TraceBytes(true, L"m", 1, std::vector<std::uint8_t>{0xAB}.data());
    });
    // A second run on the same file checks that the file is appended to, not truncated.
    InChildWithTraceSetting(file, errors, [] { Trace(true, L"second run"); });
    InChildWithTraceSetting("1", errors, [] { Trace(true, L"to standard error"); });
    InChildWithTraceSetting("0", silencedErrors, [] { Trace(true, L"silenced"); });
    const std::string text = testing::ReadFileBytes(file);
    const std::string errorText = testing::ReadFileBytes(errors);
    const std::string silencedText = testing::ReadFileBytes(silencedErrors);

    // In a file, é is written as UTF-8 (C3 A9), right after the stamp's ")".
    EXPECT_NE(text.find(")port caf\xc3\xa9"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n(1 bytes):  0xAB "), std::string::npos) << text;
    EXPECT_NE(text.find(")second run"), std::string::npos) << "the file is appended to";
    EXPECT_EQ(text.rfind("\r\n (", 0), 0u) << text;
    EXPECT_EQ(errorText.rfind("\r\n (", 0), 0u) << errorText;
    ASSERT_NE(errorText.find(')'), std::string::npos) << errorText;
    // The error file holds only the "1" run's line: the file runs wrote nothing to standard error,
    // so only one ")" starts the tail.
    EXPECT_EQ(errorText.substr(errorText.find(')')), ")to standard error");
    EXPECT_EQ(silencedText, "");
}

// Nobody asked for trace lines: a terminal on standard error is no reason to write them there.
TEST(TraceSink, DefaultSinkIsSilentWithoutASettingEvenOnATerminal) {
    // The master side stays with the parent. The child opens the slave named by ptsname as its
    // standard error.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string side = ::ptsname(terminal);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int error = ::open(side.c_str(), O_RDWR | O_NOCTTY);
        // Exit status 3 marks a failed terminal setup, not a trace fault.
        if (error < 0 || ::dup2(error, STDERR_FILENO) < 0 || ::isatty(STDERR_FILENO) != 1) {
            ::_exit(3);
        }
        ::unsetenv("ORVANE_TRACE");
        Trace(true, L"unasked");
        TraceBytes(true, L"dump", 1, std::vector<std::uint8_t>{0xAB}.data());
        // Written straight to descriptor 2, so its arrival shows the child got past both trace
        // calls.
        constexpr char kEnd[] = "END-OF-CHILD\n";
        ::_exit(::write(STDERR_FILENO, kEnd, sizeof kEnd - 1) > 0 ? 0 : 4);
    }
    // Everything the child wrote to the terminal, up to its closing mark.
    std::string text;
    // Reads until the mark arrives or 20 s pass, polling every 200 ms, before the child is reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find("END-OF-CHILD") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 200) == 1 && (ready.revents & POLLIN) != 0) {
            char buffer[512];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not set up its terminal";
    EXPECT_NE(text.find("END-OF-CHILD"), std::string::npos) << "the mark never came: " << text;
    EXPECT_EQ(text.find("unasked"), std::string::npos) << text;
    EXPECT_EQ(text.find("0xAB"), std::string::npos) << text;
}

}  // namespace
}  // namespace orvane
