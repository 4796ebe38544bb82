/*
 * Converts between wide text and three byte encodings: Windows-1252 is decoded by a 32-entry table
 * for 0x80–0x9F and by identity elsewhere, code page 437 is encoded by searching its high-half
 * table, and UTF-8 goes both ways. Wide text is read through NextCharacter, which joins surrogate
 * pairs where wchar_t has 16 bits, and built through AppendWide, which splits them again, so the
 * same code serves 16- and 32-bit wchar_t. Bad input never fails: UTF-8 output puts U+FFFD for
 * non-scalar values, UTF-8 input puts one U+FFFD per rejected byte, and code page 437 output puts
 * '?'.
 */
#include "foundation/code_pages.h"

#include <algorithm>
#include <array>

namespace orvane {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Bytes 0x80 to 0xFF of code page 437; bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Below 0x80 the character is its own byte; above it, a linear search over the 128 entries gives
// an index, and the byte is 0x80 plus that index (index 2 gives 0x82).
char EncodeCodePage437Character(std::uint32_t c) {
    if (c < 0x80) {
        return static_cast<char>(c);
    }
    const auto found =
        std::find(kCodePage437High.begin(), kCodePage437High.end(), static_cast<char16_t>(c));
    // The search casts to char16_t, which drops bits above 16, so a character above U+FFFF could
    // match an entry by its low bits alone; testing c > 0xFFFF here makes it '?' whatever the
    // search found.
    if (c > 0xFFFF || found == kCodePage437High.end()) {
        return '?';
    }
    return static_cast<char>(0x80 + (found - kCodePage437High.begin()));
}

// A scalar value is any value up to U+10FFFF outside the surrogate range D800–DFFF.
bool IsScalarValue(std::uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Where wchar_t has 16 bits (Windows), a character above U+FFFF is a pair of surrogates.
constexpr bool kUtf16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character at `text[i]`, a surrogate pair taken as one where wchar_t is UTF-16; advances
// `i` past it. A lone surrogate is returned as it is (not a scalar value).
std::uint32_t NextCharacter(std::wstring_view text, std::size_t& i) {
    const auto c = static_cast<std::uint32_t>(text[i++]);
    // A high surrogate at the end of the text, or one followed by anything but a low surrogate, is
    // returned alone; the bound test keeps text[i] in range.
    if (kUtf16 && IsHighSurrogate(c) && i < text.size()) {
        const auto low = static_cast<std::uint32_t>(text[i]);
        if (IsLowSurrogate(low)) {
            ++i;
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return c;
}

void AppendWide(std::wstring& out, std::uint32_t c) {
    // The inverse of NextCharacter: 0x1F600 - 0x10000 = 0xF600, whose top ten bits 0x3D give D83D
    // and low ten bits 0x200 give DE00; with a 32-bit wchar_t the value is stored as it is.
    if (kUtf16 && c > 0xFFFF) {
        out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        return;
    }
    out += static_cast<wchar_t>(c);
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    // Lone surrogates from NextCharacter, and values above U+10FFFF where wchar_t has 32 bits, are
    // replaced here, so the bytes below always form well-formed UTF-8.
    if (!IsScalarValue(c)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the sequence a lead byte announces and the bits it contributes; 0 for a byte that
// cannot start a sequence.
int SequenceLength(unsigned char lead, std::uint32_t& bits) {
    if (lead < 0x80) {
        bits = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because every sequence they start is overlong, leads above 0xF4
    // would exceed U+10FFFF, and continuation bytes 0x80–0xBF fall through to 0.
    if (lead >= 0xC2 && lead < 0xE0) {
        bits = lead & 0x1Fu;
        return 2;
    }
    if (lead >= 0xE0 && lead < 0xF0) {
        bits = lead & 0x0Fu;
        return 3;
    }
    if (lead >= 0xF0 && lead < 0xF5) {
        bits = lead & 0x07u;
        return 4;
    }
    return 0;
}

}  // namespace

wchar_t DecodeWindows1252(std::uint8_t byte) {
    // Only these 32 bytes differ from Latin-1; every other byte is its own code point.
    if (byte >= 0x80 && byte < 0xA0) {
        return static_cast<wchar_t>(kWindows1252High[byte - 0x80]);
    }
    return static_cast<wchar_t>(byte);
}

std::wstring DecodeWindows1252(const std::uint8_t* bytes, std::size_t count) {
    std::wstring text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        text += DecodeWindows1252(bytes[i]);
    }
    return text;
}

// Each character, a surrogate pair included, becomes exactly one byte, so the reserved size is
// never exceeded.
std::string EncodeCodePage437(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        out += EncodeCodePage437Character(NextCharacter(text, i));
    }
    return out;
}

std::string EncodeUtf8(std::wstring_view text) {
    std::string out;
    // The reserve is only a starting size: characters outside ASCII take two to four bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        AppendUtf8(out, NextCharacter(text, i));
    }
    return out;
}

std::wstring DecodeUtf8(std::string_view text) {
    // Indexed by sequence length: the smallest value that needs that many bytes, so a smaller
    // result is an overlong form (E0 80 80 decodes to 0, below 0x800, and is rejected).
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t c = 0;
        const int length = SequenceLength(static_cast<unsigned char>(text[i]), c);
        int taken = 1;
        // A sequence that would run past the end is bad before any of its bytes are read.
        bool good = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        // Each continuation byte adds six bits; the loop stops at the first byte not of the form
        // 10xxxxxx.
        for (; good && taken < length; ++taken) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(taken)]);
            good = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        // On any failure one U+FFFD is written and only the lead byte is skipped, so the next
        // bytes are read again as possible leads: "C3 41" gives U+FFFD then 'A'. Encoded
        // surrogates such as ED A0 80 fail the scalar test.
        if (!good || c < kSmallest[length] || !IsScalarValue(c)) {
            out += static_cast<wchar_t>(0xFFFD);
            i += 1;
            continue;
        }
        // AppendWide splits a value above U+FFFF into a surrogate pair where wchar_t has 16 bits.
        AppendWide(out, c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace orvane
