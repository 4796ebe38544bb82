// Winsock's headers before <windows.h>, which would bring the old Winsock in otherwise.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>
#include <mutex>
#include <optional>

#include "serial/handles_win32.h"
#include "serial/network_failure.h"
#include "serial/network_socket.h"

namespace orvane::network_socket {

// Winsock's socket and the event its network events signal (WSAEventSelect, which also makes
// the socket non-blocking).
struct Socket::Parts {
    // INVALID_SOCKET and WSA_INVALID_EVENT mark nothing held; Reset closes whatever is held and
    // puts these marks back, so it may be called any number of times.
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;

    Parts() = default;
    // Not copyable: two copies would close the same socket and event.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    ~Parts() { Reset(); }

    void Reset() {
        if (socket != INVALID_SOCKET) {
            ::closesocket(socket);
            socket = INVALID_SOCKET;
        }
        if (event != WSA_INVALID_EVENT) {
            ::WSACloseEvent(event);
            event = WSA_INVALID_EVENT;
        }
    }
};

namespace {

using Clock = std::chrono::steady_clock;
namespace failure = network_failure;

// One set for both phases: FD_CONNECT ends ConnectTo's wait, and FD_READ, FD_WRITE and FD_CLOSE
// wake WaitFor later; WSAEventSelect takes the whole set in one call.
constexpr long kEvents = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;
// The Winsock codes IsGoneError treats as the connection being over, including WSAENETRESET and
// WSAESHUTDOWN.
constexpr int kGoneErrors[] = {WSAECONNRESET,   WSAECONNABORTED, WSAENETRESET,
                               WSAESHUTDOWN,    WSAENOTCONN,     WSAETIMEDOUT,
                               WSAEHOSTUNREACH, WSAENETUNREACH,  WSAENETDOWN};

// Winsock is started once for the process and stays up until it ends.
std::uint32_t StartWinsock() {
    static std::once_flag started;
    // The result of the one WSAStartup is kept, so a failed start is returned by every later
    // Connect without another try.
    static int result = 0;
    std::call_once(started, [] {
        WSADATA data{};
        result = ::WSAStartup(MAKEWORD(2, 2), &data);
    });
    return static_cast<std::uint32_t>(result);
}

// Rounds up so that 2.3 ms left waits 3 ms, and a past deadline gives 0, a wait that only checks.
DWORD MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// There is no interrupted case here: an interrupt reaches ConnectTo as the interrupt event, not as
// an error code.
std::uint32_t ConnectError(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return failure::kRefused;
        case WSAETIMEDOUT:
            return failure::kNoAnswer;
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAENETDOWN:
            return failure::kUnreachable;
        default:
            return static_cast<std::uint32_t>(error);
    }
}

// Whether the socket can be read (or written) now, without waiting.
bool ReadyNow(SOCKET socket, bool forWriting) {
    // select with a zero timeout only looks; Winsock ignores its first argument. The end of the
    // connection also counts as readable, so WaitReadable returns Ready and Receive then reads 0.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval zero{};
    const int ready = forWriting ? ::select(0, nullptr, &set, nullptr, &zero)
                                 : ::select(0, &set, nullptr, nullptr, &zero);
    return ready > 0;
}

// Waits until the socket is ready, the time runs out or InterruptWaits is called. The socket's
// event only says that something happened: select tells what.
Wait WaitFor(const Socket::Parts& parts, bool forWriting, int milliseconds, std::uint32_t& error) {
    // A negative time means no deadline, which becomes INFINITE below.
    const std::optional<Clock::time_point> deadline =
        milliseconds < 0 ? std::nullopt
                         : std::optional<Clock::time_point>(
                               Clock::now() + std::chrono::milliseconds(milliseconds));
    const HANDLE waits[] = {parts.event, InterruptWaitsEvent()};
    for (;;) {
        // Checked before readiness, so a pending interrupt wins even over data already there.
        if (::WaitForSingleObject(InterruptWaitsEvent(), 0) == WAIT_OBJECT_0) {
            return Wait::Interrupted;
        }
        // Asked each round before waiting because the event is set only when a network event is
        // recorded: readiness that already held before the wait, such as data left after a partial
        // receive, would not set it again.
        if (ReadyNow(parts.socket, forWriting)) {
            return Wait::Ready;
        }
        // Recomputed each round: with 100 ms asked and a wake at 30 ms that brings no readiness,
        // the next wait gets about 70.
        const DWORD left = deadline ? MillisecondsLeft(*deadline) : INFINITE;
        switch (::WaitForMultipleObjects(2, waits, FALSE, left)) {
            case WAIT_OBJECT_0: {
                // Enumerating clears the recorded events along with the event; the loop then asks
                // select again, so a wake for the other direction only costs one round.
                WSANETWORKEVENTS happened{};
                ::WSAEnumNetworkEvents(parts.socket, parts.event, &happened);  // resets the event
                break;
            }
            case WAIT_OBJECT_0 + 1:
                return Wait::Interrupted;
            case WAIT_TIMEOUT:
                return Wait::TimedOut;
            default:
                error = ::GetLastError();
                return Wait::Failed;
        }
    }
}

// One address: a non-blocking connect and a wait until it is made or refused.
std::uint32_t ConnectTo(const addrinfo& address, Clock::time_point deadline,
                        Socket::Parts& connected) {
    // Closes the socket and event of an earlier address first, so each attempt starts from
    // nothing.
    connected.Reset();
    connected.socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (connected.socket == INVALID_SOCKET) {
        return static_cast<std::uint32_t>(::WSAGetLastError());
    }
    connected.event = ::WSACreateEvent();
    // The event is tied to the socket before connect, so the FD_CONNECT of a quick connection is
    // recorded and connect itself does not block.
    if (connected.event == WSA_INVALID_EVENT ||
        ::WSAEventSelect(connected.socket, connected.event, kEvents) != 0) {
        return static_cast<std::uint32_t>(::WSAGetLastError());
    }
    // A non-blocking connect reports WSAEWOULDBLOCK while the attempt goes on; any other failure
    // ends this address at once.
    if (::connect(connected.socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 &&
        ::WSAGetLastError() != WSAEWOULDBLOCK) {
        return ConnectError(::WSAGetLastError());
    }
    const HANDLE waits[] = {connected.event, InterruptWaitsEvent()};
    for (;;) {
        // The deadline is recomputed each round, so events other than FD_CONNECT do not stretch
        // the wait.
        const DWORD waited = ::WaitForMultipleObjects(2, waits, FALSE, MillisecondsLeft(deadline));
        if (waited == WAIT_OBJECT_0 + 1) {
            return failure::kInterrupted;
        }
        if (waited == WAIT_TIMEOUT) {
            return failure::kNoAnswer;
        }
        if (waited != WAIT_OBJECT_0) {
            return ::GetLastError();
        }
        WSANETWORKEVENTS happened{};
        if (::WSAEnumNetworkEvents(connected.socket, connected.event, &happened) != 0) {
            return static_cast<std::uint32_t>(::WSAGetLastError());
        }
        if ((happened.lNetworkEvents & FD_CONNECT) != 0) {
            // FD_CONNECT carries the outcome in iErrorCode, e.g. WSAECONNREFUSED becomes kRefused.
            // A failed attempt returns with its socket and event still held, for the next Reset to
            // close.
            const int result = happened.iErrorCode[FD_CONNECT_BIT];
            return result == 0 ? 0 : ConnectError(result);
        }
    }
}

}  // namespace

Socket::Socket() : parts(std::make_unique<Parts>()) {}
Socket::~Socket() = default;
Socket::Socket(Socket&& other) noexcept = default;
Socket& Socket::operator=(Socket&& other) noexcept = default;

// A moved-from Socket has no Parts, which counts as not valid.
bool Socket::Valid() const { return parts && parts->socket != INVALID_SOCKET; }

std::uint32_t Socket::TraceId() const {
    // SOCKET is wider than 32 bits on 64-bit Windows; only the low 32 bits reach the trace.
    return static_cast<std::uint32_t>(parts ? parts->socket : INVALID_SOCKET);
}

std::uint32_t Connect(const std::string& host, std::uint16_t port, int milliseconds,
                      Socket& connected) {
    // Winsock must be started before getaddrinfo or socket; a failed start returns WSAStartup's
    // own error.
    if (const std::uint32_t error = StartWinsock(); error != 0) {
        return error;
    }
    // The deadline is set before resolution, so a slow lookup leaves less time for connecting.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // WSATRY_AGAIN is a temporary failure of name resolution, reported as no answer; every other
    // lookup error means the name is not known.
    if (lookup == WSATRY_AGAIN) {
        return failure::kNoAnswer;
    }
    if (lookup != 0) {
        return failure::kNameNotFound;
    }
    std::uint32_t error = failure::kNoAnswer;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        error = ConnectTo(*address, deadline, connected.Get());
        // A refused or unreachable address moves on to the next; success, an interrupt, or a
        // timeout that used the whole deadline stops. The last attempt's error is returned.
        if (error == 0 || error == failure::kInterrupted || error == failure::kNoAnswer) {
            break;
        }
    }
    ::freeaddrinfo(found);
    if (error != 0) {
        // Closes the last attempt's socket and event, so a failed Connect leaves connected not
        // valid.
        connected.Get().Reset();
        return error;
    }
    // Set only once a connection exists, after the loop has picked the address.
    const BOOL noDelay = TRUE;  // a frame goes out at once
    ::setsockopt(connected.Get().socket, IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return 0;
}

Wait WaitReadable(const Socket& socket, int milliseconds, std::uint32_t& error) {
    return WaitFor(socket.Get(), false, milliseconds, error);
}

Wait WaitWritable(const Socket& socket, int milliseconds, std::uint32_t& error) {
    return WaitFor(socket.Get(), true, milliseconds, error);
}

Wait Pause(int milliseconds) {
    // Waits on the interrupt event alone; a timeout and a failed wait both count as TimedOut.
    return ::WaitForSingleObject(InterruptWaitsEvent(), static_cast<DWORD>(milliseconds)) ==
                   WAIT_OBJECT_0
               ? Wait::Interrupted
               : Wait::TimedOut;
}

std::uint32_t Receive(const Socket& socket, std::uint8_t* buffer, std::size_t capacity,
                      std::size_t& received) {
    received = 0;
    // No flags are needed, as the socket is already non-blocking. recv takes an int length, so a
    // capacity above INT_MAX reads at most INT_MAX bytes in one call.
    const int got = ::recv(socket.Get().socket, reinterpret_cast<char*>(buffer),
                           static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), 0);
    if (got == SOCKET_ERROR) {
        return static_cast<std::uint32_t>(::WSAGetLastError());
    }
    received = static_cast<std::size_t>(got);
    return 0;
}

std::uint32_t Send(const Socket& socket, const std::uint8_t* data, std::size_t length,
                   std::size_t& sent) {
    sent = 0;
    // Clamped to INT_MAX like Receive; a partial send shows as a smaller `sent`.
    const int put = ::send(socket.Get().socket, reinterpret_cast<const char*>(data),
                           static_cast<int>(std::min<std::size_t>(length, INT_MAX)), 0);
    if (put == SOCKET_ERROR) {
        return static_cast<std::uint32_t>(::WSAGetLastError());
    }
    sent = static_cast<std::size_t>(put);
    return 0;
}

bool IsRetryError(std::uint32_t error) {
    // WSAEWOULDBLOCK is the usual nothing-yet answer of a non-blocking socket; WSAEINPROGRESS and
    // WSAEINTR are treated the same way.
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR;
}

bool IsGoneError(std::uint32_t error) {
    return std::find(std::begin(kGoneErrors), std::end(kGoneErrors), static_cast<int>(error)) !=
           std::end(kGoneErrors);
}

}  // namespace orvane::network_socket
