/*
 * POSIX parts of the logger. The queue event wraps a wake-up descriptor, LogFile keeps a raw
 * descriptor in an intptr_t, and threads are named through pthreads. Opening with O_DSYNC makes
 * each write return only once its data is on disk, and O_CLOEXEC keeps the descriptor out of child
 * processes. Native hands the same descriptor to the aging pass, which uses it to spare the open
 * file.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "diagnostics/log_file.h"
#include "foundation/code_pages.h"
#include "foundation/wake_up.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;

// A manual-reset event on a wake-up descriptor.
class EventFdEvent final : public QueueEvent {
public:
    explicit EventFdEvent(int descriptor_) : descriptor(descriptor_) {}
    ~EventFdEvent() override {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    EventFdEvent(const EventFdEvent&) = delete;
    EventFdEvent& operator=(const EventFdEvent&) = delete;

    bool Set() override { return SignalWakeUp(descriptor); }
    bool Reset() override { return ClearWakeUp(descriptor); }
    int Wait(milliseconds timeout) override {
        pollfd wait{descriptor, POLLIN, 0};
        const int result = ::poll(&wait, 1, static_cast<int>(timeout.count()));
        // poll only reports that the descriptor is readable and does not consume it. The event
        // therefore stays signalled for every waiter until Reset clears it.
        if (result > 0) {
            return kSignalled;
        }
        // A signal that interrupts the wait ends it early, as a time-out would.
        return result == 0 || errno == EINTR ? kTimedOut : kFailed;
    }
    bool Close() override {
        const int result = ::close(descriptor);
        // Marking the event closed here keeps the destructor from closing the same descriptor a
        // second time.
        descriptor = -1;
        return result == 0;
    }

private:
    int descriptor;
};

int Descriptor(std::intptr_t file) { return static_cast<int>(file); }

}  // namespace

std::unique_ptr<QueueEvent> MakeQueueEvent() {
    const int descriptor = MakeWakeUp();
    if (descriptor < 0) {
        return nullptr;
    }
    return std::make_unique<EventFdEvent>(descriptor);
}

bool LogFile::Open(const String& name, Access access) {
    // Closing first means reopening never leaks the previous descriptor.
    Close();
    const int mode = access == Access::ReadWrite ? O_RDWR : O_WRONLY;
    // On failure open gives -1, which equals kNoOpenLogFile, so IsOpen reports false and errno is
    // left for GetLastErrorText.
    file = ::open(EncodeUtf8(name.c_str()).c_str(), mode | O_CREAT | O_DSYNC | O_CLOEXEC, 0644);
    return IsOpen();
}

void LogFile::Close() {
    if (IsOpen()) {
        ::close(Descriptor(file));
        file = kNoOpenLogFile;
    }
}

bool LogFile::IsOpen() const { return file >= 0; }

bool LogFile::SeekTo(std::uint64_t offset) {
    return ::lseek(Descriptor(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool LogFile::SeekToEnd(std::uint64_t& end) {
    const off_t position = ::lseek(Descriptor(file), 0, SEEK_END);
    // When the seek fails, `end` is set to 0 rather than left unset.
    end = position >= 0 ? static_cast<std::uint64_t>(position) : 0;
    return position >= 0;
}

bool LogFile::Position(std::uint64_t& position) const {
    const off_t at = ::lseek(Descriptor(file), 0, SEEK_CUR);
    position = at >= 0 ? static_cast<std::uint64_t>(at) : 0;
    return at >= 0;
}

bool LogFile::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(Descriptor(file), bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a partial write continues from `done` until every
        // byte is out.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

OpenLogFile LogFile::Native() const { return file; }

void NameThread(std::thread& thread, const char* name) {
    ::pthread_setname_np(thread.native_handle(), name);
}

}  // namespace orvane
