#include "serial/network_ports.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <system_error>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "serial/port_number.h"

namespace orvane {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"rfc2217://", "socket://"};
constexpr std::size_t kMostBytesRead = 1 << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits at every `separator`, empty parts kept.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// 1 to `digits` decimal digits whose value is at most `largest`.
bool IsDecimal(std::string_view text, std::size_t digits, unsigned long largest) {
    if (text.empty() || text.size() > digits || !std::all_of(text.begin(), text.end(), IsDigit)) {
        return false;
    }
    return std::stoul(std::string(text)) <= largest;
}

bool IsIpv4(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return IsDecimal(part, 3, 255);
           });
}

// Groups of 1 to 4 hex digits; one "::" stands for one or more zero groups; an IPv4 address may
// take the last two groups' place.
bool IsIpv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
        return false;
    }
    std::size_t groups = 0;
    const auto countGroups = [&groups](std::string_view half, bool last) {
        if (half.empty()) return true;
        const std::vector<std::string_view> parts = Split(half, ':');
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string_view part = parts[i];
            if (last && i + 1 == parts.size() && IsIpv4(part)) {
                groups += 2;
            } else if (part.empty() || part.size() > 4 ||
                       !std::all_of(part.begin(), part.end(), IsHexDigit)) {
                return false;
            } else {
                ++groups;
            }
        }
        return true;
    };
    if (gap == std::string_view::npos) {
        return countGroups(text, true) && groups == 8;
    }
    return countGroups(text.substr(0, gap), false) && countGroups(text.substr(gap + 2), true) &&
           groups <= 7;
}

// Labels of letters, digits and '-' between dots, none empty and none starting or ending with
// '-'; a name of digits and dots alone would be an IPv4 address and must be one.
bool IsHostName(std::string_view text) {
    const std::vector<std::string_view> labels = Split(text, '.');
    const bool wellFormed = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && label.size() <= 63 && label.front() != '-' &&
               label.back() != '-' && std::all_of(label.begin(), label.end(), [](char c) {
                   return IsLetter(c) || IsDigit(c) || c == '-';
               });
    });
    const bool numeric =
        std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; });
    return wellFormed && text.size() <= 253 && (!numeric || IsIpv4(text));
}

bool IsHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return IsIpv6(host.substr(1, host.size() - 2));
    }
    return IsHostName(host);
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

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
    if (name.empty()) return "the name before \"=\" is empty";
    if (!IsNetworkPortUrl(url)) {
        return Joined(
            {"\"", url,
             "\" is not a network port: write rfc2217://HOST:PORT or socket://HOST:PORT"});
    }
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

bool IsNetworkPortUrl(std::string_view text) {
    const auto scheme = std::find_if(kSchemes.begin(), kSchemes.end(), [&](std::string_view s) {
        return FoldedAscii(text.substr(0, s.size())) == s;
    });
    if (scheme == kSchemes.end()) return false;
    const std::string_view address = text.substr(scheme->size());
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view port = address.substr(colon + 1);
    return IsHost(address.substr(0, colon)) && IsDecimal(port, 5, 65535) &&
           std::stoul(std::string(port)) != 0;
}

NetworkPortList ParseNetworkPorts(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    NetworkPortList list;
    std::vector<std::size_t> lines;  // the line of each port in list.ports
    std::size_t number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') continue;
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
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(file, error)) return {};
    std::ifstream stream(file, std::ios::binary);
    std::string text(kMostBytesRead, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream.bad() || (!stream && !stream.eof())) {
        Trace(true, L"Network ports file %s cannot be read: no network ports listed.",
              DecodeUtf8(path).c_str());
        return {};
    }
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return ParseNetworkPorts(text);
}

std::wstring NetworkPortText(const NetworkPort& port) {
    return DecodeUtf8(port.name) + L" (" + DecodeUtf8(port.url) + L")";
}

std::optional<std::string> NetworkUrlOfPortText(const std::wstring& text) {
    const std::size_t open = text.rfind(L" (");
    if (open == std::wstring::npos || !text.ends_with(L')')) return std::nullopt;
    const std::wstring url = text.substr(open + 2, text.size() - open - 3);
    // A URL is ASCII; anything else would not survive the round trip below.
    if (!std::all_of(url.begin(), url.end(), [](wchar_t c) { return c > 0x20 && c < 0x7F; })) {
        return std::nullopt;
    }
    const std::string narrow(url.begin(), url.end());
    return IsNetworkPortUrl(narrow) ? std::optional<std::string>(narrow) : std::nullopt;
}

std::vector<PortEntry> NetworkPortEntries(const std::string& path) {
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
