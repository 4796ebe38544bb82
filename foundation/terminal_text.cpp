/*
 * Escapes terminal control characters in outside text. Each character below 0x20, DEL, or 0x80 to
 * 0x9F becomes a two-digit hex escape made by FormatWide. EscapeControls also doubles backslashes,
 * while EscapeTraceLine keeps backslashes and line breaks as they are.
 */
#include "foundation/terminal_text.h"

#include "foundation/code_pages.h"
#include "foundation/string.h"

namespace orvane {
namespace {

bool IsControl(wchar_t character) {
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// A '\r' counts as a break only when a '\n' follows, so "a\rb" becomes "a\x0db" while "a\r\nb"
// passes unchanged.
bool IsLineBreakAt(std::wstring_view text, std::size_t at) {
    return text[at] == L'\n' ||
           (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n');
}

void AppendEscape(std::wstring& escaped, wchar_t character) {
    escaped += FormatWide(L"\\x%02x", static_cast<unsigned>(character));
}

}  // namespace

std::wstring EscapeControls(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t character : text) {
        // Doubling the backslash keeps escapes unambiguous: the literal text "\x07" becomes
        // "\\x07", which cannot be mistaken for an escaped BEL.
        if (character == L'\\') {
            escaped += L"\\\\";
        } else if (IsControl(character)) {
            AppendEscape(escaped, character);
        } else {
            escaped += character;
        }
    }
    return escaped;
}

std::string EscapeControlsUtf8(std::string_view text) {
    return EncodeUtf8(EscapeControls(DecodeUtf8(text)));
}

std::wstring EscapeTraceLine(std::wstring_view line) {
    std::wstring escaped;
    escaped.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (IsControl(line[at]) && !IsLineBreakAt(line, at)) {
            AppendEscape(escaped, line[at]);
        } else {
            escaped += line[at];
        }
    }
    return escaped;
}

}  // namespace orvane
