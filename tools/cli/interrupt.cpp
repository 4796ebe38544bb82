/*
 * Keeps the interrupt state that the platform handlers write and the commands read: a count, how
 * many interrupts end the work, and a hang-up flag. Handlers only add to or store lock-free
 * atomics.
 */
#include "tools/cli/interrupt.h"

#include <atomic>

namespace orvane::cli {
namespace {

std::atomic<int> interrupts{0};
std::atomic<int> interruptsThatEndWork{1};
std::atomic<bool> hungUp{false};
static_assert(std::atomic<int>::is_always_lock_free, "changed from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "changed from a signal handler");

}  // namespace

void CountInterrupt(bool endsWorkAtOnce) {
    if (endsWorkAtOnce) {
        hungUp.store(true);
    }
    interrupts.fetch_add(1);
}

void SetInterruptsThatEndWork(int count) { interruptsThatEndWork.store(count); }

int InterruptCount() { return interrupts.load(); }

bool InterruptRequested() {
    // With the default of 1 the first interrupt ends the work; with 2, the second. A hang-up ends
    // it at once.
    return hungUp.load() || interrupts.load() >= interruptsThatEndWork.load();
}

}  // namespace orvane::cli
