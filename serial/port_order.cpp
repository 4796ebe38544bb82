/*
 * Orders port entries for the lists: local entries by their text, compared without case for ASCII
 * and Latin-1 capitals, then all network entries, which keep their relative order because
 * stable_sort sees any two of them as equal.
 */
#include <algorithm>

#include "serial/port_enumeration.h"

namespace orvane {
namespace {

wchar_t FoldCase(wchar_t c) {
    const bool asciiUpper = c >= L'A' && c <= L'Z';
    const bool latin1Upper = c >= 0xC0 && c <= 0xDE && c != 0xD7;
    return asciiUpper || latin1Upper ? static_cast<wchar_t>(c + 0x20) : c;
}

}  // namespace

bool PortTextLess(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return FoldCase(x) < FoldCase(y); });
}

void SortPortEntries(std::vector<PortEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const PortEntry& a, const PortEntry& b) {
        // Local before network; two network entries compare equal.
        if (a.network || b.network) return !a.network && b.network;
        return PortTextLess(a.text, b.text);
    });
}

}  // namespace orvane
