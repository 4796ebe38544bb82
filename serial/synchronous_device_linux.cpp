#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "serial/serial_device.h"
#include "serial/synchronous_device.h"

namespace orvane::synchronous_device {

namespace {

ReadEnd ErrorEnd(int error) {
    if (error == EINTR) {
        return ReadEnd::Interrupted;
    }
    if (serial_device::IsRetryError(error)) {
        return ReadEnd::TimedOut;
    }
    return serial_device::IsGoneError(error) ? ReadEnd::Gone : ReadEnd::Failed;
}

}  // namespace

ReadEnd WaitAndRead(const serial_line::Device& line, std::uint8_t* buffer, std::size_t capacity,
                    int milliseconds, std::size_t& received, std::uint32_t& error) {
    received = 0;
    error = 0;
    const int device = line.Get();
    pollfd entry{device, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    if (ready < 0) {
        const int failure = errno;
        error = static_cast<std::uint32_t>(failure);
        return failure == EINTR ? ReadEnd::Interrupted : ReadEnd::Failed;
    }
    if (ready == 0) {
        return ReadEnd::TimedOut;
    }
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
