// The logger, log aging and file system on real files of the Wine prefix.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "diagnostics/log_aging.h"
#include "diagnostics/logger.h"
#include "foundation/file_system.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using testing::ReadFileBytes;
using testing::ReportCapture;
using testing::SetLastWriteTime;
using testing::TempFolder;
using testing::WriteFileBytes;

// Any failed attribute query counts as absent, not only a missing path.
bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wraps a full path in a FileSystem by appending it to an empty one, so the tests can call Delete
// or GetLastWriteTime on it.
FileSystem PathOf(const std::wstring& path) {
    FileSystem file;
    file.AppendPath(path.c_str());
    return file;
}

TEST(LoggerWin32, WritesTheBannerAndLinesThroughTheSystemsFileCalls) {
    TempFolder folder;
    // The logger and LogFileName below read these process-wide settings; the reset at the end
    // keeps later tests off this temporary folder.
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 0, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    {
        // The clock always returns `now`, so LogFileName for `now` names the very file the logger
        // opened. The line is queued before Start, and the block ends the logger before the file
        // is read.
        Logger logger(Logger::Options{[now] { return now; }, {}, false});
        logger.GetQueue().Put({now, L"F - caf\x00e9"});
        logger.Start();
        logger.Stop();
    }
    const String name = LogFileName(folder.WidePath().c_str(), L"Setup", now);
    const std::string content = ReadFileBytes(name.c_str());
    EXPECT_EQ(content.rfind("-- Begin Log Session --\r\n", 0), 0u) << content;
    // Lines reach the file in the OEM code page, not UTF-8: the queued é must come out as the
    // single byte 0x82, after the " - " that follows the stamp, and the line ends in CR LF.
    EXPECT_NE(content.find(" - F - caf\x82\r\n"), std::string::npos) << content;
    SetLogSettings({L"", L"", 0, 0});
}

TEST(FileSystemWin32, DeletesFilesAndTreesAndRefusesAReadOnlyFile) {
    // Routes FileSystem's failure reports to diagnostics, where ReportCapture collects them.
    InstallReportHooks();  // as every program does at its start
    TempFolder folder;
    ReportCapture reports;
    // Deleting a file that is not there counts as success and reports nothing.
    EXPECT_TRUE(PathOf(folder.WidePath("missing.log")).Delete());

    WriteFileBytes(folder.WidePath("locked.log"), "x");
    ::SetFileAttributesW(folder.WidePath("locked.log").c_str(), FILE_ATTRIBUTE_READONLY);
    // A read-only file on its own is refused and stays. This is the one report the test expects.
    EXPECT_FALSE(PathOf(folder.WidePath("locked.log")).Delete());
    EXPECT_TRUE(Exists(folder.WidePath("locked.log")));

    ::CreateDirectoryW(folder.WidePath("tree").c_str(), nullptr);
    ::CreateDirectoryW(folder.WidePath("tree\\empty").c_str(), nullptr);
    WriteFileBytes(folder.WidePath("tree\\a.log"), "a");
    ::SetFileAttributesW(folder.WidePath("tree\\a.log").c_str(), FILE_ATTRIBUTE_READONLY);
    // A read-only file inside a folder does not stop the tree from going, empty subfolder
    // included, and it raises no report.
    EXPECT_TRUE(PathOf(folder.WidePath("tree")).Delete());
    EXPECT_FALSE(Exists(folder.WidePath("tree")));

    const std::vector<std::wstring> texts = reports.Texts();
    // Exactly one report: the missing file and the tree added none.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(L"FileSystem::Delete - Unable to delete file: ", 0), 0u) << texts[0];
}

