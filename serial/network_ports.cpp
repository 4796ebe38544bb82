/*
 * Reads the network ports file: lines of "name = URL", with blank lines and '#' comments ignored
 * and a leading byte order mark dropped. Each accepted line becomes a NetworkPort. Each refused
 * line is recorded with its number and a reason, and a later line never replaces an earlier one
 * with the same name or URL. NetworkPortEntries turns the accepted ports into port list entries
 * labelled "Name (URL)" with no port number, and traces every skipped line. NetworkUrlOfPortText
 * maps such a text back to its URL through NetworkAddressInPortText.
 */
#include "serial/network_ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <system_error>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "serial/network_address.h"
#include "serial/port_number.h"

namespace orvane {
namespace {

// At most this many bytes of the file are read; anything after them is not parsed.
constexpr std::size_t kMostBytesRead = 1 << 20;

// Splits at every `separator`, empty parts kept.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // On the last part `end` is npos, which substr takes as "the rest". Example: "a\n\nb"
        // gives "a", "" and "b", and a text ending in '\n' gives a final empty part.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Only spaces and tabs count as blanks.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Lowers ASCII letters only, so URLs that differ in letter case compare equal while all other
// bytes stay as they are.
std::string FoldedAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// The line of an earlier port whose `field` equals `value`, if any.
template <typename Field>
std::optional<std::size_t> EarlierLine(const std::vector<NetworkPort>& ports,
                                       const std::vector<std::size_t>& lines, Field field,
                                       const std::string& value) {
    // `ports` and `lines` run in step, so index i gives port i's line number; the first match
    // wins.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (field(ports[i]) == value) return lines[i];
    }
    return std::nullopt;
}

// The parts one after another (appending, where `"x" + std::string(...)` draws a false -Wrestrict
// from GCC 12).
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text.append(part);
    return text;
}

// Why `name` = `url` is no port, given the ports before it; empty when it is one.
std::string Refusal(std::string_view name, std::string_view url,
                    const std::vector<NetworkPort>& ports, const std::vector<std::size_t>& lines) {
    // The checks run in order, so a line gets one reason: an empty name, then a bad URL, then a
    // repeated name, then a repeated URL.
    if (name.empty()) return "the name before \"=\" is empty";
    if (!IsNetworkPortUrl(url)) {
        return Joined(
            {"\"", url,
             "\" is not a network port: write rfc2217://HOST:PORT or socket://HOST:PORT"});
    }
    // Names compare exactly, so "Lab" and "lab" are two ports.
    if (const auto line = EarlierLine(
            ports, lines, [](const NetworkPort& port) { return port.name; }, std::string(name))) {
        return Joined({"the name \"", name, "\" is already given on line ", std::to_string(*line)});
    }
    if (const auto line = EarlierLine(
            ports, lines, [](const NetworkPort& port) { return FoldedAscii(port.url); },
            FoldedAscii(url))) {
        return Joined({"the URL ", url, " is already given on line ", std::to_string(*line)});
    }
    return {};
}

}  // namespace

bool IsNetworkPortUrl(std::string_view text) { return ParseNetworkAddress(text).has_value(); }

NetworkPortList ParseNetworkPorts(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    NetworkPortList list;
    std::vector<std::size_t> lines;  // the line of each port in list.ports
    std::size_t number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        // CRLF line ends lose their '\r' before trimming.
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // The first '=' splits the line, so any later '=' belongs to the URL.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            list.skipped.push_back({number, "no \"=\" between a name and a URL"});
            continue;
        }
        const std::string_view name = Trimmed(line.substr(0, equals));
        const std::string_view url = Trimmed(line.substr(equals + 1));
        std::string reason = Refusal(name, url, list.ports, lines);
        if (!reason.empty()) {
            list.skipped.push_back({number, std::move(reason)});
            continue;
        }
        list.ports.push_back({std::string(name), std::string(url)});
        lines.push_back(number);
    }
    return list;
}

NetworkPortList ReadNetworkPorts(const std::string& path) {
    // The path's bytes are taken as UTF-8 for the file name.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    // An empty path or a missing file gives an empty list without a trace; an error from the
    // existence check also reads as missing.
    if (path.empty() || !std::filesystem::exists(file, error)) return {};
    std::ifstream stream(file, std::ios::binary);
    std::string text(kMostBytesRead, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read that reached end of file is normal. Only a bad stream, or a failure without end
    // of file (as when the file cannot be opened), counts as unreadable.
    if (stream.bad() || (!stream && !stream.eof())) {
        Trace(true, L"Network ports file %s cannot be read: no network ports listed.",
              DecodeUtf8(path).c_str());
        return {};
    }
    // Keeps only the bytes actually read.
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return ParseNetworkPorts(text);
}

std::wstring NetworkPortText(const NetworkPort& port) {
    return DecodeUtf8(port.name) + L" (" + DecodeUtf8(port.url) + L")";
}

std::optional<std::string> NetworkUrlOfPortText(const std::wstring& text) {
    const std::optional<NetworkAddress> address = NetworkAddressInPortText(text);
    return address ? std::optional<std::string>(address->url) : std::nullopt;
}

std::vector<PortEntry> NetworkPortEntries(const std::string& path) {
    // An empty path means the default file.
    const std::string file = path.empty() ? DefaultNetworkPortsFile() : path;
    const NetworkPortList list = ReadNetworkPorts(file);
    for (const SkippedNetworkLine& skipped : list.skipped) {
        Trace(true, L"Network ports file %s, line %u skipped: %s.", DecodeUtf8(file).c_str(),
              static_cast<unsigned>(skipped.line), DecodeUtf8(skipped.reason).c_str());
    }
    std::vector<PortEntry> entries;
    for (const NetworkPort& port : list.ports) {
        entries.push_back({NetworkPortText(port), kNoPortNumber, port.url, true});
    }
    return entries;
}

}  // namespace orvane
