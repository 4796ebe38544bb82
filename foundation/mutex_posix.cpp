/*
 * Backs Mutex with a pthread mutex that is made recursive and robust, and turns each pthread
 * failure into a raised error carrying the system's text. allocated records whether the handle was
 * initialised; Lock and Unlock raise without it.
 */
#include "foundation/mutex.h"

#include <cerrno>

#include "foundation/exception.h"

namespace orvane {
namespace {

// Raises with the system's text for the pthread result `code`.
[[noreturn]] void RaiseSystemError(const char* function, const wchar_t* format, int code) {
    // pthread calls return their error instead of setting errno, so the code is placed in errno
    // for GetLastErrorText to describe.
    errno = code;
    const String reason = GetLastErrorText();
    RaiseError(function, format, reason.c_str());
}

}  // namespace

Mutex::Mutex() {
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0) {
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        result = pthread_mutex_init(&handle, &attributes);
        // The attribute object is needed only while initialising, so it is destroyed whether init
        // succeeded or not.
        pthread_mutexattr_destroy(&attributes);
    }
    if (result != 0) {
        RaiseSystemError("Mutex::Mutex", L"Failed to create mutex, reason: %s", result);
    }
    // Set only after init succeeded, so the destructor never destroys an uninitialised mutex.
    allocated = true;
}

Mutex::Mutex(Unallocated) noexcept {}

Mutex::~Mutex() {
    if (allocated) {
        pthread_mutex_destroy(&handle);
        allocated = false;
    }
}

void Mutex::Lock() {
    if (!allocated) {
        RaiseError("Mutex::Lock", L"Attempted to lock an unallocated mutex.");
    }
    const int result = pthread_mutex_lock(&handle);
    // Unless it is marked consistent, the next unlock leaves the mutex unrecoverable for every
    // thread.
    if (result == EOWNERDEAD) {
        // The owner died holding it; as on a wait that returns "abandoned", we own it now.
        pthread_mutex_consistent(&handle);
        return;
    }
    if (result != 0) {
        RaiseSystemError("Mutex::Lock", L"Failed to acquire lock, reason: %s", result);
    }
}

void Mutex::Unlock() {
    if (!allocated) {
        RaiseError("Mutex::Unlock", L"Attempted to unlock an unallocated mutex.");
    }
    const int result = pthread_mutex_unlock(&handle);
    if (result != 0) {
        RaiseSystemError("Mutex::Unlock", L"Failed to release lock, reason: %s", result);
    }
}

}  // namespace orvane
