#pragma once
// A serial line on a network serial server (network_address.h): the network half of
// serial_line::Device. Opening connects to the address named and nothing else, and sends nothing
// before that. RFC 2217: Telnet negotiation of BINARY both ways, SUPPRESS-GO-AHEAD and
// COM-PORT-OPTION, then 115200 8N1 without flow control and a purge of the server's buffers, each
// confirmed by the server before the next; 0xFF is doubled on the wire both ways, and Telnet
// commands and notifications inside the stream are answered or dropped without touching the data.
// Raw TCP: bytes as they are; the line settings are the server's.
//
// Threads: Write may run on one thread while WaitAndRead runs on another (SerialPort's owner and
// its receive thread); a reply to a Telnet request and a frame never interleave on the wire.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "serial/network_address.h"
#include "serial/network_socket.h"
#include "serial/telnet_codec.h"

namespace orvane {

class NetworkLine {
public:
    /// Connects and sets the line up within `milliseconds` in all. 0, or a code of
    /// network_failure.h (kInUse and kClosedAtOpen for a server that closes at once; for RFC 2217
    /// kSettingRefused / kSettingNotConfirmed + the setting), or the system's error. A server
    /// that says its port is in use is tried again every 100 ms for up to a second (within
    /// `milliseconds`): it may still be letting go of the client before.
    /// Raw TCP: whatever the server sends within the first kSettleMs is dropped (it answers no
    /// poll of this opener; a server that refuses a client says so and closes within it).
    static std::uint32_t Open(const NetworkAddress& address, int milliseconds,
                              std::unique_ptr<NetworkLine>& line);

    static constexpr int kSettleMs = 100;

    /// Sends every byte of `data` (encoded for Telnet) or gives up after 200 ms in all; false when
    /// the send failed or the time ran out (traced).
    bool Write(const std::uint8_t* data, std::uint32_t length);

    enum class ReadEnd { Received, TimedOut, Interrupted, Gone, Failed };
    /// Waits up to `milliseconds` (negative: without limit) for data bytes and gives what arrived,
    /// up to `capacity`. Telnet commands alone are no data: the wait goes on. Gone: the server
    /// closed or reset the connection; `error` is the system's error of Failed (and of a reset).
    ReadEnd WaitAndRead(std::uint8_t* buffer, std::size_t capacity, int milliseconds,
                        std::size_t& received, std::uint32_t& error);

    std::uint32_t TraceId() const { return socket.TraceId(); }
    const NetworkAddress& Address() const { return address; }

private:
    NetworkLine(NetworkAddress named, network_socket::Socket connected);

    static std::uint32_t OpenOnce(const NetworkAddress& address,
                                  std::chrono::steady_clock::time_point deadline,
                                  std::unique_ptr<NetworkLine>& line);

    enum class Take { Data, Nothing, Closed, Failed };
    // One receive of what is there now: data into `pending`, Telnet answered.
    Take ReceiveNow(std::uint32_t& error);
    bool SendAll(const std::vector<std::uint8_t>& bytes);
    // Receives (and answers Telnet) until `done` or the deadline: 0, kNoAnswer when the time ran
    // out, ClosedAtOpen() when the server closed, kInterrupted, or the system's error.
    std::uint32_t ReceiveUntil(const std::function<bool()>& done,
                               std::chrono::steady_clock::time_point deadline);
    std::uint32_t Negotiate(int milliseconds);
    std::uint32_t SetComPort(std::uint32_t index, std::chrono::steady_clock::time_point deadline);
    std::uint32_t Settle();
    std::uint32_t ClosedAtOpen();
    void KeepTailWhileOpening();

    NetworkAddress address;
    network_socket::Socket socket;
    telnet::Decoder decoder;
    std::vector<std::uint8_t> pending;  // data received and not yet read
    bool opened = false;                // the open ended well: data is the reader's now
    bool opening = false;               // COM-PORT answers are kept while true
    std::vector<telnet::Subnegotiated> answers;
    std::mutex sending;
};

}  // namespace orvane