TEST(FileSystemWin32, LastWriteTimeOfAFileOpenForWriting) {
    TempFolder folder;
    CalendarTime time;
    EXPECT_FALSE(PathOf(folder.WidePath("missing.log")).GetLastWriteTime(time));
    // Another handle keeps the file open for writing and lets others only read. GetLastWriteTime
    // must still succeed.
    const HANDLE open = ::CreateFileW(folder.WidePath("open.log").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    EXPECT_TRUE(PathOf(folder.WidePath("open.log")).GetLastWriteTime(time));
    // Only the year is compared against the local clock, so the seconds that pass between the two
    // reads cannot matter.
    EXPECT_EQ(time.year, now.wYear);
    ::CloseHandle(open);
}

TEST(LogAgingWin32, DeletesOldLogsButNotTheOpenOneNorOtherFiles) {
    TempFolder folder;
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 7, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    // Ten days back; only Setup.new.log is stamped with the current time.
    const LogTime old = now - std::chrono::hours(24 * 10);
    for (const std::string name :
         {"Setup.old.log", "Setup.open.log", "Other.log", "Setup.new.log"}) {
        WriteFileBytes(folder.WidePath(name), "x");
        SetLastWriteTime(folder.WidePath(name), name == "Setup.new.log" ? now : old);
    }
    // Every sharing mode is allowed, so an old log that is open could be deleted if PurgeOldLogs
    // did not skip the handle it is given.
    const HANDLE open = ::CreateFileW(folder.WidePath("Setup.open.log").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    PurgeOldLogs(now, reinterpret_cast<OpenLogFile>(open));
    ::CloseHandle(open);
    EXPECT_FALSE(Exists(folder.WidePath("Setup.old.log")));
    EXPECT_TRUE(Exists(folder.WidePath("Setup.open.log"))) << "the worker still writes to it";
    // Old, but its name does not start with "Setup", so it is not a log of these settings.
    EXPECT_TRUE(Exists(folder.WidePath("Other.log")));
    EXPECT_TRUE(Exists(folder.WidePath("Setup.new.log")));
    SetLogSettings({L"", L"", 0, 0});
}

// As the system lists them: names of either case match, a hidden file is skipped (a file whose name
// begins with a full stop is not hidden on Windows).
TEST(LogAgingWin32, MatchesNamesOfEitherCaseAndSkipsHiddenFiles) {
    TempFolder folder;
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 7, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    const LogTime old = now - std::chrono::hours(24 * 10);
    // The case of both names differs from "Setup", and both are still purged.
    for (const std::string name : {"SETUP.250101.LOG", "setup.250102.Log", "Setup.hidden.log"}) {
        WriteFileBytes(folder.WidePath(name), "x");
        SetLastWriteTime(folder.WidePath(name), old);
    }
    const std::wstring hidden = folder.WidePath("Setup.hidden.log");
    ASSERT_TRUE(::SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Stops the test if the file system drops the hidden bit, since the skip could not be checked
    // then.
    ASSERT_NE(::GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "the prefix's file system keeps no hidden attribute";
    // No open file is passed here, so only age, name and the hidden attribute decide.
    PurgeOldLogs(now);
    EXPECT_FALSE(Exists(folder.WidePath("SETUP.250101.LOG")));
    EXPECT_FALSE(Exists(folder.WidePath("setup.250102.Log")));
    EXPECT_TRUE(Exists(hidden));
    SetLogSettings({L"", L"", 0, 0});
}

// A character without an exact OEM equivalent becomes the default character, never a look-alike
// (a "\x0101" is no "a", a fullwidth "\xff21" no "A").
TEST(LoggerWin32, OemLinesHaveNoBestFitCharacters) {
    TempFolder folder;
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 0, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    {
        Logger logger(Logger::Options{[now] { return now; }, {}, false});
        logger.GetQueue().Put({now, L"F - [\x0101\xff21]"});
        logger.Start();
        logger.Stop();
    }
    const String name = LogFileName(folder.WidePath().c_str(), L"Setup", now);
    const std::string content = ReadFileBytes(name.c_str());
    // Both characters are written as "?", one byte each.
    EXPECT_NE(content.find(" - F - [??]\r\n"), std::string::npos) << content;
    SetLogSettings({L"", L"", 0, 0});
}

}  // namespace
}  // namespace orvane
