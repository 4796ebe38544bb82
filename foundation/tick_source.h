#pragma once
// The platform's millisecond tick count, before the test bias of elapsed_clock.h.

#include <cstdint>

namespace orvane {

/// Milliseconds of a monotonic clock as unsigned 32 bits: `GetTickCount` on Windows, the steady
/// clock on Linux.
std::uint32_t PlatformTickCount();

}  // namespace orvane
