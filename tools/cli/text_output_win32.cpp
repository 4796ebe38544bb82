// Text to the console: UTF-16 through WriteConsoleW, so that the console shows every character
// whatever its code page; redirected output stays UTF-8 bytes.
#include <windows.h>

#include <io.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

std::atomic<bool> outputClosed{false};

// The console behind `stream`, or nullptr when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

std::wstring Utf16(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// Writes `text` (UTF-8) to `stream`; false when that failed.
bool WriteText(std::FILE* stream, std::string_view text) {
    if (const HANDLE console = ConsoleOf(stream)) {
        std::fflush(stream);
        const std::wstring wide = Utf16(text);
        DWORD written = 0;
        return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr) != 0 &&
               written == wide.size();
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace

// Only a pipe whose reader has gone counts as closed (the quiet end): any other failure, whatever
// errno the runtime left (EINVAL is set for many reasons), is reported by the caller, so that no
// failure ends the program without a word.
bool WriteOut(std::string_view text) {
    ::SetLastError(ERROR_SUCCESS);
    const bool written = WriteText(stdout, text);
    const DWORD error = ::GetLastError();
    if (!written && (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA)) {
        outputClosed.store(true);
    }
    return written;
}

bool OutputClosed() { return outputClosed.load(); }

void WriteError(std::string_view text) {
    std::string line = "orvane-cli: ";
    line += text;
    line += '\n';
    WriteText(stderr, line);
}

bool OutputIsTerminal() { return ConsoleOf(stdout) != nullptr; }

}  // namespace orvane::cli
