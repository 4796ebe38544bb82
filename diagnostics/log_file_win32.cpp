/*
 * Backs the logger's queue event and log file with Win32 handles. Win32Event owns a manual-reset
 * event made by MakeQueueEvent. LogFile keeps its file handle as an integer in `file`, where
 * kNoOpenLogFile means none is open. After Open, the seek, position and write methods all act on
 * that handle's file pointer: SetFilePointerEx moves or reads it and WriteFile advances it, so
 * each write lands where the last seek left it.
 */
#include <windows.h>

#include <pthread.h>

#include <chrono>

#include "diagnostics/log_file.h"

namespace orvane {
namespace {

// A manual-reset event: a wait does not consume the signal; Reset clears it.
class Win32Event final : public QueueEvent {
public:
    explicit Win32Event(HANDLE handle_) : handle(handle_) {}
    ~Win32Event() override { Close(); }
    Win32Event(const Win32Event&) = delete;
    Win32Event& operator=(const Win32Event&) = delete;

    bool Set() override { return ::SetEvent(handle) != 0; }
    bool Reset() override { return ::ResetEvent(handle) != 0; }
    int Wait(std::chrono::milliseconds timeout) override {
        // Results other than signalled or timed out, such as WAIT_FAILED, map to kFailed.
        switch (::WaitForSingleObject(handle, static_cast<DWORD>(timeout.count()))) {
            case WAIT_OBJECT_0:
                return kSignalled;
            case WAIT_TIMEOUT:
                return kTimedOut;
            default:
                return kFailed;
        }
    }
    bool Close() override {
        // The first Close nulls the handle, so later calls, the destructor's included, return true
        // without a system call.
        if (handle == nullptr) {
            return true;
        }
        const bool closed = ::CloseHandle(handle) != 0;
        handle = nullptr;
        return closed;
    }

private:
    HANDLE handle;
};

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

bool Seek(std::intptr_t file, LONGLONG distance, DWORD method, std::uint64_t& position) {
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(Handle(file), move, &at, method)) {
        return false;
    }
    position = static_cast<std::uint64_t>(at.QuadPart);
    return true;
}

}  // namespace

std::unique_ptr<QueueEvent> MakeQueueEvent() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        return nullptr;
    }
    return std::make_unique<Win32Event>(event);
}

bool LogFile::Open(const String& name, Access access) {
    // Reopening, as the logger does at the size limit, first releases the previous handle.
    Close();
    const DWORD rights =
        access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : DWORD{GENERIC_WRITE};
    // OPEN_ALWAYS creates a missing file and opens an existing one without truncating it; shared
    // read and write let other handles use the file while it is open.
    const HANDLE handle =
        ::CreateFileW(name.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    file = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

void LogFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(Handle(file));
        file = kNoOpenLogFile;
    }
}

bool LogFile::IsOpen() const { return file != kNoOpenLogFile; }

bool LogFile::SeekTo(std::uint64_t offset) {
    std::uint64_t position = 0;
    return Seek(file, static_cast<LONGLONG>(offset), FILE_BEGIN, position);
}

bool LogFile::SeekToEnd(std::uint64_t& end) { return Seek(file, 0, FILE_END, end); }

bool LogFile::Position(std::uint64_t& position) const {
    return Seek(file, 0, FILE_CURRENT, position);
}

bool LogFile::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // WriteFile may write less than asked, so the loop resumes at data + done: if 6 of 10
        // bytes are written, the next call sends the last 4. A call that succeeds but writes
        // nothing counts as failure, or the loop would never end.
        if (!::WriteFile(Handle(file), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                         &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

OpenLogFile LogFile::Native() const { return file; }

void NameThread(std::thread& thread, const char* name) {
    ::pthread_setname_np(thread.native_handle(), name);
}

}  // namespace orvane
