/*
 * Formats wide text and holds it in String, whose reference-counted body is shared on copy and
 * copied before any change. Formats use the dialect where %s is wide. TranslateFormat rewrites
 * each conversion for the C library's vswprintf, and ExpandGrowing retries with larger buffers
 * until the text fits or the cap is reached. String::Format, FormatWide and FormatWideInto all go
 * through these two steps.
 */
#include "foundation/string.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <vector>

#include "foundation/exception.h"

namespace orvane {
namespace {

// From 128, nine growths by four reach 2^25; the tenth is capped at 2^26.
constexpr std::size_t kFirstFormatBuffer = 128;
constexpr std::size_t kFormatGrowth = 4;
// A text this long is not a trace line or a file name any more; stop growing and cut it.
constexpr std::size_t kLargestFormatBuffer = std::size_t{1} << 26;

bool IsFlag(wchar_t c) {
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\'';
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Copies one conversion (what follows its '%') from `format` into `out`, rewriting the
// length modifier and conversion into glibc's wide dialect. Returns the position after it.
const wchar_t* TranslateConversion(const wchar_t* format, std::wstring& out) {
    const wchar_t* p = format;
    while (IsFlag(*p)) {
        out += *p++;
    }
    // A '*' width is copied as it stands; its argument stays in the va_list.
    if (*p == L'*') {
        out += *p++;
    }
    while (IsDigit(*p)) {
        out += *p++;
    }
    if (*p == L'.') {
        out += *p++;
        if (*p == L'*') {
            out += *p++;
        }
        while (IsDigit(*p)) {
            out += *p++;
        }
    }
    // Length modifiers are held back, because what gets written depends on the conversion that
    // follows.
    std::wstring length;
    while (*p == L'h' || *p == L'l' || *p == L'L' || *p == L'z' || *p == L'j' || *p == L't' ||
           *p == L'w') {
        length += *p++;
    }
    // "I64" becomes "ll", so "%I64d" turns into "%lld".
    if (*p == L'I' && p[1] == L'6' && p[2] == L'4') {
        length = L"ll";
        p += 3;
    }
    const wchar_t conversion = *p;
    // A format that ends after '%' and its flags keeps what was copied and stops the caller's loop
    // at the terminator.
    if (conversion == L'\0') {
        return p;
    }
    ++p;
    switch (conversion) {
        // "%s" becomes "%ls" and "%hs" becomes "%s"; any other modifier on s or c is dropped.
        case L's':
        case L'c':
            // Wide unless asked for narrow with 'h'.
            out += (length == L"h") ? L"" : L"l";
            break;
        case L'S':
            out += L's';  // the system's narrow string
            return p;
        case L'C':
            out += L'c';
            return p;
        // "%ld" and "%wd" become "%d"; other modifiers, such as "ll" or "h", stay.
        case L'd':
        case L'i':
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            // A single 'l' is 32 bits in the system's dialect, as is no modifier.
            if (length != L"l" && length != L"w") {
                out += length;
            }
            break;
        default:
            out += length;
            break;
    }
    out += conversion;
    return p;
}

std::wstring TranslateFormat(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p != L'\0';) {
        out += *p;
        // Only a '%' starts a conversion; every other character is copied as it is.
        if (*p++ != L'%') {
            continue;
        }
        // "%%" is copied whole, so the second '%' is not read as a conversion.
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        p = TranslateConversion(p, out);
    }
    return out;
}

// Expands a translated format into a buffer that starts at `first` characters and grows by
// `kFormatGrowth` until the text fits. A text that does not fit gives -1 from glibc's vswprintf
// and the length it needs from mingw-w64's: both mean "grow".
std::wstring ExpandGrowing(const std::wstring& translated, std::size_t first, va_list args) {
    std::vector<wchar_t> buffer(first);
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        // errno is cleared so that an EILSEQ seen after the call can only come from this attempt.
        errno = 0;
        const int written =
            std::vswprintf(buffer.data(), buffer.size(), translated.c_str(), attempt);
        const bool unconvertible = errno == EILSEQ;
        va_end(attempt);
        // A count equal to the size would leave no room for the terminator, so only a smaller
        // count means the text fit.
        if (written >= 0 && static_cast<std::size_t>(written) < buffer.size()) {
            return std::wstring(buffer.data(), static_cast<std::size_t>(written));
        }
        // -1 also means a narrow argument that does not convert: a larger buffer will not help.
        if (unconvertible || buffer.size() >= kLargestFormatBuffer) {
            // The text is cut here, and what is kept ends at the buffer's first null.
            buffer.back() = L'\0';
            return std::wstring(buffer.data());
        }
        // When the C library reports the length it needs, the next buffer holds at least that plus
        // one; on -1 it just grows fourfold. For 300 characters, 128 grows to 512 either way.
        const std::size_t needed = written > 0 ? static_cast<std::size_t>(written) + 1 : 0;
        buffer.assign(
            std::min(std::max(buffer.size() * kFormatGrowth, needed), kLargestFormatBuffer), L'\0');
    }
}

}  // namespace

