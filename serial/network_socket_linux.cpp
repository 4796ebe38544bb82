/*
 * Implements the socket layer on Linux with non-blocking descriptors and poll. Connect resolves
 * the host, then tries each address with a non-blocking connect against one shared deadline,
 * waiting for writability and reading SO_ERROR for the outcome. Every wait, Pause included, polls
 * together with the interrupt descriptor, so an interrupt ends it as soon as that descriptor turns
 * readable. Receive and Send are single non-blocking calls whose errno the caller sorts with
 * IsRetryError and IsGoneError.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "serial/network_failure.h"
#include "serial/network_socket.h"
#include "serial/synchronous_device.h"
#include "serial/unique_fd.h"

namespace orvane::network_socket {

// Holds only the descriptor; Socket reaches it through Get, and a moved-from Socket has no Parts
// at all.
struct Socket::Parts {
    UniqueFd descriptor;
};

namespace {

using Clock = std::chrono::steady_clock;
namespace failure = network_failure;

// The errno values IsGoneError treats as the connection being over; EPIPE is what Send gets on a
// closed connection because of MSG_NOSIGNAL.
constexpr int kGoneErrors[] = {ECONNRESET,   ECONNABORTED, EPIPE,    ENOTCONN, ETIMEDOUT,
                               EHOSTUNREACH, ENETUNREACH,  ENETDOWN, EHOSTDOWN};

// Rounds up, so a deadline 2.3 ms away gives 3 rather than 2, and clamps a past deadline to 0,
// which makes poll return at once.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Maps a connect errno to the network_failure codes callers explain; any other errno is returned
// unchanged, so both kinds share one number space.
std::uint32_t ConnectError(int error) {
    switch (error) {
        case ECONNREFUSED:
            return failure::kRefused;
        case ETIMEDOUT:
            return failure::kNoAnswer;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
            return failure::kUnreachable;
        case EINTR:
            return failure::kInterrupted;
        default:
            return static_cast<std::uint32_t>(error);
    }
}

// Waits for `events` on `descriptor` (none: only for the time or an interrupt).
Wait WaitFor(int descriptor, short events, int milliseconds, std::uint32_t& error) {
    // The second entry is the interrupt descriptor; poll skips an entry whose descriptor is
    // negative, which is how Pause waits on the interrupt alone.
    pollfd entries[] = {{descriptor, events, 0},
                        {synchronous_device::InterruptWaitsDescriptor(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, milliseconds);
    if (ready < 0) {
        const int cause = errno;
        error = static_cast<std::uint32_t>(cause);
        return cause == EINTR ? Wait::Interrupted : Wait::Failed;
    }
    // An interrupt wins even when the socket is ready in the same poll. Otherwise ready counts
    // only the socket, whose revents may also be POLLERR or POLLHUP; those count as Ready so that
    // the following receive, send or SO_ERROR reports them.
    if (entries[1].revents != 0) {
        return Wait::Interrupted;
    }
    return ready == 0 ? Wait::TimedOut : Wait::Ready;
}

// One address: a non-blocking connect and a wait until it is made or refused.
std::uint32_t ConnectTo(const addrinfo& address, Clock::time_point deadline, UniqueFd& connected) {
    // SOCK_NONBLOCK makes connect return EINPROGRESS at once, so the deadline and the interrupt
    // govern how long the attempt may take.
    UniqueFd candidate(::socket(address.ai_family,
                                address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address.ai_protocol));
    if (!candidate) {
        return static_cast<std::uint32_t>(errno);
    }
    if (::connect(candidate.Get(), address.ai_addr, address.ai_addrlen) != 0 &&
        errno != EINPROGRESS) {
        return ConnectError(errno);
    }
    std::uint32_t error = 0;
    switch (WaitFor(candidate.Get(), POLLOUT, MillisecondsLeft(deadline), error)) {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            return failure::kNoAnswer;
        case Wait::Interrupted:
            return failure::kInterrupted;
        case Wait::Failed:
            return error;
    }
    int result = 0;
    socklen_t length = sizeof result;
    // Writability only says the attempt ended; SO_ERROR tells whether it succeeded, e.g.
    // ECONNREFUSED becomes kRefused through ConnectError.
    if (::getsockopt(candidate.Get(), SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        return static_cast<std::uint32_t>(errno);
    }
    if (result != 0) {
        return ConnectError(result);
    }
    const int noDelay = 1;  // a frame goes out at once, not after the last one's acknowledgement
    ::setsockopt(candidate.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // connected is replaced only on success, so a failed attempt leaves the caller's descriptor as
    // it was.
    connected = std::move(candidate);
    return 0;
}

}  // namespace

// Every Socket starts with Parts, holding no descriptor until Connect succeeds.
Socket::Socket() : parts(std::make_unique<Parts>()) {}
Socket::~Socket() = default;
Socket::Socket(Socket&& other) noexcept = default;
Socket& Socket::operator=(Socket&& other) noexcept = default;

bool Socket::Valid() const { return parts && parts->descriptor.Valid(); }

// A moved-from Socket has no Parts and traces as -1 converted, 0xFFFFFFFF.
std::uint32_t Socket::TraceId() const {
    return static_cast<std::uint32_t>(parts ? parts->descriptor.Get() : -1);
}

std::uint32_t Connect(const std::string& host, std::uint16_t port, int milliseconds,
                      Socket& connected) {
    // One deadline covers every address: if the first refuses after 200 ms of a 1000 ms budget,
    // the next gets about 800. It starts before resolution, so a slow lookup also shrinks what
    // connecting gets.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV because the service is the port number written as decimal text.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // EAI_SYSTEM puts the real cause in errno; EAI_AGAIN is a temporary failure reported as no
    // answer, and every other lookup error counts as an unknown name.
    if (lookup == EAI_SYSTEM) {
        return ConnectError(errno);
    }
    if (lookup != 0) {
        return lookup == EAI_AGAIN ? failure::kNoAnswer : failure::kNameNotFound;
    }
    std::uint32_t error = failure::kNoAnswer;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        error = ConnectTo(*address, deadline, connected.Get().descriptor);
        // Refused or unreachable moves on to the next address; success, an interrupt, or a timeout
        // (which has used the whole deadline) ends the loop. The last attempt's error is returned.
        if (error == 0 || error == failure::kInterrupted || error == failure::kNoAnswer) {
            break;
        }
    }
    ::freeaddrinfo(found);
    return error;
}

Wait WaitReadable(const Socket& socket, int milliseconds, std::uint32_t& error) {
    return WaitFor(socket.Get().descriptor.Get(), POLLIN, milliseconds, error);
}

Wait WaitWritable(const Socket& socket, int milliseconds, std::uint32_t& error) {
    return WaitFor(socket.Get().descriptor.Get(), POLLOUT, milliseconds, error);
}

Wait Pause(int milliseconds) {
    std::uint32_t error = 0;
    // Failed is reported as TimedOut, so callers of Pause see only the time passing or an
    // interrupt.
    const Wait end = WaitFor(-1, 0, milliseconds, error);
    return end == Wait::Failed ? Wait::TimedOut : end;
}

std::uint32_t Receive(const Socket& socket, std::uint8_t* buffer, std::size_t capacity,
                      std::size_t& received) {
    received = 0;
    // MSG_DONTWAIT makes this one call non-blocking whatever the descriptor's mode; 0 bytes is the
    // server's orderly close.
    const ssize_t got = ::recv(socket.Get().descriptor.Get(), buffer, capacity, MSG_DONTWAIT);
    if (got < 0) {
        return static_cast<std::uint32_t>(errno);
    }
    received = static_cast<std::size_t>(got);
    return 0;
}

std::uint32_t Send(const Socket& socket, const std::uint8_t* data, std::size_t length,
                   std::size_t& sent) {
    sent = 0;
    const ssize_t put =
        ::send(socket.Get().descriptor.Get(), data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put < 0) {
        return static_cast<std::uint32_t>(errno);
    }
    sent = static_cast<std::size_t>(put);
    return 0;
}

bool IsRetryError(std::uint32_t error) {
    // EAGAIN and EWOULDBLOCK may be the same value; both are checked for systems where they
    // differ. EINTR is a call cut short before anything moved.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool IsGoneError(std::uint32_t error) {
    return std::find(std::begin(kGoneErrors), std::end(kGoneErrors), static_cast<int>(error)) !=
           std::end(kGoneErrors);
}

}  // namespace orvane::network_socket
