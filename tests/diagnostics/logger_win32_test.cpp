// The logger, log aging and file system on real files of the Wine prefix.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/log_aging.h"
#include "diagnostics/logger.h"
#include "foundation/file_system.h"

namespace orvane {
namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        static int serial = 0;
        path = std::wstring(temp) + L"orvane-win32-" + std::to_wstring(::GetCurrentProcessId()) +
               L"-" + std::to_wstring(++serial);
        ::CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        FileSystem tree;
        tree.AppendPath(path.c_str());
        ClearReadOnly(path);
        tree.Delete();
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Path(const std::wstring& name = L"") const {
        return name.empty() ? path : path + L"\\" + name;
    }

private:
    static void ClearReadOnly(const std::wstring& folder) {
        WIN32_FIND_DATAW data{};
        const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            return;
        }
        do {
            ::SetFileAttributesW((folder + L"\\" + data.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }

    std::wstring path;
};

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetLastWriteTime(const std::wstring& path, LogTime time) {
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const auto steps =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
            time.time_since_epoch())
            .count() +
        116444736000000000LL;
    FILETIME written{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
}

// While it lives, LogError reports land in a queue of their own.
class ReportCapture {
public:
    ReportCapture() : logger(Logger::Options{{}, {}, false}), target(logger) {}
    std::vector<std::wstring> Texts() {
        std::vector<std::wstring> texts;
        const std::uint32_t waiting = logger.GetQueue().ValidateQueue();
        for (std::uint32_t i = 0; i < waiting; ++i) {
            Logger::Message record;
            if (logger.GetQueue().Get(record)) {
                texts.push_back(record.text);
            }
        }
        return texts;
    }

private:
    Logger logger;
    ScopedLogErrorTarget target;
};

FileSystem PathOf(const std::wstring& path) {
    FileSystem file;
    file.AppendPath(path.c_str());
    return file;
}

TEST(LoggerWin32, WritesTheBannerAndLinesThroughTheSystemsFileCalls) {
    TempFolder folder;
    SetLogSettings({folder.Path().c_str(), L"Setup", 0, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    {
        Logger logger(Logger::Options{[now] { return now; }, {}, false});
        logger.GetQueue().Put({now, L"F - caf\x00e9"});
        logger.Start();
        logger.Stop();
    }
    const String name = LogFileName(folder.Path().c_str(), L"Setup", now);
    const std::string content = ReadFile(name.c_str());
    EXPECT_EQ(content.rfind("-- Begin Log Session --\r\n", 0), 0u) << content;
    EXPECT_NE(content.find(" - F - caf\x82\r\n"), std::string::npos) << content;
    SetLogSettings({L"", L"", 0, 0});
}

TEST(FileSystemWin32, DeletesFilesAndTreesAndRefusesAReadOnlyFile) {
    TempFolder folder;
    ReportCapture reports;
    EXPECT_TRUE(PathOf(folder.Path(L"missing.log")).Delete());

    WriteFile(folder.Path(L"locked.log"), "x");
    ::SetFileAttributesW(folder.Path(L"locked.log").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(PathOf(folder.Path(L"locked.log")).Delete());
    EXPECT_TRUE(Exists(folder.Path(L"locked.log")));

    ::CreateDirectoryW(folder.Path(L"tree").c_str(), nullptr);
    ::CreateDirectoryW(folder.Path(L"tree\\empty").c_str(), nullptr);
    WriteFile(folder.Path(L"tree\\a.log"), "a");
    ::SetFileAttributesW(folder.Path(L"tree\\a.log").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(PathOf(folder.Path(L"tree")).Delete());
    EXPECT_FALSE(Exists(folder.Path(L"tree")));

    const std::vector<std::wstring> texts = reports.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(L"FileSystem::Delete - Unable to delete file: ", 0), 0u) << texts[0];
}

TEST(FileSystemWin32, LastWriteTimeOfAFileOpenForWriting) {
    TempFolder folder;
    CalendarTime time;
    EXPECT_FALSE(PathOf(folder.Path(L"missing.log")).GetLastWriteTime(time));
    const HANDLE open = ::CreateFileW(folder.Path(L"open.log").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    EXPECT_TRUE(PathOf(folder.Path(L"open.log")).GetLastWriteTime(time));
    EXPECT_EQ(time.year, now.wYear);
    ::CloseHandle(open);
}

TEST(LogAgingWin32, DeletesOldLogsButNotTheOpenOneNorOtherFiles) {
    TempFolder folder;
    SetLogSettings({folder.Path().c_str(), L"Setup", 7, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    const LogTime old = now - std::chrono::hours(24 * 10);
    for (const wchar_t* name :
         {L"Setup.old.log", L"Setup.open.log", L"Other.log", L"Setup.new.log"}) {
        WriteFile(folder.Path(name), "x");
        SetLastWriteTime(folder.Path(name), std::wstring(name) == L"Setup.new.log" ? now : old);
    }
    const HANDLE open = ::CreateFileW(folder.Path(L"Setup.open.log").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    PurgeOldLogs(now, reinterpret_cast<OpenLogFile>(open));
    ::CloseHandle(open);
    EXPECT_FALSE(Exists(folder.Path(L"Setup.old.log")));
    EXPECT_TRUE(Exists(folder.Path(L"Setup.open.log"))) << "the worker still writes to it";
    EXPECT_TRUE(Exists(folder.Path(L"Other.log")));
    EXPECT_TRUE(Exists(folder.Path(L"Setup.new.log")));
    SetLogSettings({L"", L"", 0, 0});
}

// As the system lists them: names of either case match, a hidden file is skipped (a file whose name
// begins with a full stop is not hidden on Windows).
TEST(LogAgingWin32, MatchesNamesOfEitherCaseAndSkipsHiddenFiles) {
    TempFolder folder;
    SetLogSettings({folder.Path().c_str(), L"Setup", 7, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    const LogTime old = now - std::chrono::hours(24 * 10);
    for (const wchar_t* name : {L"SETUP.250101.LOG", L"setup.250102.Log", L"Setup.hidden.log"}) {
        WriteFile(folder.Path(name), "x");
        SetLastWriteTime(folder.Path(name), old);
    }
    ::SetFileAttributesW(folder.Path(L"Setup.hidden.log").c_str(), FILE_ATTRIBUTE_HIDDEN);
    PurgeOldLogs(now);
    EXPECT_FALSE(Exists(folder.Path(L"SETUP.250101.LOG")));
    EXPECT_FALSE(Exists(folder.Path(L"setup.250102.Log")));
    EXPECT_TRUE(Exists(folder.Path(L"Setup.hidden.log")));
    SetLogSettings({L"", L"", 0, 0});
}

// A character without an exact OEM equivalent becomes the default character, never a look-alike
// (a "\x0101" is no "a", a fullwidth "\xff21" no "A").
TEST(LoggerWin32, OemLinesHaveNoBestFitCharacters) {
    TempFolder folder;
    SetLogSettings({folder.Path().c_str(), L"Setup", 0, 1000000});
    const LogTime now = std::chrono::system_clock::now();
    {
        Logger logger(Logger::Options{[now] { return now; }, {}, false});
        logger.GetQueue().Put({now, L"F - [\x0101\xff21]"});
        logger.Start();
        logger.Stop();
    }
    const std::string content = ReadFile(LogFileName(folder.Path().c_str(), L"Setup", now).c_str());
    EXPECT_NE(content.find(" - F - [??]\r\n"), std::string::npos) << content;
    SetLogSettings({L"", L"", 0, 0});
}

}  // namespace
}  // namespace orvane
