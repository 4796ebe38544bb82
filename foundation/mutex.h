#pragma once
// The lock between threads: a recursive mutex that only its owner can release and that stays
// usable when its owner dies holding it. Lock and unlock pair through `MutexGuard`.

#ifndef _WIN32
#include <pthread.h>
#endif

namespace orvane {

class Mutex {
public:
    /// Throws `Exception` ("Mutex::Mutex", "Failed to create mutex, reason: %s") when the system
    /// cannot make the mutex.
    Mutex();
    /// A mutex without a system object: every `Lock` raises. For exercising that invariant.
    struct Unallocated {};
    explicit Mutex(Unallocated) noexcept;
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /// Waits without limit. A thread that holds the mutex may lock it again. When the previous
    /// owner ended while holding it, the lock succeeds and the calling thread owns it. Throws
    /// ("Mutex::Lock", "Attempted to lock an unallocated mutex.") without a system object, and
    /// ("Mutex::Lock", "Failed to acquire lock, reason: %s") when the wait fails outright, so that
    /// no guarded block runs without the lock.
    void Lock();
    /// Throws ("Mutex::Unlock", "Attempted to unlock an unallocated mutex.") without a system
    /// object, and ("Mutex::Unlock", "Failed to release lock, reason: %s") when the calling thread
    /// does not own the mutex.
    void Unlock();

private:
#ifdef _WIN32
    void* handle = nullptr;  ///< the Win32 mutex object; null without one
#else
    pthread_mutex_t handle{};
    bool allocated = false;
#endif
};

/// Locks a `Mutex` for the life of a block. A failed unlock is traced and dropped: the destructor
/// never throws. Destroy a guard on the thread that made it.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex);
    ~MutexGuard();
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mutex;
};

}  // namespace orvane
