#include "link/port_preference.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "serial/network_ports.h"

namespace orvane {
namespace {

constexpr std::wstring_view kReaderPortTexts[] = {kStartupPortText, L"USB Serial Device"};

// A network port's name is the user's own and may hold the words of a local port.
bool IsNetworkPort(std::wstring_view entryText) {
    return NetworkUrlOfPortText(std::wstring(entryText)).has_value();
}

}  // namespace

bool IsStartupPort(std::wstring_view entryText) {
    return entryText.find(kStartupPortText) != std::wstring_view::npos && !IsNetworkPort(entryText);
}

bool IsReaderPort(std::wstring_view entryText) {
    if (IsNetworkPort(entryText)) return false;
    return std::any_of(
        std::begin(kReaderPortTexts), std::end(kReaderPortTexts),
        [&](std::wstring_view text) { return entryText.find(text) != std::wstring_view::npos; });
}

}  // namespace orvane
