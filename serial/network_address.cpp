#include "serial/network_address.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace orvane {
namespace {

struct Scheme {
    std::string_view name;
    NetworkProtocol protocol;
};
constexpr Scheme kSchemes[] = {
    {"rfc2217", NetworkProtocol::Rfc2217},
    {"socket", NetworkProtocol::Raw},
};

constexpr std::string_view kSeparator = "://";

// ASCII-only tests that do not depend on the locale.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
    return lowered;
}

// Always yields at least one part and keeps empty ones: "a..b" gives "a", "", "b", and "" gives
// one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// At most five digits, so the value fits in unsigned before it is compared with largest, and
// from_chars cannot fail. Leading zeros pass: "080" gives 80, while "65536" against 65535 gives
// nullopt.
std::optional<unsigned> DecimalValue(std::string_view digits, unsigned largest) {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), IsDigit)) {
        return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value <= largest ? std::optional<unsigned>(value) : std::nullopt;
}

// Four decimal parts of 0 to 255, no part longer than three digits.
bool IsIpv4(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return part.size() <= 3 && DecimalValue(part, 255).has_value();
           });
}

// Eight groups of one to four hex digits, or fewer with one "::" standing for the rest; the last
// two groups may be written as an IPv4 address.
bool IsIpv6(std::string_view text) {
    // A second "::" is searched from gap + 1, so ":::" is also rejected: gap 0, and another "::"
    // is found at 1.
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
        return false;
    }
    // Counts groups into count. An empty part, before or after "::", adds none, and an IPv4 tail
    // adds two.
    const auto groups = [](std::string_view part, bool last, int& count) {
        if (part.empty()) {
            return true;
        }
        const std::vector<std::string_view> pieces = Split(part, ':');
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::string_view piece = pieces[i];
            // Only the last piece of the part after any "::" may be dotted.
            if (last && i + 1 == pieces.size() && piece.find('.') != std::string_view::npos) {
                if (!IsIpv4(piece)) return false;
                count += 2;
            } else if (piece.empty() || piece.size() > 4 ||
                       !std::all_of(piece.begin(), piece.end(), IsHexDigit)) {
                return false;
            } else {
                ++count;
            }
        }
        return true;
    };
    // Without "::" exactly eight groups are needed. With it at most seven, because "::" stands for
    // at least one: "fe80::1" counts 2 and passes, and "::" alone counts 0 and passes.
    int count = 0;
    if (gap == std::string_view::npos) {
        return groups(text, true, count) && count == 8;
    }
    return groups(text.substr(0, gap), false, count) && groups(text.substr(gap + 2), true, count) &&
           count <= 7;
}

// Labels of letters, digits and hyphens, separated by single full stops (one may end the name);
// no label starts or ends with a hyphen. A name of digits and full stops only must be an IPv4
// address.
bool IsHostName(std::string_view text) {
    // One trailing dot is dropped before the length and label checks. The 253 limit applies after
    // that.
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 253) {
        return false;
    }
    const std::vector<std::string_view> labels = Split(text, '.');
    const bool labelsFit = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && label.size() <= 63 && label.front() != '-' &&
               label.back() != '-' && std::all_of(label.begin(), label.end(), [](char c) {
                   return IsAsciiLetter(c) || IsDigit(c) || c == '-';
               });
    });
    // "123" is numeric, but it is not four parts, so it fails. "1.2.3.4." passes, because its dot
    // was already removed.
    const bool numeric =
        std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; });
    return labelsFit && (!numeric || IsIpv4(text));
}

// "HOST:PORT" into the address; false when either part is malformed.
bool ParseHostAndPort(std::string_view rest, NetworkAddress& address) {
    std::string_view host;
    std::string_view port;
    // "[::1]:4000" gives host "::1" and port "4000". A ':' must come right after ']'.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":") {
            return false;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        if (!IsIpv6(host)) {
            return false;
        }
    } else {
        // Splits at the last colon. An unbracketed IPv6 host keeps colons in its host part, and
        // IsHostName then rejects it.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!IsHostName(host)) {
            return false;
        }
    }
    // Port 0 and anything above 65535 are refused.
    const std::optional<unsigned> number = DecimalValue(port, 65535);
    if (!number || *number == 0) {
        return false;
    }
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(*number);
    return true;
}

// The text when it is printable ASCII (as every URL is); empty otherwise.
std::string Ascii(std::wstring_view text) {
    // Any character outside 0x20 to 0x7E empties the result, which then fails HasUrlScheme.
    // Otherwise each character is at most 0x7E, so narrowing to char keeps its value.
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || c > 0x7E; })) {
        return {};
    }
    return std::string(text.begin(), text.end());
}

}  // namespace

bool HasUrlScheme(std::string_view text) {
    const std::size_t at = text.find(kSeparator);
    // The scheme is whatever precedes the first "://". It must be non-empty and start with a
    // letter.
    if (at == std::string_view::npos || at == 0 || !IsAsciiLetter(text.front())) {
        return false;
    }
    const std::string_view scheme = text.substr(0, at);
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return IsAsciiLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view text) {
    if (!HasUrlScheme(text)) {
        return std::nullopt;
    }
    const std::size_t at = text.find(kSeparator);
    const std::string scheme = LowerCase(text.substr(0, at));
    const auto* known = std::find_if(std::begin(kSchemes), std::end(kSchemes),
                                     [&](const Scheme& entry) { return entry.name == scheme; });
    NetworkAddress address;
    if (known == std::end(kSchemes) ||
        !ParseHostAndPort(text.substr(at + kSeparator.size()), address)) {
        return std::nullopt;
    }
    address.protocol = known->protocol;
    address.url = scheme + std::string(text.substr(at));
    return address;
}

std::optional<NetworkAddress> NetworkAddressInPortText(const std::wstring& portText) {
    if (std::optional<NetworkAddress> whole = ParseNetworkAddress(Ascii(portText))) {
        return whole;
    }
    const std::size_t open = portText.rfind(L" (");
    if (open == std::wstring::npos || portText.back() != L')') {
        return std::nullopt;
    }
    return ParseNetworkAddress(Ascii(portText.substr(open + 2, portText.size() - open - 3)));
}

}  // namespace orvane
