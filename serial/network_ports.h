#pragma once
// The network ports file: one `Name = URL` a line naming a serial line behind a network serial
// server, listed with the local ports as "Name (URL)" and opened by its URL. The parser is pure;
// ReadNetworkPorts and NetworkPortEntries read a file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_enumeration.h"

namespace orvane {

struct NetworkPort {
    std::string name;  // UTF-8, as written in the file
    std::string url;   // "rfc2217://HOST:PORT" or "socket://HOST:PORT"
};

/// A line of the file that names no port, and why ("no \"=\" between a name and a URL").
struct SkippedNetworkLine {
    std::size_t line;  // from 1
    std::string reason;
};

struct NetworkPortList {
    std::vector<NetworkPort> ports;  // in the file's order
    std::vector<SkippedNetworkLine> skipped;
};

/// Whether `text` is exactly `rfc2217://HOST:PORT` or `socket://HOST:PORT`, as
/// ParseNetworkAddress (serial/network_address.h) reads port names.
bool IsNetworkPortUrl(std::string_view text);

/// The ports of the file's `text`. Lines end in LF or CR LF; a UTF-8 byte order mark at the start
/// is ignored. A line blank or starting with '#' (after blanks) is skipped silently. Otherwise the
/// name is what comes before the first '=' and the URL what follows it, both without surrounding
/// blanks; a line without '=', with an empty name, with a URL that IsNetworkPortUrl refuses, or
/// with a name or URL (ignoring case) that an earlier line already gave is skipped with its reason.
NetworkPortList ParseNetworkPorts(std::string_view text);

/// The ports of the file at `path` (UTF-8). A missing file is an empty list; one that cannot be
/// read is an empty list with that traced. Only the first MiB is read.
NetworkPortList ReadNetworkPorts(const std::string& path);

/// The entry text of a network port: "Name (URL)".
std::wstring NetworkPortText(const NetworkPort& port);

/// The URL (scheme in lower case) of a port text that names a network port: a URL, or "Name (URL)"
/// as the port lists show it (the name may hold parentheses of its own); see
/// NetworkAddressInPortText. Nothing for any other text.
std::optional<std::string> NetworkUrlOfPortText(const std::wstring& text);

/// The entries of the file at `path` (an empty path: DefaultNetworkPortsFile()), in the file's
/// order: text NetworkPortText, number kNoPortNumber, devicePath the URL, network set. Each
/// skipped line is traced with the file's path, its number and the reason.
std::vector<PortEntry> NetworkPortEntries(const std::string& path);

}  // namespace orvane
