/*
 * Appends rows to a record file on POSIX systems. Open creates or opens the file in append mode
 * and accepts only a regular file. Append takes an exclusive flock through FileLock and reads the
 * file size under that lock to decide whether the header goes first. It then writes everything
 * with WriteAll, truncates back to the old size if that fails, and fsyncs. The lock is released
 * only when FileLock is destroyed at the end of Append, after the flush.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "tools/cli/record_file.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

std::string SystemText(int error) { return EncodeUtf8(GetErrorText(error).c_str()); }

// Holds the file's lock for its life.
class FileLock {
public:
    explicit FileLock(int file) : fd(file) {
        int result = 0;
        // An interrupted wait for the lock is retried, since a signal is not a failure to lock.
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        locked = result == 0;
        // errno is captured at once, before any later call can change it.
        lockError = locked ? 0 : errno;
    }
    ~FileLock() {
        if (locked) {
            ::flock(fd, LOCK_UN);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Locked() const { return locked; }
    int Error() const { return lockError; }

private:
    int fd;
    bool locked = false;
    int lockError = 0;
};

// Writes all of `text`; false with errno set when a write failed.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is simply retried. A write of zero bytes is reported as ENOSPC so
        // that the caller still gets a reason.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        // A short write continues from where it stopped. If 60 of 100 bytes are written, the next
        // call writes the remaining 40 from offset 60.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

RecordFile::~RecordFile() { Close(); }

void RecordFile::Close() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool RecordFile::Open(const std::string& path, std::string& error) {
    Close();
    // Built before opening, so that every error message can name the path.
    shownPath = "\"" + EscapeForTerminal(DecodeUtf8(path)) + "\"";
    // O_APPEND puts each write at the current end, even after another program has appended.
    // O_CLOEXEC keeps the descriptor out of child processes, O_NOCTTY stops a terminal device from
    // becoming the controlling terminal, and 0644 (less the umask) applies only to a new file.
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    const int openError = errno;
    if (fd < 0) {
        error = "cannot open the record " + shownPath + ": " + SystemText(openError) + ".";
        return false;
    }
    struct stat status {};
    // Rejects anything but a regular file, such as a pipe or a device, which could not be
    // truncated back or sized.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        error = "the record " + shownPath + " is not a file.";
        return false;
    }
    return true;
}

bool RecordFile::Append(const std::string& header, const std::string& row, std::string& error) {
    // The lock lives until Append returns, covering the size check, the write, any truncation and
    // the fsync.
    const FileLock lock(fd);
    struct stat status {};
    if (!lock.Locked() || ::fstat(fd, &status) != 0) {
        error = "cannot lock the record " + shownPath + ": " + SystemText(lock.Error()) + ".";
        return false;
    }
    // The size is read under the lock, so two writers cannot both find the file empty and both
    // write the header.
    const std::string text = status.st_size == 0 ? header + row : row;
    if (!WriteAll(fd, text)) {
        // Saved before ftruncate, which could overwrite errno.
        const int writeError = errno;
        // Half a row would spoil the next one: the lock is still held, so cut it off again.
        (void)::ftruncate(fd, status.st_size);
        error = "cannot write to the record " + shownPath + ": " + SystemText(writeError) + ".";
        return false;
    }
    // The flush happens while the lock is still held, so the row is on disk before another writer
    // can append.
    if (::fsync(fd) != 0) {
        const int syncError = errno;
        error =
            "cannot flush the record " + shownPath + " to the disk: " + SystemText(syncError) + ".";
        return false;
    }
    return true;
}

}  // namespace orvane::cli
