#pragma once
// One path and the file operations the log aging pass needs: a clean path from text, a file's
// last-write time, and deleting a file or a whole folder.
//
// On Linux a separator is '/', a hidden file is one whose name starts with a full stop, and a
// regular file without write permission for its owner counts as read-only: `Delete` refuses it.
// Symbolic links are never followed when deleting: a link is removed, never what it points to.
//
// No operation throws on its own account; the reports go through `LogError`
// (diagnostics/logger.h), which can throw as that header says. An object has no lock: two
// threads must not share one while one of them changes its path.

#include <chrono>
#include <cstdint>

#include "foundation/string.h"

namespace orvane {

/// A moment as local calendar fields.
struct CalendarTime {
    int year = 0;
    int month = 0;  ///< 1..12
    int day = 0;    ///< 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

/// `time` as local calendar fields; false when the system cannot convert it.
bool ToLocalCalendarTime(std::chrono::system_clock::time_point time, CalendarTime& local);

class FileSystem {
public:
    /// The characters `AppendPath` keeps: every printable ASCII character except the space, '"',
    /// '\'', '*', ',' and '`'.
    static constexpr const wchar_t* kPathCharacters =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        L"@~!#$%^&()_-+={}[]|:;<>?/\\.";
    /// `AppendPath` takes characters only while the path has at most this many.
    static constexpr std::uint32_t kLongestPathBeforeAppend = 127;

    /// An empty path.
    FileSystem() = default;

    /// Appends `text` as a component: nothing for an empty (or null) text; otherwise '/' when the
    /// path is not empty, then the characters of `text` that are in `kPathCharacters`, with '\\'
    /// and '/' both becoming '/' and runs of them one. Characters are taken only while the path
    /// has at most 127 characters, so a path built on an empty object has at most 128. A separator
    /// at the very start of an empty path is kept as the root ("/tmp" stays absolute).
    void AppendPath(const wchar_t* text);

    /// The path ("" when empty).
    const wchar_t* Path() const noexcept { return path.c_str(); }

    /// The last-write time of what the path names, in local time. False when it cannot be read.
    bool GetLastWriteTime(CalendarTime& time) const;

    /// Deletes the file, link or folder tree at the path. True when nothing is left there (also
    /// when nothing was there). A file that cannot be deleted, a read-only one included, is
    /// reported ("FileSystem::Delete", "Unable to delete file: %s, reason: %s.") and gives false;
    /// `errno` then still tells why. A folder goes through `RemoveFolderRecursively`; its outcome
    /// is the final check whether the path is gone.
    bool Delete() const;

    /// Deletes every file (and link) in the folder at the path and in all folders below it, and
    /// leaves the folders. Failures are silent.
    void DeleteFiles() const;

    /// `DeleteFiles`, then removes the folders directly below the path and the folder itself. A
    /// sub-folder that cannot be removed (one that still holds a folder) is reported
    /// ("FileSystem::RemoveFolderRecursively", "Unable to delete folder: %s, reason: %s."); the
    /// removal of the folder itself is silent.
    void RemoveFolderRecursively() const;

private:
    String path;
};

}  // namespace orvane
