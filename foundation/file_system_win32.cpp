/*
 * Carries out the same file operations with Win32 wide-character calls on the path as it is
 * stored. Folders are listed with FindFirstFileW and FindNextFileW into a vector before anything
 * is deleted, and directories carrying a reparse point (junctions, symbolic links) are never
 * entered. Delete either removes one entry or runs the folder walk. DeleteFiles recurses through
 * child FileSystem objects, and RemoveFolderRecursively calls it before removing what is left.
 * Times go from a UTC FILETIME to local time and then to calendar fields.
 */
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/file_system.h"
#include "foundation/reporting.h"

namespace orvane {
namespace {

bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Only "file not found" or "path not found" count as gone; any other failure means the path may
// still be there.
bool IsGone(const wchar_t* path) {
    return ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && IsNotFound(::GetLastError());
}

struct FolderEntry {
    std::wstring path;
    DWORD attributes;
};

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

// The entries of `folder` other than "." and "..", with their paths (folder, backslash, name);
// none when it cannot be listed.
std::vector<FolderEntry> ListFolder(const std::wstring& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW data{};
    // "*.*" matches every name, names without a dot included.
    const HANDLE first = ::FindFirstFileW((folder + L"\\*.*").c_str(), &data);
    if (first == INVALID_HANDLE_VALUE) {
        return entries;
    }
    // The guard is made only after the INVALID_HANDLE_VALUE check, because that value is not null
    // and would otherwise reach FindClose.
    const std::unique_ptr<void, FindCloser> find(first);
    do {
        // lstrcmpiW gives 0 on a case-insensitive match; the two dot entries are skipped so the
        // walk never climbs back up.
        if (::lstrcmpiW(data.cFileName, L".") != 0 && ::lstrcmpiW(data.cFileName, L"..") != 0) {
            entries.push_back({folder + L'\\' + data.cFileName, data.dwFileAttributes});
        }
    } while (::FindNextFileW(first, &data));
    return entries;
}

// A link to a folder (a junction or symbolic link) is removed as an entry, never entered.
bool IsFolderToEnter(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Clearing the attributes first lets a read-only file be deleted here, unlike in Delete, where one
// is reported.
void DeleteFileEntry(const std::wstring& path) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());  // failures are silent here
}

bool ToCalendar(const SYSTEMTIME& system, CalendarTime& time) {
    time.year = system.wYear;
    time.month = system.wMonth;
    time.day = system.wDay;
    time.hour = system.wHour;
    time.minute = system.wMinute;
    time.second = system.wSecond;
    time.milliseconds = system.wMilliseconds;
    // Always true, so that it can end the && chain in LocalCalendarFromFileTime.
    return true;
}

bool LocalCalendarFromFileTime(const FILETIME& utc, CalendarTime& time) {
    FILETIME local{};
    SYSTEMTIME system{};
    // If either conversion fails the chain stops before ToCalendar, and time is left unchanged.
    return ::FileTimeToLocalFileTime(&utc, &local) && ::FileTimeToSystemTime(&local, &system) &&
           ToCalendar(system, time);
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

}  // namespace

bool ToLocalCalendarTime(std::chrono::system_clock::time_point time, CalendarTime& local) {
    // A FILETIME counts 100-nanosecond steps from 1601-01-01; the system clock from 1970-01-01.
    constexpr long long kEpochDifference = 116444736000000000LL;
    // duration_cast truncates toward zero, so any part below 100 ns is dropped.
    const auto steps =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
            time.time_since_epoch());
    const long long value = steps.count() + kEpochDifference;
    // A moment before the FILETIME epoch cannot be expressed, so it gives false.
    if (value < 0) {
        return false;
    }
    FILETIME utc{};
    // FILETIME holds the 64-bit count as two 32-bit halves.
    utc.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFLL);
    utc.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return LocalCalendarFromFileTime(utc, local);
}

bool FileSystem::GetLastWriteTime(CalendarTime& time) const {
    // Access 0 asks only for metadata, and sharing read and write lets the file stay open
    // elsewhere while its time is read.
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Closes the handle on both returns below.
    const std::unique_ptr<void, HandleCloser> closer(file);
    FILETIME written{};
    return ::GetFileTime(file, nullptr, nullptr, &written) &&
           LocalCalendarFromFileTime(written, time);
}

bool FileSystem::Delete() const {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Only the not-found errors mean nothing is there; any other failure falls through to the
    // folder walk.
    if (attributes == INVALID_FILE_ATTRIBUTES && IsNotFound(::GetLastError())) {
        return true;
    }
    // Unreadable attributes (every bit set) count as a folder: the final check decides.
    if (attributes == INVALID_FILE_ATTRIBUTES || IsFolderToEnter(attributes)) {
        RemoveFolderRecursively();
        return IsGone(path.c_str());
    }
    // A folder that gets here has a reparse point, so RemoveDirectoryW removes the link itself and
    // not what it points to.
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? ::RemoveDirectoryW(path.c_str())
                             : ::DeleteFileW(path.c_str());
    if (removed) {
        return true;
    }
    // The error is saved before the text and the report and restored after, so the caller's
    // GetLastError still names the failure.
    const DWORD error = ::GetLastError();
    const String reason = GetLastErrorText();
    String message;
    message.Format(L"Unable to delete file: %s, reason: %s.", path.c_str(), reason.c_str());
    ReportFailure("FileSystem::Delete", message.c_str());
    ::SetLastError(error);
    return false;
}

void FileSystem::DeleteFiles() const {
    if (path.Length() == 0) {
        return;
    }
    for (const FolderEntry& entry : ListFolder(path.c_str())) {
        // Each real sub-folder is walked through its own FileSystem built from the entry's full
        // path. A reparse-point folder matches neither branch, so it is neither entered nor
        // deleted here; RemoveFolderRecursively removes it.
        if (IsFolderToEnter(entry.attributes)) {
            FileSystem child;
            child.AppendPath(entry.path.c_str());
            child.DeleteFiles();
        } else if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileEntry(entry.path);
        }
    }
}

void FileSystem::RemoveFolderRecursively() const {
    if (path.Length() == 0) {
        return;
    }
    DeleteFiles();
    for (const FolderEntry& entry : ListFolder(path.c_str())) {
        // Files that DeleteFiles left behind get one more try.
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileEntry(entry.path);
            continue;
        }
        // RemoveDirectoryW needs an empty folder, so one that still holds a folder is reported;
        // for a reparse-point folder it removes only the link.
        if (!::RemoveDirectoryW(entry.path.c_str())) {
            const String reason = GetLastErrorText();
            String message;
            message.Format(L"Unable to delete folder: %s, reason: %s.", entry.path.c_str(),
                           reason.c_str());
            ReportFailure("FileSystem::RemoveFolderRecursively", message.c_str());
        }
    }
    ::RemoveDirectoryW(path.c_str());
}

}  // namespace orvane
