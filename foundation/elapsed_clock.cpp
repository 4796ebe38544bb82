/*
 * Keeps a process-wide start tick and a test bias in two atomics: SystemTickCount adds the bias to
 * the platform count, and ElapsedMilliseconds subtracts the start it fixes on its first call.
 */
#include "foundation/elapsed_clock.h"

#include <atomic>

#include "foundation/tick_source.h"

namespace orvane {
namespace {

// A stored start is a 32-bit tick held in 64 bits, so it is never negative and never equals this
// marker.
constexpr std::int64_t kNoStart = -1;

std::atomic<std::uint32_t> tickBias{0};
std::atomic<std::int64_t> start{kNoStart};

}  // namespace

std::uint32_t SystemTickCount() {
    return PlatformTickCount() + tickBias.load(std::memory_order_relaxed);
}

std::uint32_t ElapsedMilliseconds() {
    const std::uint32_t tick = SystemTickCount();
    std::int64_t fixed = start.load(std::memory_order_acquire);
    if (fixed == kNoStart) {
        // Only one first call wins; the others read the start it stored.
        if (start.compare_exchange_strong(fixed, tick, std::memory_order_acq_rel)) {
            return 0;
        }
    }
    // After a lost exchange `fixed` holds the winner's start. Unsigned subtraction survives the
    // wrap: start 0xFFFFFF00 and tick 0x00000100 give 0x200, that is 512.
    return tick - static_cast<std::uint32_t>(fixed);
}

void RestartElapsedClockForTesting(std::uint32_t bias) {
    tickBias.store(bias, std::memory_order_relaxed);
    start.store(kNoStart, std::memory_order_release);
}

void AdvanceTickCountForTesting(std::uint32_t milliseconds) {
    tickBias.fetch_add(milliseconds, std::memory_order_relaxed);
}

}  // namespace orvane
