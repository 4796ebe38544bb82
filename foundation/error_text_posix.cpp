#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/code_pages.h"
#include "foundation/exception.h"

namespace orvane {

String GetLastErrorText() { return GetErrorText(errno); }

String GetErrorText(int code) {
    String text;
    // strerror_r invents "Unknown error N" for a code it does not know; strerrorname_np says so.
    if (::strerrorname_np(code) == nullptr) {
        text.Format(L"Unable to format error code:%d, reason: %d", code, EINVAL);
        return text;
    }
    char buffer[256];
    const std::wstring wide = DecodeUtf8(::strerror_r(code, buffer, sizeof buffer));
    text = wide.c_str();
    return text;
}

}  // namespace orvane
