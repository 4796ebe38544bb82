/*
 * Reports steady-clock milliseconds cut to 32 bits, so the count wraps about every 49.7 days.
 */
#include <chrono>

#include "foundation/tick_source.h"

namespace orvane {

std::uint32_t PlatformTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace orvane
