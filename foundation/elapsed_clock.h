#pragma once
// The process-wide millisecond clock.

#include <cstdint>

namespace orvane {

/// The system tick count: milliseconds of the monotonic clock as an unsigned 32-bit number, which
/// wraps after about 49.7 days.
std::uint32_t SystemTickCount();

/// Milliseconds since the first call in the process, which returns 0 and fixes the start (safely
/// when several threads make the first call at once). Take differences of results in unsigned
/// 32-bit arithmetic: they stay right across the wrap of the tick count.
std::uint32_t ElapsedMilliseconds();

/// Tests only: adds `tickBias` to every tick count from now on and forgets the start, so that the
/// next `ElapsedMilliseconds` starts again at 0. A bias near 2^32 makes the tick count wrap soon.
void RestartElapsedClockForTesting(std::uint32_t tickBias);

/// Tests only: moves the tick count `milliseconds` ahead, keeping the start, as if that much time
/// had passed.
void AdvanceTickCountForTesting(std::uint32_t milliseconds);

}  // namespace orvane
