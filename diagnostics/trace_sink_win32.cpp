#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "diagnostics/trace_sink.h"
#include "foundation/code_pages.h"
#include "foundation/terminal_text.h"

namespace orvane {
namespace {

// Where lines go besides the debugger: the standard error handle, a file ORVANE_TRACE names, or
// nowhere (unless asked). Decided once; the file handle stays open for the life of the process.
struct TraceTarget {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

TraceTarget OpenTarget() {
    const HANDLE standardError = ::GetStdHandle(STD_ERROR_HANDLE);
    const wchar_t* setting = ::_wgetenv(L"ORVANE_TRACE");
    if (setting == nullptr || *setting == L'\0' || std::wcscmp(setting, L"0") == 0) {
        return {};
    }
    if (std::wcscmp(setting, L"1") == 0) {
        return {standardError, IsConsole(standardError)};
    }
    const HANDLE file = ::CreateFileW(setting, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return {file, false};
}

const TraceTarget& Target() {
    static const TraceTarget target = OpenTarget();
    return target;
}

}  // namespace

void WriteToDefaultTraceSink(std::wstring_view line) {
    // The debugger's view of the program; OutputDebugStringW needs a terminated text. Lines carry
    // outside text (port names): no control reaches a console.
    const std::wstring text = EscapeTraceLine(line);
    ::OutputDebugStringW(text.c_str());
    const TraceTarget& target = Target();
    if (target.handle == INVALID_HANDLE_VALUE || target.handle == nullptr) {
        return;
    }
    DWORD written = 0;
    if (target.console) {
        ::WriteConsoleW(target.handle, text.data(), static_cast<DWORD>(text.size()), &written,
                        nullptr);
        return;
    }
    // One write per line, as UTF-8, so that threads do not mix within a line.
    const std::string bytes = EncodeUtf8(text);
    ::WriteFile(target.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::uint32_t SystemErrorCode() { return ::GetLastError(); }
void SetSystemErrorCode(std::uint32_t code) { ::SetLastError(code); }

}  // namespace orvane
