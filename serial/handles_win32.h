#pragma once
// What the Win32 serial files share besides the line itself: owned handles, a manual-reset event,
// and the trace of a failed call with the system's text for its error.

#include <windows.h>

#include <string>
#include <utility>

namespace orvane {

/// A handle owned by one object: closed when the owner lets go of it. Empty is
/// INVALID_HANDLE_VALUE (what CreateFileW gives on failure).
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(HANDLE owned) noexcept : handle(owned) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle(std::exchange(other.handle, INVALID_HANDLE_VALUE)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.handle, INVALID_HANDLE_VALUE));
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const noexcept { return handle; }
    bool Valid() const noexcept { return handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const noexcept { return Valid(); }

    void Reset(HANDLE owned = INVALID_HANDLE_VALUE) noexcept {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
        handle = owned;
    }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

/// A manual-reset event, not signalled at first. Get() is nullptr when it could not be created
/// (GetLastError says why).
class Event {
public:
    Event() : handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE Get() const { return handle; }

private:
    HANDLE handle;
};

/// The event synchronous_device::InterruptWaits sets (and never resets): every interruptible
/// wait waits on it too.
HANDLE InterruptWaitsEvent();

/// Traces `format` (two %s: `path`, then the system's text for the calling thread's last error)
/// and gives that error.
DWORD TraceLastError(const wchar_t* format, const std::wstring& path);

}  // namespace orvane
