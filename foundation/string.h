#pragma once
// Wide text for the foundation and diagnostics code, and the one formatting helper that reads the
// system's format texts as they stand.
//
// The format dialect is that of the system's wide printf: `%s` takes a wide string
// (`const wchar_t*`), `%c` a wide character, `%hs` and `%hc` their narrow forms; `%d`, `%i`, `%u`,
// `%x`, `%X`, `%o` with or without `l` take 32-bit values; `%lld`, `%llu` 64-bit ones; `%f`, `%e`,
// `%g` a double. Flags, width and precision work as in C. glibc spells these differently (`%ls`,
// and `%lu` reads 64 bits), so every format is translated before it reaches glibc.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

/// The whole expansion of `format` with its arguments.
std::wstring FormatWide(const wchar_t* format, ...);
std::wstring FormatWideV(const wchar_t* format, va_list args);

/// Formats into `buffer` of `capacity` characters (terminator included), as the system's
/// `swprintf` does: returns the number of characters written without the terminator, or -1 when
/// the text does not fit. On -1 the buffer holds the first `capacity` - 1 characters and a
/// terminator. `capacity` 0 always gives -1 and writes nothing.
int FormatWideInto(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args);

/// Reference-counted wide string; copies share one body until one of them changes (copy on
/// write). The count is not atomic: a `String` and its copies belong to one thread at a time.
class String {
public:
    String() noexcept = default;
    /// Throws `Exception` ("String::String", "Invalid string argument") for a null pointer.
    String(const wchar_t* text);  // NOLINT(google-explicit-constructor): used like a literal
    String(const String& other) noexcept;
    String(String&& other) noexcept;
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    ~String();

    /// The text, or "" for the empty string; valid until this `String` changes or dies.
    const wchar_t* c_str() const noexcept;
    std::uint32_t Length() const noexcept;
    /// Throws `Exception` ("String::operator []", "Out of bounds access.") when `index` is not
    /// below `Length()`. Never copies the body.
    wchar_t operator[](std::uint32_t index) const;

    /// Replaces the content with the expansion of `format` (the dialect above). Tries a buffer of
    /// 128 characters, then four times larger until the text fits. The arguments are read before
    /// the old body goes, so this string's own text may be one of them.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);

    String& operator+=(wchar_t character);
    /// Throws `Exception` ("String::operator +=", "Invalid string argument") for a null pointer.
    String& operator+=(const wchar_t* text);

    /// How many `String` objects share this body (0 for the empty string).
    std::uint32_t ShareCount() const noexcept;

private:
    struct Body {
        std::uint32_t references;
        std::wstring text;
    };

    void Release() noexcept;
    void MakeUnique();
    void Adopt(std::wstring text);

    Body* body = nullptr;
};

}  // namespace orvane
