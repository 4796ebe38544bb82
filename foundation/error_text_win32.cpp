/*
 * Gets the system's message text for an error code through FormatMessageW, or a fallback text
 * naming the code and the reason FormatMessageW failed.
 */
#include <windows.h>

#include "foundation/exception.h"

namespace orvane {

String GetLastErrorText() { return GetErrorText(static_cast<int>(::GetLastError())); }

String GetErrorText(int code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, hence the address cast below; LocalFree releases it after the copy.
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                         static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                         reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    String text;
    if (length > 0 && buffer != nullptr) {
        text = buffer;  // with the system's line break at its end
        ::LocalFree(buffer);
        return text;
    }
    // GetLastError here reads FormatMessageW's own failure code.
    text.Format(L"Unable to format error code:%d, reason: %d", code,
                static_cast<int>(::GetLastError()));
    return text;
}

}  // namespace orvane
