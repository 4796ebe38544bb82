#pragma once
// A file that rows are appended to whole, by this program and by others at the same time. The
// path is checked before anything else happens, and the file is made only with its first row.
// Each append takes an exclusive lock on the file (waiting for another program's lock until it is
// let go or an interrupt comes), writes in one write and flushes the file to the disk before it
// lets go. A row that could not be written whole is cut off again, so the file never ends in half
// a row. One thread uses an object; nothing here throws.

#include <chrono>
#include <string>
#include <string_view>

namespace orvane::cli {

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();  // closes
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    /// Checks that rows may go to `path` and creates nothing. A path that does not exist yet is
    /// fine when its folder exists and may take a new file. An existing one must be a regular file
    /// (not a symbolic link, FIFO, device or folder; on Windows a file on a disk, not a reparse
    /// point) that this program may read and write, and when it is not empty its first line must
    /// be `header` (which ends in CR LF). False, with `error` saying why and what to do, when not.
    bool Prepare(const std::string& path, const std::string& header, std::string& error);

    /// Under the lock: creates the file when it is not there, checks its first line again, writes
    /// the header first when the file is empty and a line end (CR LF) first when its last line has
    /// none, then `row`, as one write, and flushes the file to the disk. A lock held by another
    /// program is waited for, said once per object on standard error; an interrupt
    /// (InterruptRequested) ends the wait. False, with `error`, when the row is not in the file;
    /// no part of it is then.
    bool Append(const std::string& row, std::string& error);

private:
    enum class LockTry { Locked, HeldElsewhere, Failed };

    bool OpenForRows(std::string& error);
    bool Lock(std::string& error);
    LockTry TryLock(std::string& error);
    void Unlock();
    bool AppendLocked(const std::string& row, std::string& error);
    // Sleeps for `pause`, or less when an interrupt comes.
    static void PauseForInterrupts(std::chrono::milliseconds pause);
    void Close();

#if defined(_WIN32)
    void* handle = nullptr;
#else
    int fd = -1;
#endif
    std::string path;
    std::string header;
    std::string shownPath;
    bool waitSaid = false;
};

/// The texts both platforms say, and the decisions they share.
namespace record_file {

/// True when `start`, the first bytes of a file (at least those of a header line), begins with
/// `header`'s line: the same text, then CR LF, LF, or the end of `start`.
bool StartsWithHeader(std::string_view start, std::string_view header);

/// The path as messages show it: in double quotes, as ShowDevicePath shows it.
std::string ShownPath(const std::string& path);

std::string LinkRefusal(const std::string& shownPath);
std::string NotRegularRefusal(const std::string& shownPath);
std::string ForeignRefusal(const std::string& shownPath);
std::string CannotCreate(const std::string& shownPath, const std::string& reason);
std::string CannotOpen(const std::string& shownPath, const std::string& reason);
/// Said once on standard error when another program holds the lock.
std::string WaitingNotice(const std::string& shownPath);
std::string Interrupted(const std::string& shownPath);
std::string CannotLock(const std::string& shownPath, const std::string& reason);
std::string CannotWrite(const std::string& shownPath, const std::string& reason);
std::string CannotFlush(const std::string& shownPath, const std::string& reason);

}  // namespace record_file

}  // namespace orvane::cli
