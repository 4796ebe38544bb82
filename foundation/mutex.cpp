#include "foundation/mutex.h"

namespace orvane {

MutexGuard::MutexGuard(Mutex& mutex_) : mutex(mutex_) { mutex.Lock(); }

MutexGuard::~MutexGuard() {
    try {
        mutex.Unlock();
    } catch (...) {
        // Already traced by RaiseError; a guard never throws.
    }
}

}  // namespace orvane
