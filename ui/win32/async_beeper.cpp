/*
 * Runs each accepted beep on one worker thread. Request sets the atomic flag and, under the mutex,
 * the pending bit, then wakes the worker; the worker plays the tone outside the lock and clears
 * the flag afterwards.
 */
#include "ui/win32/async_beeper.h"

#include <utility>

namespace orvane {

AsyncBeeper::AsyncBeeper(std::function<void()> toneToPlay)
    : tone(std::move(toneToPlay)), worker([this] { Run(); }) {}

AsyncBeeper::~AsyncBeeper() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
}

bool AsyncBeeper::Request() {
    // exchange returns the old value, so of concurrent requests only the first gets through.
    if (sounding.exchange(true)) return false;
    {
        std::lock_guard lock(mutex);
        pending = true;
    }
    wake.notify_one();
    return true;
}

void AsyncBeeper::Run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return pending || stopping; });
        // Pending is tested before stopping, so a beep requested just before destruction still
        // plays.
        if (pending) {
            pending = false;
            lock.unlock();
            tone();
            sounding.store(false);
            lock.lock();
            continue;
        }
        return;
    }
}

}  // namespace orvane
