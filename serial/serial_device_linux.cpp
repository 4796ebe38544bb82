/*
 * Implements serial_device over termios, ioctl, flock and poll. OpenExclusive first probes the
 * node read-only and refuses anything that is not a character terminal of its own, then opens it
 * read-write, takes a nonblocking flock and sets TIOCEXCL. SaveSettings, ConfigureLine and
 * RestoreSettings bracket a session: the termios found at open is kept as bytes and put back on
 * close. Reads never block in the driver; the waits happen in poll, where a wake-up descriptor can
 * end them.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "foundation/wake_up.h"
#include "serial/serial_device.h"

namespace orvane::serial_device {
namespace {

constexpr speed_t kLineSpeed = B115200;

void MakeRaw115200(termios& settings) {
    ::cfmakeraw(&settings);
    // cfmakeraw leaves CSTOPB and CRTSCTS as they were, so one stop bit and no hardware flow
    // control are set here.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    // cfmakeraw clears IXON only; IXOFF and IXANY are cleared here so that no software flow
    // control remains.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // Reads never wait in the driver: the receive thread waits in poll, where Close can wake it.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, kLineSpeed);
    ::cfsetospeed(&settings, kLineSpeed);
}

// tcsetattr succeeds when any one of the changes took; read back what matters.
bool TookSettings(const termios& settings) {
    // Masking these bits and comparing with CS8 checks 8 data bits, no parity, one stop bit and no
    // RTS/CTS in one test.
    const tcflag_t framing = CSIZE | PARENB | CSTOPB | CRTSCTS;
    return ::cfgetospeed(&settings) == kLineSpeed && (settings.c_cflag & framing) == CS8 &&
           (settings.c_iflag & (IXON | IXOFF)) == 0;
}

// Nodes that answer the terminal calls for another terminal than their own.
struct StandInRange {
    unsigned int major;
    unsigned int firstMinor;
    unsigned int lastMinor;
};
constexpr StandInRange kStandIns[] = {
    {5, 0, 2},   // /dev/tty, /dev/console, /dev/ptmx
    {4, 0, 63},  // the virtual consoles /dev/tty0 to /dev/tty63
};

}  // namespace

bool IsTerminalStandIn(unsigned int deviceMajor, unsigned int deviceMinor) {
    return std::any_of(std::begin(kStandIns), std::end(kStandIns), [&](const StandInRange& range) {
        return deviceMajor == range.major && deviceMinor >= range.firstMinor &&
               deviceMinor <= range.lastMinor;
    });
}

namespace {

// Looks at `path` without write access and without blocking (a FIFO opens at once read-only):
// only a terminal of its own is a serial line.
int ProbeTerminal(const std::string& path, UniqueFd& probe) {
    // O_NONBLOCK also keeps the open from waiting for carrier on a modem line; O_NOCTTY keeps the
    // node from becoming the controlling terminal.
    probe.Reset(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!probe) {
        return errno;
    }
    struct stat status {};
    if (::fstat(probe.Get(), &status) != 0) {
        return errno;
    }
    if (!S_ISCHR(status.st_mode) || ::isatty(probe.Get()) == 0 ||
        IsTerminalStandIn(major(status.st_rdev), minor(status.st_rdev))) {
        return ENOTTY;
    }
    return 0;
}

}  // namespace

int OpenExclusive(const std::string& path, UniqueFd& device) {
    // Kept open until the real open is done, so that a serial line sees one open, not two.
    UniqueFd probe;
    if (const int error = ProbeTerminal(path, probe); error != 0) {
        return error;
    }
    UniqueFd opened(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened) {
        return errno;
    }
    // LOCK_NB makes a held lock fail at once; EWOULDBLOCK is reported as EBUSY, the code the
    // header promises for a port held elsewhere.
    if (::flock(opened.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? EBUSY : errno;
    }
    // A node that is no terminal has no exclusive mode; reading its settings says what it is.
    if (::ioctl(opened.Get(), TIOCEXCL) != 0 && errno != ENOTTY) {
        return errno;
    }
    // Only a fully opened device is handed over; on any early return `opened` and `probe` close
    // their descriptors and `device` keeps what it held.
    device = std::move(opened);
    return 0;
}

void ReleaseExclusive(int device) {
    // errno is kept so that a failing TIOCNXCL does not change what the caller reads afterwards.
    const int saved = errno;
    ::ioctl(device, TIOCNXCL);
    errno = saved;
}

std::vector<std::uint8_t> SaveSettings(int device) {
    termios settings{};
    if (::tcgetattr(device, &settings) != 0) {
        return {};
    }
    // The record is the raw termios bytes; RestoreSettings accepts only a record of exactly this
    // size.
    std::vector<std::uint8_t> saved(sizeof settings);
    std::memcpy(saved.data(), &settings, sizeof settings);
    return saved;
}

void RestoreSettings(int device, const std::vector<std::uint8_t>& saved) {
    if (saved.size() != sizeof(termios)) {
        return;
    }
    termios settings{};
    std::memcpy(&settings, saved.data(), sizeof settings);
    const int savedErrno = errno;
    ::tcsetattr(device, TCSANOW, &settings);
    errno = savedErrno;
}

LineResult ConfigureLine(int device) {
    termios settings{};
    if (::tcgetattr(device, &settings) != 0) {
        return {errno, LineStep::ReadSettings};
    }
    MakeRaw115200(settings);
    if (::tcsetattr(device, TCSANOW, &settings) != 0) {
        return {errno, LineStep::ApplySettings};
    }
    // Read back into a separate struct so that the check sees what the driver kept, not what was
    // asked for.
    termios applied{};
    if (::tcgetattr(device, &applied) != 0) {
        return {errno, LineStep::ApplySettings};
    }
    if (!TookSettings(applied)) {
        return {EINVAL, LineStep::ApplySettings};
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    // ENOTTY and EINVAL come from devices without modem lines, which are not errors here.
    if (::ioctl(device, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        return {errno, LineStep::ClearModemLines};
    }
    if (::tcflush(device, TCIFLUSH) != 0) {
        return {errno, LineStep::DiscardInput};
    }
    return {};
}

int CreateWakeUp(UniqueFd& wakeUp) {
    wakeUp.Reset(MakeWakeUp());
    return wakeUp ? 0 : errno;
}

void WakeUp(int wakeUp) { SignalWakeUp(wakeUp); }

int BytesWaiting(int device, std::uint32_t& count) {
    int waiting = 0;
    if (::ioctl(device, FIONREAD, &waiting) != 0) {
        return errno;
    }
    // A negative count is reported as 0.
    count = waiting > 0 ? static_cast<std::uint32_t>(waiting) : 0;
    return 0;
}

bool HungUp(int device) {
    // No events are requested: poll reports POLLHUP, POLLERR and POLLNVAL anyway, and the zero
    // timeout makes this a check, not a wait.
    pollfd entry{device, 0, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

WaitResult WaitReadable(int device, int wakeUp, int milliseconds) {
    pollfd entries[2] = {{device, POLLIN, 0}, {wakeUp, POLLIN, 0}};
    const int ready = ::poll(entries, 2, milliseconds);
    if (ready < 0) {
        // An interrupted poll counts as a timeout, so the caller simply waits again.
        return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    }
    // The wake-up is checked first, so a Close wins even when data is ready at the same moment.
    if (entries[1].revents != 0) {
        return WaitResult::WokenUp;
    }
    if ((entries[0].revents & POLLIN) != 0) {
        return WaitResult::Ready;
    }
    if ((entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return WaitResult::HungUp;
    }
    return WaitResult::TimedOut;
}

WaitResult WaitWritable(int device, int milliseconds) {
    pollfd entry{device, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    if (ready < 0) {
        return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    }
    if ((entry.revents & POLLOUT) != 0) {
        return WaitResult::Ready;
    }
    // Any other event here is a hang-up, an error or an invalid descriptor.
    return entry.revents != 0 ? WaitResult::HungUp : WaitResult::TimedOut;
}

bool Pause(int wakeUp, int milliseconds) {
    pollfd entry{wakeUp, POLLIN, 0};
    // A timeout (0) and a failed poll (-1) both count as not woken.
    return ::poll(&entry, 1, milliseconds) == 1;
}

int ReadSome(int device, std::uint8_t* buffer, std::size_t count, std::size_t& transferred) {
    // Cleared first so that a failed call reports that nothing moved.
    transferred = 0;
    const ssize_t got = ::read(device, buffer, count);
    if (got < 0) {
        return errno;
    }
    transferred = static_cast<std::size_t>(got);
    return 0;
}

int WriteSome(int device, const std::uint8_t* data, std::size_t count, std::size_t& transferred) {
    transferred = 0;
    const ssize_t put = ::write(device, data, count);
    if (put < 0) {
        return errno;
    }
    transferred = static_cast<std::size_t>(put);
    return 0;
}

bool IsGoneError(int error) { return error == EIO || error == ENODEV || error == ENXIO; }

// On Linux EAGAIN and EWOULDBLOCK are the same value; both are listed for the nonblocking reads
// and writes.
bool IsRetryError(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace orvane::serial_device
