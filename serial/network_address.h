#pragma once
// Network serial ports: `rfc2217://HOST:PORT` (Telnet with the COM-PORT option; this program sets
// the line to 115200 8N1) and `socket://HOST:PORT` (raw TCP; the line settings are the server's).
// HOST is a host name, a dotted IPv4 address or an IPv6 address in brackets; PORT is 1 to 65535
// in decimal. Pure text rules, the same on every platform.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class NetworkProtocol { Rfc2217, Raw };

struct NetworkAddress {
    NetworkProtocol protocol = NetworkProtocol::Rfc2217;
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;
    std::string url;  // the name as given (scheme in lower case)
};

/// The two forms as a user reads them, for usage errors and help texts.
inline constexpr std::string_view kNetworkPortForms =
    "rfc2217://HOST:PORT (Telnet with RFC 2217; this program sets 115200 8N1) or "
    "socket://HOST:PORT (raw TCP; the line settings are the server's), where HOST is a name, an "
    "IPv4 address or an IPv6 address in brackets and PORT is 1 to 65535";

/// Whether `text` starts with a URL scheme ("xxx://": a letter, then letters, digits, '+', '-' or
/// '.'). Such a text is meant as a network port: when ParseNetworkAddress refuses it, it is
/// malformed, never a port's entry text.
bool HasUrlScheme(std::string_view text);

/// The address named by `text`, or nothing when it is not exactly one of the two forms (scheme in
/// any case; nothing before or after; no user, path or query).
std::optional<NetworkAddress> ParseNetworkAddress(std::string_view text);

/// The network address a port's text stands for: the text itself when it is a well-formed URL,
/// or the URL in a trailing " (URL)" (the dialog lists network ports as "Name (URL)"). Nothing for
/// every other text, which names a local port by its number. SerialPort::Open, SynchronousPort::
/// Open and the port lists all decide through this one rule; a network port has no port number.
std::optional<NetworkAddress> NetworkAddressInPortText(const std::wstring& portText);

}  // namespace orvane
