/*
 * Tests FileSystem against real files in a temporary folder. AppendPath cleans and joins path
 * text. GetLastWriteTime reads a file's time as local calendar fields. Delete removes a file or a
 * folder, and each refusal lands as one failure report in CapturedReports. The Delete tests build
 * their trees with the standard library and then check with lstat what is left.
 */
#include "foundation/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "captured_reports.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using testing::CapturedReports;
using testing::TempFolder;
using testing::WriteFileBytes;

// lstat, not stat, so a symbolic link counts as existing by itself and not through its target.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Builds a FileSystem for a UTF-8 path by appending the path to an empty object, so the path goes
// through the same cleaning as any appended text.
FileSystem PathOf(const std::string& path) {
    FileSystem file;
    file.AppendPath(DecodeUtf8(path).c_str());
    return file;
}

TEST(FileSystemAppendPath, KeepsPathCharactersAndJoinsWithOneSlash) {
    struct Case {
        const wchar_t* start;  // appended to an empty object first
        std::wstring text;
        std::wstring expected;
    };
    // Backslashes become slashes, repeated separators collapse to one, and characters outside the
    // kept set (space, quotes, tab, non-ASCII) are dropped. The result stops at 128 characters:
    // "b" plus 126 'a' plus "/" is 128, so the trailing "cd" is lost.
    const Case cases[] = {
        {L"", L"D:\\Logs\\\\old log.log", L"D:/Logs/oldlog.log"},
        {L"D:/Logs", L"x.log", L"D:/Logs/x.log"},
        {L"D:/Logs", L"/x.log", L"D:/Logs/x.log"},
        {L"D:/Logs", L"", L"D:/Logs"},
        {L"D:/Logs", L" \"'*,`\t\u00E9\u4E2D", L"D:/Logs/"},
        {L"", L"~!#$%^&()_-+={}[]|:;<>?@.", L"~!#$%^&()_-+={}[]|:;<>?@."},
        {L"", std::wstring(200, L'a'), std::wstring(128, L'a')},
        {L"", L"b" + std::wstring(126, L'a') + L"/cd", L"b" + std::wstring(126, L'a') + L"/"},
        // On Linux a leading separator is the root folder: it stays, once.
        {L"", L"\\\\server\\share", L"/server/share"},
        {L"", L"//tmp//logs/", L"/tmp/logs/"},
    };
    for (const Case& c : cases) {
        FileSystem file;
        file.AppendPath(c.start);
        file.AppendPath(c.text.c_str());
        EXPECT_EQ(std::wstring(file.Path()), c.expected) << c.text;
    }
}

// The write time is set to a known local moment and must come back field by field, milliseconds
// included; a missing file gives false.
TEST(FileSystemGetLastWriteTime, GivesLocalFieldsOrFalseForAMissingFile) {
    TempFolder folder;
    const std::string path = folder.Path("a.log");
    WriteFileBytes(path, "x");
    testing::SetLastWriteTime(path, testing::LocalMoment(2025, 3, 5, 14, 7, 9, 42));

    CalendarTime time;
    ASSERT_TRUE(PathOf(path).GetLastWriteTime(time));
    EXPECT_EQ(std::vector<int>({time.year, time.month, time.day, time.hour, time.minute,
                                time.second, time.milliseconds}),
              std::vector<int>({2025, 3, 5, 14, 7, 9, 42}));
    EXPECT_FALSE(PathOf(folder.Path("missing.log")).GetLastWriteTime(time));
}

TEST(FileSystemDelete, MissingPathIsAlreadyDeleted) {
    CapturedReports reports;
    TempFolder folder;
    EXPECT_TRUE(PathOf(folder.Path("missing")).Delete());
    WriteFileBytes(folder.Path("file"), "x");
    // Nothing can exist below a plain file, so this path is already deleted too, and no failure is
    // reported.
    EXPECT_TRUE(PathOf(folder.Path("file/below")).Delete());
    EXPECT_TRUE(reports.Failures().empty());
}

// The read-only file is refused, errno is left at EACCES, the file stays, and one failure names
// the path and the system's reason.
TEST(FileSystemDelete, ReadOnlyFileIsRefusedAndReported) {
    CapturedReports reports;
    TempFolder folder;
    const std::string path = folder.Path("read-only.log");
    WriteFileBytes(path, "x");
    ::chmod(path.c_str(), 0444);

    EXPECT_FALSE(PathOf(path).Delete());
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(reports.Failures(),
              std::vector<std::wstring>{L"FileSystem::Delete - Unable to delete file: " +
                                        DecodeUtf8(path) + L", reason: Permission denied."});
}

// One level of sub-folders goes along with the files, including a hidden file and a read-only one.
// The symbolic link is removed as an entry, so the folder it points to keeps its file. "old logs"
// is removed by its real name, although AppendPath would drop its space.
TEST(FileSystemDelete, FolderWithFilesAndEmptySubFoldersGoesWhole) {
    CapturedReports reports;
    TempFolder folder;
    const std::string tree = folder.Path("tree");
    const std::string elsewhere = folder.Path("elsewhere");
    std::filesystem::create_directories(tree + "/empty");
    std::filesystem::create_directories(tree +
                                        "/old logs");  // a name the path cleaning would change
    std::filesystem::create_directory(elsewhere);
    WriteFileBytes(tree + "/a.log", "x");
    WriteFileBytes(tree + "/.hidden", "x");
    WriteFileBytes(tree + "/read-only.log", "x");
    ::chmod((tree + "/read-only.log").c_str(), 0444);
    WriteFileBytes(tree + "/old logs/b.log", "x");
    WriteFileBytes(elsewhere + "/kept.log", "x");
    std::filesystem::create_directory_symlink(elsewhere, tree + "/link");

    EXPECT_TRUE(PathOf(tree).Delete());
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(elsewhere + "/kept.log"));  // a link is removed, never followed
    EXPECT_TRUE(reports.Failures().empty());
}

// The files go at every depth, but "sub" still holds "deeper", so removing "sub" fails; Delete
// returns false with exactly one report naming "sub".
TEST(FileSystemDelete, FolderTwoLevelsDeepLosesItsFilesButKeepsItsFolders) {
    CapturedReports reports;
    TempFolder folder;
    const std::string tree = folder.Path("tree");
    std::filesystem::create_directories(tree + "/sub/deeper");
    WriteFileBytes(tree + "/a.log", "x");
    WriteFileBytes(tree + "/sub/b.log", "x");
    WriteFileBytes(tree + "/sub/deeper/c.log", "x");

    EXPECT_FALSE(PathOf(tree).Delete());
    EXPECT_TRUE(Exists(tree + "/sub/deeper"));
    for (const char* file : {"/a.log", "/sub/b.log", "/sub/deeper/c.log"}) {
        EXPECT_FALSE(Exists(tree + file)) << file;
    }
    EXPECT_EQ(reports.Failures(),
              std::vector<std::wstring>{
                  L"FileSystem::RemoveFolderRecursively - Unable to delete folder: " +
                  DecodeUtf8(tree + "/sub") + L", reason: Directory not empty."});
}

}  // namespace
}  // namespace orvane
