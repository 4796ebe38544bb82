#pragma once
// The exception raised for broken invariants of the foundation classes, and the system's text for
// an error code.

#include <exception>
#include <string>

#include "foundation/string.h"

namespace orvane {

/// Names the operation that threw ("Mutex::Lock") and carries its message. `what()` gives the
/// message in the OEM code page (EncodeOem: 437 on Linux), cut to 255 bytes; characters the code
/// page lacks become '?'.
class Exception : public std::exception {
public:
    /// `function` must be a static text: it is stored, not copied.
    Exception(const char* function, const wchar_t* message) noexcept;

    const char* what() const noexcept override { return text; }
    const char* Function() const noexcept { return function; }

private:
    static constexpr int kTextBytes = 256;
    const char* function;
    char text[kTextBytes];
};

/// Traces the expanded message (as an argument, never as a format) and throws it as an
/// `Exception` of `function`.
[[noreturn]] void RaiseError(const char* function, const wchar_t* format, ...);

/// The system's text for the calling thread's `errno`: read it directly after the failing call.
String GetLastErrorText();
/// The system's text for `code`; "Unable to format error code:%d, reason: %d" when the system has
/// none (the reason is EINVAL, as `strerror_r` reports it).
String GetErrorText(int code);
/// GetErrorText for a message to the user (command line, Log box, message box): without the line
/// break and spaces the system ends its text with (FormatMessageW's "\r\n"). Trace lines keep
/// the text as the system gives it.
std::wstring GetErrorTextForUser(int code);

}  // namespace orvane
