#include "serial/port_number.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <optional>
#include <string_view>

#include "serial/network_address.h"
#include "serial/port_enumeration.h"

namespace orvane {
namespace {

using Iterator = std::wstring_view::const_iterator;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The value of the run of digits that starts at `digit`. A run too long for 32 bits saturates
// rather than wrapping onto a real port number.
std::uint32_t DigitRunValue(Iterator digit, Iterator end) {
    std::uint64_t number = 0;
    for (; digit != end && IsDigit(*digit); ++digit) {
        number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(*digit - L'0'),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(number);
}

// The n of a "(COMn)" that ends the text, after trailing spaces. Adapter names carry digits of
// their own before it ("USB-SERIAL CH340 (COM5)"), so the first run of digits would be wrong.
std::optional<std::uint32_t> TrailingComNumber(std::wstring_view text) {
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) {
        text.remove_suffix(1);
    }
    if (text.empty() || text.back() != L')') {
        return std::nullopt;
    }
    text.remove_suffix(1);
    const auto firstDigit =
        std::find_if_not(text.rbegin(), text.rend(), IsDigit).base();  // start of the last run
    const std::wstring_view before(text.data(),
                                   static_cast<std::size_t>(firstDigit - text.begin()));
    constexpr std::wstring_view kOpening = L"(COM";
    if (firstDigit == text.end() || before.size() < kOpening.size()) {
        return std::nullopt;
    }
    const std::wstring_view opening = before.substr(before.size() - kOpening.size());
    const bool matches =
        std::equal(opening.begin(), opening.end(), kOpening.begin(), [](wchar_t a, wchar_t b) {
            return std::towupper(static_cast<wint_t>(a)) == static_cast<wint_t>(b);
        });
    return matches ? std::optional<std::uint32_t>(DigitRunValue(firstDigit, text.end()))
                   : std::nullopt;
}

}  // namespace

std::uint32_t PortNumberFromText(const std::wstring& portName) {
    // A network port's text may hold digits ("Door 3 (socket://10.0.0.5:4001)") that would name
    // a local port.
    if (NetworkAddressInPortText(portName)) {
        return kNoPortNumber;
    }
    if (const std::optional<std::uint32_t> trailing = TrailingComNumber(portName)) {
        return *trailing;
    }
    const std::wstring_view text = portName;
    const auto digit = std::find_if(text.begin(), text.end(), IsDigit);
    return digit == text.end() ? 1 : DigitRunValue(digit, text.end());
}

bool IsComDevicePath(const std::string& path) {
    std::string_view name = path;
    if (name.starts_with(kWindowsDevicePrefix)) {
        name.remove_prefix(kWindowsDevicePrefix.size());
    }
    constexpr std::string_view kCom = "COM";
    if (name.size() <= kCom.size() ||
        !std::equal(kCom.begin(), kCom.end(), name.begin(), [](char a, char b) {
            return a == std::toupper(static_cast<unsigned char>(b));
        })) {
        return false;
    }
    name.remove_prefix(kCom.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ComDevicePath(std::uint64_t number) {
    std::string path(kWindowsDevicePrefix);
    return path + "COM" + std::to_string(number);
}

}  // namespace orvane
