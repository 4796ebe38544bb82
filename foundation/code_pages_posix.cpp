/*
 * On POSIX systems the ANSI and OEM conversions are fixed: ANSI is Windows-1252, and both OEM
 * forms are code page 437.
 */
#include "foundation/code_pages.h"

namespace orvane {

std::wstring DecodeAnsi(const std::uint8_t* bytes, std::size_t count) {
    return DecodeWindows1252(bytes, count);
}

std::string EncodeOem(std::wstring_view text) { return EncodeCodePage437(text); }

std::string EncodeOemExact(std::wstring_view text) { return EncodeCodePage437(text); }

}  // namespace orvane
