#pragma once
// The code pages the system speaks: Windows-1252 for the reader's text, code page 437 for log
// lines and exception texts, UTF-8 for everything that leaves the program on Linux.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

/// One byte of Windows-1252 as a character. The five bytes the code page leaves undefined (0x81,
/// 0x8D, 0x8F, 0x90, 0x9D) become U+0081, U+008D, U+008F, U+0090, U+009D, as Windows maps them.
wchar_t DecodeWindows1252(std::uint8_t byte);
/// `count` bytes of Windows-1252, one character per byte (a NUL byte included).
std::wstring DecodeWindows1252(const std::uint8_t* bytes, std::size_t count);

/// The text in code page 437; a character without an exact equivalent becomes '?'.
std::string EncodeCodePage437(std::wstring_view text);

/// Bytes of the system's ANSI code page: on Windows `MultiByteToWideChar` with `CP_THREAD_ACP`
/// (Windows-1252 on most Western systems), on Linux always Windows-1252 as above.
std::wstring DecodeAnsi(const std::uint8_t* bytes, std::size_t count);
/// The text in the system's OEM code page: on Windows `WideCharToMultiByte` with `CP_OEMCP` (its
/// default character for what the code page lacks), on Linux code page 437 as above.
std::string EncodeOem(std::wstring_view text);
/// The same without best-fit mappings (Windows: `WC_NO_BEST_FIT_CHARS`), so that only characters
/// with an exact equivalent survive and every other one becomes the default character: U+0101
/// gives "?", not "a". Code page 437 on Linux already works so.
std::string EncodeOemExact(std::wstring_view text);

/// The text as UTF-8; a value that is not a Unicode scalar becomes U+FFFD.
std::string EncodeUtf8(std::wstring_view text);
/// UTF-8 as wide text; a malformed sequence becomes U+FFFD.
std::wstring DecodeUtf8(std::string_view text);

}  // namespace orvane
