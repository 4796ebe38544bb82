#pragma once
// The operating system's TCP sockets for a network serial line: POSIX sockets and poll
// (network_socket_linux.cpp), Winsock (network_socket_win32.cpp). Every wait is bounded and ends
// early on an interrupt: on Linux the signal ends poll (EINTR), on Windows
// synchronous_device::InterruptWaits. Errors are the system's own (errno, WSAGetLastError) or the
// codes of network_failure.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane::network_socket {

/// A connected socket owned by one object; closed when it lets go of it.
class Socket {
public:
    Socket();
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const;
    /// The number the trace shows: the descriptor or the socket's value.
    std::uint32_t TraceId() const;

    struct Parts;  // the platform's descriptor or SOCKET and its waits
    Parts& Get() const { return *parts; }

private:
    std::unique_ptr<Parts> parts;
};

/// Resolves `host` and connects to `port` on the first of its addresses that accepts, within
/// `milliseconds` in all (name resolution is the system's and not bounded by it). 0, or
/// network_failure's kNameNotFound, kNoAnswer, kRefused, kUnreachable, kInterrupted, or the
/// system's error. Connects only; nothing is sent.
std::uint32_t Connect(const std::string& host, std::uint16_t port, int milliseconds,
                      Socket& connected);

enum class Wait { Ready, TimedOut, Interrupted, Failed };
/// Waits up to `milliseconds` (negative: without limit) until bytes or the end of the connection
/// can be received; `error` is set for Failed.
Wait WaitReadable(const Socket& socket, int milliseconds, std::uint32_t& error);
/// Waits up to `milliseconds` until a send can take bytes.
Wait WaitWritable(const Socket& socket, int milliseconds, std::uint32_t& error);

/// Waits `milliseconds` unless an interrupt comes first (Interrupted).
Wait Pause(int milliseconds);

/// One receive without waiting: 0 with `received` > 0, 0 with `received` 0 when the server closed
/// the connection, or the error (IsRetryError: nothing there yet).
std::uint32_t Receive(const Socket& socket, std::uint8_t* buffer, std::size_t capacity,
                      std::size_t& received);
/// One send without waiting; `sent` is what went (IsRetryError: nothing could go now).
std::uint32_t Send(const Socket& socket, const std::uint8_t* data, std::size_t length,
                   std::size_t& sent);

bool IsRetryError(std::uint32_t error);
/// A connection reset, aborted or otherwise ended by the other side or the network.
bool IsGoneError(std::uint32_t error);

}  // namespace orvane::network_socket
