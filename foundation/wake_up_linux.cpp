/*
 * Wraps a Linux eventfd: each signal adds 1 to its counter, and the descriptor stays readable
 * while that counter is nonzero.
 */
#include "foundation/wake_up.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace orvane {

int MakeWakeUp() { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

bool SignalWakeUp(int descriptor) {
    const std::uint64_t one = 1;
    return ::write(descriptor, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

bool ClearWakeUp(int descriptor) {
    std::uint64_t count = 0;
    // One read returns the whole count and zeroes it, so three signals clear at once.
    if (::read(descriptor, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return true;
    return errno == EAGAIN;  // not signalled: already clear
}

}  // namespace orvane
