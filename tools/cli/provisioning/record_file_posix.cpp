#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "tools/cli/provisioning/record_file.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

using namespace record_file;

// Never through a link, and never waiting on a FIFO or a device to open.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string SystemText(int error) { return EncodeUtf8(GetErrorText(error).c_str()); }

// The folder a new file at `path` goes into.
std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Up to `size` bytes from `offset`: fewer at the end of the file or on an error.
std::string ReadAt(int fd, off_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read =
            ::pread(fd, bytes.data() + got, size - got, offset + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// Why the open file `fd` may take no rows; empty when it may.
std::string Refusal(int fd, const std::string& header, const std::string& shownPath) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return NotRegularRefusal(shownPath);
    }
    if (status.st_size > 0 && !StartsWithHeader(ReadAt(fd, 0, header.size()), header)) {
        return ForeignRefusal(shownPath);
    }
    return {};
}

// Writes all of `text`; false with errno set when a write failed.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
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

bool RecordFile::Prepare(const std::string& recordPath, const std::string& headerLine,
                         std::string& error) {
    Close();
    path = recordPath;
    header = headerLine;
    shownPath = ShownPath(path);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        const int statError = errno;
        if (statError != ENOENT) {
            error = CannotOpen(shownPath, SystemText(statError));
            return false;
        }
        if (::access(FolderOf(path).c_str(), W_OK | X_OK) != 0) {
            error = CannotCreate(shownPath, SystemText(errno));
            return false;
        }
        return true;
    }
    if (S_ISLNK(status.st_mode)) {
        error = LinkRefusal(shownPath);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = NotRegularRefusal(shownPath);
        return false;
    }
    const int file = ::open(path.c_str(), O_RDWR | kOpenFlags);
    if (file < 0) {
        const int openError = errno;
        error = openError == ELOOP ? LinkRefusal(shownPath)
                                   : CannotOpen(shownPath, SystemText(openError));
        return false;
    }
    error = Refusal(file, header, shownPath);
    ::close(file);
    return error.empty();
}

bool RecordFile::OpenForRows(std::string& error) {
    if (fd >= 0) {
        return true;
    }
    // A write beyond the file-size limit would end the process by SIGXFSZ; ignored, the write
    // fails with EFBIG and the row is cut off as after any failed write.
    ::signal(SIGXFSZ, SIG_IGN);
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | kOpenFlags, 0644);
    if (fd < 0) {
        const int openError = errno;
        error = openError == ELOOP ? LinkRefusal(shownPath)
                                   : CannotCreate(shownPath, SystemText(openError));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        error = NotRegularRefusal(shownPath);
        return false;
    }
    return true;
}

RecordFile::LockTry RecordFile::TryLock(std::string& error) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return LockTry::Locked;
        }
        const int lockError = errno;
        if (lockError == EWOULDBLOCK) {
            return LockTry::HeldElsewhere;
        }
        if (lockError != EINTR) {
            error = CannotLock(shownPath, SystemText(lockError));
            return LockTry::Failed;
        }
    }
}

void RecordFile::Unlock() { ::flock(fd, LOCK_UN); }

// The command's thread keeps the interrupts blocked outside its waits (PortWatch), so they are let
// in here, only while it sleeps: one that came before is pending and ends the sleep at once.
void RecordFile::PauseForInterrupts(std::chrono::milliseconds pause) {
    sigset_t during{};
    ::pthread_sigmask(SIG_BLOCK, nullptr, &during);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigdelset(&during, signalNumber);
    }
    const timespec timeout{0, static_cast<long>(pause.count()) * 1000000L};
    (void)::ppoll(nullptr, 0, &timeout, &during);
}

bool RecordFile::AppendLocked(const std::string& row, std::string& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = CannotWrite(shownPath, SystemText(errno));
        return false;
    }
    std::string text;
    if (status.st_size == 0) {
        text = header;
    } else if (!StartsWithHeader(ReadAt(fd, 0, header.size()), header)) {
        error = ForeignRefusal(shownPath);
        return false;
    } else if (ReadAt(fd, status.st_size - 1, 1) != "\n") {
        text = "\r\n";  // the last line lacks its end: the row starts a line of its own
    }
    text += row;
    if (!WriteAll(fd, text)) {
        const int writeError = errno;
        // Half a row would spoil the next one: the lock is still held, so cut it off again.
        (void)::ftruncate(fd, status.st_size);
        error = CannotWrite(shownPath, SystemText(writeError));
        return false;
    }
    if (::fsync(fd) != 0) {
        error = CannotFlush(shownPath, SystemText(errno));
        return false;
    }
    return true;
}

}  // namespace orvane::cli
