/*
 * Builds Exception's fixed-size OEM text, raises formatted errors after handing them to
 * ReportRaisedError, and trims the system's error text for messages to the user.
 */
#include "foundation/exception.h"

#include <algorithm>
#include <cstring>

#include "foundation/code_pages.h"
#include "foundation/reporting.h"

namespace orvane {

Exception::Exception(const char* function_, const wchar_t* message) noexcept
    : function(function_), text{} {
    const std::string oem = EncodeOem(message != nullptr ? message : L"");
    // One byte is kept for the terminator: a 300-byte message keeps its first 255 bytes.
    const std::size_t length = std::min(oem.size(), static_cast<std::size_t>(kTextBytes - 1));
    std::memcpy(text, oem.data(), length);
    text[length] = '\0';
}

void RaiseError(const char* function, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    String message;
    message.FormatV(format, args);
    va_end(args);
    ReportRaisedError(message.c_str());
    throw Exception(function, message.c_str());
}

std::wstring GetErrorTextForUser(int code) {
    std::wstring text = GetErrorText(code).c_str();
    const std::size_t end = text.find_last_not_of(L" \t\r\n");
    // "Access is denied.\r\n" becomes "Access is denied."; a text of only whitespace finds npos
    // and becomes empty.
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    return text;
}

}  // namespace orvane
