#pragma once
// What a Windows test reads of a window: its text and its class name. Windows only.

#include <windows.h>

#include <string>

namespace orvane::testing {

/// The window's text (its first 255 characters).
inline std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

/// The window's class name ("Button", "Edit", "msctls_updown32").
inline std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

}  // namespace orvane::testing
