/*
 * Linux side of SynchronousPort::Read: one poll on the device and the process-wide interrupt
 * descriptor, then one read of what is there. The interrupt descriptor is made once by
 * PrepareInterruptWaits and kept in a lock-free atomic, so a signal handler can reach it through
 * InterruptWaits. Read errors are sorted into ReadEnd values by ErrorEnd.
 */
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "foundation/wake_up.h"
#include "serial/serial_device.h"
#include "serial/synchronous_device.h"

namespace orvane::synchronous_device {

namespace {

// -1 until PrepareInterruptWaits runs. poll ignores an entry with a negative descriptor, so
// WaitAndRead works before that, just without interrupts.
std::atomic<int> interruptWaits{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

ReadEnd ErrorEnd(int error) {
    if (error == EINTR) {
        return ReadEnd::Interrupted;
    }
    // A retry error is reported as TimedOut, so the caller treats it like an empty wait and may
    // wait again.
    if (serial_device::IsRetryError(error)) {
        return ReadEnd::TimedOut;
    }
    return serial_device::IsGoneError(error) ? ReadEnd::Gone : ReadEnd::Failed;
}

}  // namespace

void PrepareInterruptWaits() {
    // A second call keeps the descriptor made by the first.
    if (interruptWaits.load() < 0) {
        interruptWaits.store(MakeWakeUp());
    }
}

int InterruptWaitsDescriptor() { return interruptWaits.load(); }

void InterruptWaits() {
    const int descriptor = interruptWaits.load();
    if (descriptor >= 0) {
        SignalWakeUp(descriptor);
    }
}

ReadEnd WaitAndRead(const serial_line::Device& line, std::uint8_t* buffer, std::size_t capacity,
                    int milliseconds, std::size_t& received, std::uint32_t& error) {
    received = 0;
    error = 0;
    const int device = line.Get();
    pollfd entries[] = {{device, POLLIN, 0}, {InterruptWaitsDescriptor(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, milliseconds);
    if (ready < 0) {
        const int failure = errno;
        error = static_cast<std::uint32_t>(failure);
        return failure == EINTR ? ReadEnd::Interrupted : ReadEnd::Failed;
    }
    if (ready == 0) {
        return ReadEnd::TimedOut;
    }
    // The interrupt is checked before the device, so it wins even when data is ready too. The
    // descriptor stays readable, so every later wait also ends at once.
    if (entries[1].revents != 0) {
        return ReadEnd::Interrupted;
    }
    const pollfd& entry = entries[0];
    // poll counted this entry without POLLIN, so it reported a hang-up or error condition and
    // there is nothing to read.
    if ((entry.revents & POLLIN) == 0) {
        return ReadEnd::Gone;  // POLLHUP, POLLERR or POLLNVAL without data
    }
    const ssize_t got = ::read(device, buffer, capacity);
    if (got > 0) {
        received = static_cast<std::size_t>(got);
        return ReadEnd::Received;
    }
    if (got == 0) {
        return ReadEnd::Gone;  // end of file on a terminal is a hang-up that lasts for ever
    }
    const int failure = errno;
    error = static_cast<std::uint32_t>(failure);
    return ErrorEnd(failure);
}

}  // namespace orvane::synchronous_device
