/*
 * Backs Mutex with an unnamed Win32 mutex object, which its owning thread may acquire again. A
 * null handle means there is no object, and Lock and Unlock raise on it.
 */
#include <windows.h>

#include "foundation/exception.h"
#include "foundation/mutex.h"

namespace orvane {

Mutex::Mutex() {
    // FALSE: the creating thread does not own it yet.
    handle = ::CreateMutexW(nullptr, FALSE, nullptr);
    if (handle == nullptr) {
        const String reason = GetLastErrorText();
        RaiseError("Mutex::Mutex", L"Failed to create mutex, reason: %s", reason.c_str());
    }
}

Mutex::Mutex(Unallocated) noexcept {}

Mutex::~Mutex() {
    if (handle != nullptr) {
        ::CloseHandle(handle);
        handle = nullptr;
    }
}

void Mutex::Lock() {
    if (handle == nullptr) {
        RaiseError("Mutex::Lock", L"Attempted to lock an unallocated mutex.");
    }
    // WAIT_ABANDONED: the owner ended holding it, and the calling thread owns it now.
    const DWORD result = ::WaitForSingleObject(handle, INFINITE);
    // Only WAIT_OBJECT_0 or WAIT_ABANDONED mean the calling thread now owns it.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
        const String reason = GetLastErrorText();
        RaiseError("Mutex::Lock", L"Failed to acquire lock, reason: %s", reason.c_str());
    }
}

void Mutex::Unlock() {
    if (handle == nullptr) {
        RaiseError("Mutex::Unlock", L"Attempted to unlock an unallocated mutex.");
    }
    // ReleaseMutex fails when the calling thread does not own the mutex.
    if (!::ReleaseMutex(handle)) {
        const String reason = GetLastErrorText();
        RaiseError("Mutex::Unlock", L"Failed to release lock, reason: %s", reason.c_str());
    }
}

}  // namespace orvane
