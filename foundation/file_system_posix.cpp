/*
 * Carries out the file operations on POSIX systems. The path becomes a narrow native string once
 * per call, and each folder is listed into a vector before anything in it is deleted. Checks use
 * lstat or d_type, so links are removed and never followed. Delete either unlinks one entry or
 * runs the folder walk, and RemoveFolderRecursively runs DeleteFilesBelow before removing what is
 * left. Failures are either silent or handed to ReportFailure, and Delete leaves errno as the
 * failing call set it.
 */
#include "foundation/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/reporting.h"

namespace orvane {
namespace {

// The error codes that say nothing is at a path.
bool IsNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

std::string NativePath(const String& path) { return EncodeUtf8(path.c_str()); }

// folder is true only for a real directory; a link to one is false, so the walks never enter it.
struct FolderEntry {
    std::string path;
    bool folder;
};

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using FolderHandle = std::unique_ptr<DIR, FolderCloser>;

// d_type saves a stat call, but some file systems leave it DT_UNKNOWN; then lstat decides, and it
// does not follow links either.
bool IsFolderEntry(const dirent& entry, const std::string& path) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The entries of `folder` other than "." and "..", with their paths; none when it cannot be
// listed. A link counts as a file, whatever it points to. The names are taken as they are on
// disk, so every entry can be reached again, whatever its characters.
std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    // FolderHandle closes the stream on every return, the early one after a failed opendir
    // included.
    const FolderHandle handle(::opendir(folder.c_str()));
    if (!handle) {
        return entries;
    }
    // The listing is finished before any caller deletes anything, so no entry is removed while its
    // directory stream is being read.
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string child = folder + '/' + name;
        const bool folderEntry = IsFolderEntry(*entry, child);
        entries.push_back({std::move(child), folderEntry});
    }
    return entries;
}

// Recurses once per folder level; folders themselves are never removed here.
void DeleteFilesBelow(const std::string& folder) {
    for (const FolderEntry& entry : ListFolder(folder)) {
        if (entry.folder) {
            DeleteFilesBelow(entry.path);
        } else {
            ::unlink(entry.path.c_str());  // failures are silent here
        }
    }
}

bool IsReadOnlyFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Only ENOENT or ENOTDIR count as gone; an lstat that fails for another reason, such as EACCES,
// means the path may still be there.
bool IsGone(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && IsNotFound(errno);
}

bool ToLocalCalendar(std::time_t seconds, int milliseconds, CalendarTime& time) {
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return false;
    }
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.milliseconds = milliseconds;
    return true;
}

}  // namespace

bool ToLocalCalendarTime(std::chrono::system_clock::time_point time, CalendarTime& local) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const auto since = time.time_since_epoch();
    // floor rather than truncation keeps the fraction in 0..999: for 1.5 seconds before the epoch,
    // whole is -2 s and the milliseconds are 500.
    const auto whole = std::chrono::floor<seconds>(since);
    const auto fraction = duration_cast<milliseconds>(since - whole);
    return ToLocalCalendar(static_cast<std::time_t>(whole.count()),
                           static_cast<int>(fraction.count()), local);
}

bool FileSystem::GetLastWriteTime(CalendarTime& time) const {
    struct stat status {};
    // stat follows a link, so a link gives its target's time, while Delete works on the link
    // itself.
    if (::stat(NativePath(path).c_str(), &status) != 0) {
        return false;
    }
    // Nanoseconds become whole milliseconds by truncation: 123456789 ns gives 123.
    return ToLocalCalendar(status.st_mtim.tv_sec,
                           static_cast<int>(status.st_mtim.tv_nsec / 1000000), time);
}

bool FileSystem::Delete() const {
    const std::string native = NativePath(path);
    struct stat status {};
    // lstat judges a link as itself, so the link is unlinked and never its target.
    if (::lstat(native.c_str(), &status) != 0) {
        if (IsNotFound(errno)) {
            return true;
        }
        // Its state cannot be told: treated as a folder, as the check below decides.
        RemoveFolderRecursively();
        return IsGone(native);
    }
    if (S_ISDIR(status.st_mode)) {
        RemoveFolderRecursively();
        return IsGone(native);
    }
    if (IsReadOnlyFile(status)) {
        // A read-only file is not tried; EACCES gives the report and the caller a permission
        // reason.
        errno = EACCES;
    } else if (::unlink(native.c_str()) == 0) {
        return true;
    }
    // errno is saved first because building the text and reporting may change it; it is put back
    // just before returning false.
    const int error = errno;
    const String reason = GetLastErrorText();
    String message;
    message.Format(L"Unable to delete file: %s, reason: %s.", path.c_str(), reason.c_str());
    ReportFailure("FileSystem::Delete", message.c_str());
    errno = error;
    return false;
}

void FileSystem::DeleteFiles() const {
    // An empty path does nothing.
    if (path.Length() == 0) {
        return;
    }
    DeleteFilesBelow(NativePath(path));
}

void FileSystem::RemoveFolderRecursively() const {
    if (path.Length() == 0) {
        return;
    }
    const std::string native = NativePath(path);
    // Files go first so that the sub-folders, and then the folder itself, can be empty when rmdir
    // runs.
    DeleteFilesBelow(native);
    for (const FolderEntry& entry : ListFolder(native)) {
        // A file still present here (its earlier unlink failed, or it appeared since) gets one
        // more silent try.
        if (!entry.folder) {
            ::unlink(entry.path.c_str());
            continue;
        }
        // rmdir removes only an empty folder, so a sub-folder that still holds a folder fails here
        // and is reported.
        if (::rmdir(entry.path.c_str()) != 0) {
            const String reason = GetLastErrorText();
            String message;
            message.Format(L"Unable to delete folder: %s, reason: %s.",
                           DecodeUtf8(entry.path).c_str(), reason.c_str());
            ReportFailure("FileSystem::RemoveFolderRecursively", message.c_str());
        }
    }
    ::rmdir(native.c_str());
}

}  // namespace orvane
