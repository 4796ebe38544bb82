/*
 * Returns the Windows tick count directly, which also wraps at 32 bits.
 */
#include <windows.h>

#include "foundation/tick_source.h"

namespace orvane {

std::uint32_t PlatformTickCount() { return ::GetTickCount(); }

}  // namespace orvane
