#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "diagnostics/trace_sink.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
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

// A trace file must not block the program or feed something else: a named pipe would hand the
// lines on (and block once nobody reads), a device such as a COM port would take them as its
// data. Only a file on disk is written to; anything else is refused once, with a message.
bool IsTraceFile(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return ::GetFileType(file) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
           !info.Directory;
}

// Writes `text` whole: UTF-16 to a console, else one write of UTF-8 (so that threads do not mix
// within a line).
void WriteTo(const TraceTarget& target, const std::wstring& text) {
    if (target.handle == INVALID_HANDLE_VALUE || target.handle == nullptr) {
        return;
    }
    DWORD written = 0;
    if (target.console) {
        ::WriteConsoleW(target.handle, text.data(), static_cast<DWORD>(text.size()), &written,
                        nullptr);
        return;
    }
    const std::string bytes = EncodeUtf8(text);
    ::WriteFile(target.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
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
    const DWORD openError = ::GetLastError();
    if (file != INVALID_HANDLE_VALUE && IsTraceFile(file)) {
        return {file, false};
    }
    const std::wstring why = file != INVALID_HANDLE_VALUE
                                 ? L"it is not a file (ORVANE_TRACE=1 writes to standard error)"
                                 : GetErrorTextForUser(openError);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
    }
    const wchar_t* stop = !why.empty() && why.back() == L'.' ? L"" : L".";
    WriteTo({standardError, IsConsole(standardError)},
            L"ORVANE_TRACE: trace lines are not written to " + EscapeTraceLine(setting) + L": " +
                why + stop + L"\r\n");
    return {};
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
    WriteTo(Target(), text);
}

std::uint32_t SystemErrorCode() { return ::GetLastError(); }
void SetSystemErrorCode(std::uint32_t code) { ::SetLastError(code); }

}  // namespace orvane
