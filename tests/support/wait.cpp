/*
 * Polls a condition until it holds or a steady-clock deadline passes.
 */
#include "support/wait.h"

#include <thread>

namespace orvane::testing {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::microseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so even a zero timeout evaluates it once. A
    // true result returns without sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace orvane::testing
