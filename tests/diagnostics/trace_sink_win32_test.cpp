// The default trace sink on Windows decides once per process where lines go, so each setting of
// ORVANE_TRACE is tried in a child: this program started again with ORVANE_TRACE_TEST_CHILD set,
// which traces two lines before any test runs and ends.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

const bool childTraced = [] {
    if (std::getenv("ORVANE_TRACE_TEST_CHILD") == nullptr) {
        return false;
    }
    Trace(true, L"port %s", L"caf\x00e9");
    TraceBytes(true, L"m", 1, std::vector<std::uint8_t>{0xAB}.data());
    std::fflush(stderr);
    ::ExitProcess(0);
}();

// Runs this program as a child with ORVANE_TRACE = `setting` and its standard error in `errors`.
void RunChild(const std::wstring& setting, const std::filesystem::path& errors) {
    ::SetEnvironmentVariableW(L"ORVANE_TRACE_TEST_CHILD", L"1");
    ::SetEnvironmentVariableW(L"ORVANE_TRACE", setting.c_str());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE errorFile =
        ::CreateFileW(errors.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(errorFile, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errorFile;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(L"ORVANE_TRACE_TEST_CHILD", nullptr);
    ::SetEnvironmentVariableW(L"ORVANE_TRACE", nullptr);
    ::CloseHandle(errorFile);
    ASSERT_TRUE(started);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);
}

TEST(TraceSinkWin32, FileStandardErrorOrNothingAsOrvaneTraceSays) {
    ASSERT_FALSE(childTraced);
    const testing::TempFolder folder;
    const std::filesystem::path file = folder.WidePath("trace.log");
    const std::filesystem::path errors = folder.WidePath("stderr.log");
    const std::filesystem::path silenced = folder.WidePath("silenced.log");
    RunChild(file.wstring(), errors);
    RunChild(file.wstring(), errors);
    RunChild(L"1", errors);
    RunChild(L"0", silenced);
    const std::string text = testing::ReadFileBytes(file);
    const std::string errorText = testing::ReadFileBytes(errors);
    const std::string silencedText = testing::ReadFileBytes(silenced);

    EXPECT_EQ(text.rfind("\r\n (", 0), 0u) << text;
    const std::string line = ")port caf\xc3\xa9";  // UTF-8 in a file or a pipe
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << "the file is appended to";
    EXPECT_NE(text.find("\r\n(1 bytes):  0xAB "), std::string::npos) << text;
    EXPECT_NE(errorText.find(line), std::string::npos) << errorText;
    EXPECT_EQ(silencedText, "");
}

// A named pipe would hand the lines on, and block the program once nobody reads; a path that
// cannot be opened would lose them without a word. Either is said once on standard error.
TEST(TraceSinkWin32, APipeIsRefusedAndAFailedOpenIsSaid) {
    const testing::TempFolder folder;
    const std::wstring pipeName =
        L"\\\\.\\pipe\\orvane-trace-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::filesystem::path errors = folder.WidePath("stderr.log");
    RunChild(pipeName, errors);
    const std::wstring missing = folder.WidePath() + L"\\no folder\\trace.log";
    RunChild(missing, errors);

    DWORD waiting = 0;
    ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr);
    ::CloseHandle(pipe);
    EXPECT_EQ(waiting, 0u) << "trace lines went into the pipe";
    const std::string errorText = testing::ReadFileBytes(errors);
    EXPECT_NE(errorText.find(
                  "ORVANE_TRACE: trace lines are not written to \\\\.\\pipe\\orvane-trace-test-"),
              std::string::npos)
        << errorText;
    EXPECT_NE(errorText.find(": it is not a file (ORVANE_TRACE=1 writes to standard error).\r\n"),
              std::string::npos)
        << errorText;
    EXPECT_NE(errorText.find("no folder\\trace.log: "), std::string::npos) << errorText;
    EXPECT_EQ(errorText.find(".."), std::string::npos) << errorText;
    EXPECT_EQ(errorText.find("port caf"), std::string::npos) << "a refused target still traced";
}

}  // namespace
}  // namespace orvane
