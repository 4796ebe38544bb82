/*
 * Runs a real ser2net against a test device and finds loopback ports for it. Ser2netServer's
 * constructor picks two different free ports, writes a configuration with one RFC 2217 connection
 * and one raw connection into its own temporary folder, and starts the program. After that, Start
 * and Stop may be called in any order; each does nothing when the server is already in that state.
 * Readiness is checked in the kernel's socket table rather than by connecting. SilentListener
 * supplies a port whose connections the system completes but that never answers.
 */
#include "support/ser2net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "serial/unique_fd.h"
#include "support/wait.h"

namespace orvane::testing {
namespace {

constexpr const char* kSer2net = "/usr/sbin/ser2net";

}  // namespace

std::string Ser2netConnection(const std::string& name, const std::string& accepter,
                              const std::string& device) {
    // The name is written as a YAML anchor (&name). With kickolduser false, the first client keeps
    // the device and a second client is refused.
    return "connection: &" + name + "\n  accepter: " + accepter + "\n  connector: serialdev," +
           device + ",115200n81,local\n  options:\n    kickolduser: false\n";
}

std::uint16_t FreeLoopbackPort() {
    // Binding to port 0 lets the kernel choose an unused port, and getsockname reads it back. The
    // probe closes on return, so the port is free again but not reserved.
    const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!probe || ::bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(address.sin_port);
}

bool ListeningOnLoopback(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // The first four whitespace-separated fields are the slot, the local address, the remote
        // address and the state. The header line never matches.
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") {  // 0A: LISTEN
            return true;
        }
    }
    return false;
}

SilentListener::SilentListener() : listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With a backlog of 4, up to that many connections complete at the system level without ever
    // being accepted.
    if (!listener || ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener.Get(), 4) != 0 ||
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    port = ntohs(address.sin_port);
}

std::string SilentListener::Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port);
}

bool SilentListener::ConnectionWaiting() const {
    pollfd entry{listener.Get(), POLLIN, 0};
    // A zero timeout makes poll return at once. A result of 1 means the listening socket is
    // readable, so a completed connection waits for accept.
    return ::poll(&entry, 1, 0) == 1;
}

Ser2netServer::Ser2netServer(const std::string& device)
    : configPath(folder.Path("ser2net.yaml")),
      telnetPort(FreeLoopbackPort()),
      rawPort(FreeLoopbackPort()) {
    // Each probe socket is closed when FreeLoopbackPort returns, so the kernel may hand out the
    // same port twice; keep drawing until the two ports differ.
    while (rawPort == telnetPort) {
        rawPort = FreeLoopbackPort();
    }
    std::ofstream(configPath)
        << Ser2netConnection("rfc2217",
                             "telnet(rfc2217),tcp,127.0.0.1," + std::to_string(telnetPort), device)
        << Ser2netConnection("raw", "tcp,127.0.0.1," + std::to_string(rawPort), device);
    // The configuration file must exist before Start, because Start passes its path to ser2net.
    Start();
}

Ser2netServer::~Ser2netServer() { Stop(); }

void Ser2netServer::Start() {
    // Returning early keeps a second Start from spawning a second ser2net while one runs.
    if (server) {
        return;
    }
    server = std::make_unique<ChildProgram>(kSer2net,
                                            std::vector<std::string>{"-n", "-d", "-c", configPath});
    // WaitUntil's default deadline bounds the wait. Stop runs before the throw so that no child
    // outlives a failed start.
    if (!WaitUntil(
            [this] { return ListeningOnLoopback(telnetPort) && ListeningOnLoopback(rawPort); })) {
        Stop();
        throw std::runtime_error("ser2net does not listen on its ports");
    }
}

void Ser2netServer::Stop() {
    if (!server) {
        return;
    }
    // Sends SIGTERM, then waits up to five seconds for the child to end. The reset destroys the
    // ChildProgram and clears the pointer, so Start may run again.
    server->Signal(SIGTERM);
    server->Wait(std::chrono::seconds(5));
    server.reset();
}

std::string Ser2netServer::Url(Mode mode) const {
    return std::string(mode == Mode::Rfc2217 ? "rfc2217" : "socket") +
           "://127.0.0.1:" + std::to_string(Port(mode));
}

}  // namespace orvane::testing
