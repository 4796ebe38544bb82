#pragma once
// A real `ser2net` bridging the simulated reader's pseudo-terminal to TCP ports on 127.0.0.1,
// one in Telnet RFC 2217 mode and one raw, both onto the same device:
//
//     orvane::testing::ReaderSimProcess sim({});
//     orvane::testing::Ser2netServer server(sim.Device());   // returns once both ports listen
//     port.Open(DecodeUtf8(server.Url(Ser2netServer::Mode::Rfc2217)), error);
//     server.Stop();                                          // the connection closes
//     server.Start();                                         // the same ports again
//
// The configuration is written to a temporary folder of its own; the destructor stops the server
// (SIGTERM, then killed by its process id after 5 seconds).

#include <cstdint>
#include <memory>
#include <string>

#include "serial/unique_fd.h"
#include "support/child_program.h"
#include "support/temp_folder.h"

namespace orvane::testing {

/// One `connection` of a ser2net YAML configuration: `accepter` (as
/// "telnet(rfc2217),tcp,127.0.0.1,4001" or "tcp,127.0.0.1,4002") onto `device` at 115200 8N1,
/// with a second client refused while one holds it.
std::string Ser2netConnection(const std::string& name, const std::string& accepter,
                              const std::string& device);

/// A loopback TCP port that nothing listens on at the moment it is chosen.
std::uint16_t FreeLoopbackPort();

/// Whether something listens on 127.0.0.1:`port` now (from /proc/net/tcp, without connecting:
/// a connection to ser2net would open the reader's device).
bool ListeningOnLoopback(std::uint16_t port);

/// A loopback TCP port that listens and never accepts: the system completes every connection, and
/// nothing is ever said on it (a server that never negotiates).
class SilentListener {
public:
    SilentListener();  // throws std::runtime_error when no port can be had
    std::string Url(const std::string& scheme) const;
    /// Whether a connection waits to be accepted now.
    bool ConnectionWaiting() const;

private:
    UniqueFd listener;
    std::uint16_t port = 0;
};

class Ser2netServer {
public:
    enum class Mode { Rfc2217, Raw };

    /// Starts the server for `device` (see Start).
    explicit Ser2netServer(const std::string& device);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    /// Starts `ser2net -n -d -c FILE` and returns once both ports listen; throws
    /// std::runtime_error when they do not within 10 seconds.
    void Start();
    /// SIGTERM and the wait for the server to end; nothing when it is not running.
    void Stop();

    std::uint16_t Port(Mode mode) const { return mode == Mode::Rfc2217 ? telnetPort : rawPort; }
    std::string Url(Mode mode) const;

private:
    TempFolder folder;
    std::string configPath;
    std::uint16_t telnetPort = 0;
    std::uint16_t rawPort = 0;
    std::unique_ptr<ChildProgram> server;
};

}  // namespace orvane::testing
