#include "link/port_preference.h"

#include <algorithm>
#include <iterator>

namespace orvane {
namespace {

constexpr std::wstring_view kReaderPortTexts[] = {kStartupPortText, L"USB Serial Device"};

}  // namespace

bool IsStartupPort(std::wstring_view entryText) {
    return entryText.find(kStartupPortText) != std::wstring_view::npos;
}

bool IsReaderPort(std::wstring_view entryText) {
    return std::any_of(
        std::begin(kReaderPortTexts), std::end(kReaderPortTexts),
        [&](std::wstring_view text) { return entryText.find(text) != std::wstring_view::npos; });
}

}  // namespace orvane