std::wstring FormatWideV(const wchar_t* format, va_list args) {
    if (format == nullptr) {
        return {};
    }
    return ExpandGrowing(TranslateFormat(format), kFirstFormatBuffer, args);
}

std::wstring FormatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = FormatWideV(format, args);
    va_end(args);
    return text;
}

// With capacity 0 nothing is written. Otherwise at most capacity-1 characters and a null are
// written, and it returns the length, or -1 when the text was cut.
int FormatWideInto(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args) {
    if (capacity == 0) {
        return -1;
    }
    const std::wstring text = FormatWideV(format, args);
    if (text.size() < capacity) {
        std::wmemcpy(buffer, text.data(), text.size());
        buffer[text.size()] = L'\0';
        return static_cast<int>(text.size());
    }
    std::wmemcpy(buffer, text.data(), capacity - 1);
    buffer[capacity - 1] = L'\0';
    return -1;
}

String::String(const wchar_t* text) {
    // A null text throws; an empty one leaves body null.
    if (text == nullptr) {
        throw Exception("String::String", L"Invalid string argument");
    }
    if (*text != L'\0') {
        body = new Body{1, text};
    }
}

String::String(const String& other) noexcept : body(other.body) {
    if (body != nullptr) {
        ++body->references;
    }
}

String::String(String&& other) noexcept : body(other.body) { other.body = nullptr; }

String& String::operator=(const String& other) noexcept {
    // Two strings that already share a body need nothing. Otherwise the old body is released
    // before a reference to the new one is taken.
    if (this != &other && body != other.body) {
        Release();
        body = other.body;
        if (body != nullptr) {
            ++body->references;
        }
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        // Release drops only this string's own reference; other is left empty.
        Release();
        body = other.body;
        other.body = nullptr;
    }
    return *this;
}

String::~String() { Release(); }

void String::Release() noexcept {
    // The last reference frees the body, and body is cleared either way.
    if (body != nullptr && --body->references == 0) {
        delete body;
    }
    body = nullptr;
}

void String::MakeUnique() {
    // A body shared with other strings is copied before any change, so those strings keep their
    // text.
    if (body != nullptr && body->references > 1) {
        Body* copy = new Body{1, body->text};
        --body->references;
        body = copy;
    }
}

void String::Adopt(std::wstring text) {
    // The new body is made before Release, so a failed allocation leaves the old text in place.
    Body* fresh = new Body{1, std::move(text)};
    Release();
    body = fresh;
}

const wchar_t* String::c_str() const noexcept { return body != nullptr ? body->text.c_str() : L""; }

std::uint32_t String::Length() const noexcept {
    return body != nullptr ? static_cast<std::uint32_t>(body->text.size()) : 0;
}

wchar_t String::operator[](std::uint32_t index) const {
    // An index at or past Length throws, which covers every index on an empty string.
    if (index >= Length()) {
        throw Exception("String::operator []", L"Out of bounds access.");
    }
    return body->text[index];
}

void String::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void String::FormatV(const wchar_t* format, va_list args) {
    // A null format gives an empty text, which is still adopted as a body.
    std::wstring text = format != nullptr
                            ? ExpandGrowing(TranslateFormat(format), kFirstFormatBuffer, args)
                            : std::wstring();
    Adopt(std::move(text));
}

String& String::operator+=(wchar_t character) {
    if (body == nullptr) {
        body = new Body{1, std::wstring(1, character)};
        return *this;
    }
    MakeUnique();
    body->text += character;
    return *this;
}

String& String::operator+=(const wchar_t* text) {
    if (text == nullptr) {
        throw Exception("String::operator +=", L"Invalid string argument");
    }
    if (body == nullptr) {
        body = new Body{1, text};
        return *this;
    }
    MakeUnique();
    body->text += text;
    return *this;
}

// 0 when there is no body; otherwise the number of Strings that share it.
std::uint32_t String::ShareCount() const noexcept { return body != nullptr ? body->references : 0; }

}  // namespace orvane
