#include <windows.h>

#include <cstdint>
#include <filesystem>

#include "foundation/code_pages.h"
#include "tools/cli/provisioning/record_file.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

using namespace record_file;

constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message =
        length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    ::LocalFree(text);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return EncodeUtf8(message);
}

// The folder a new file at `path` goes into.
std::wstring FolderOf(const std::wstring& path) {
    const std::wstring folder = std::filesystem::path(path).parent_path().wstring();
    return folder.empty() ? L"." : folder;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Up to `size` bytes from `offset`: fewer at the end of the file or on an error.
std::string ReadAt(HANDLE file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(size), &got, &at)) {
        got = 0;
    }
    bytes.resize(got);
    return bytes;
}

// Why the open file may take no rows; empty when it may. Only a file on a disk does: a named pipe
// would hand the rows on, a device such as a COM port would take them as its data.
std::string Refusal(HANDLE file, const std::string& header, const std::string& shownPath) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return NotRegularRefusal(shownPath);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return LinkRefusal(shownPath);
    }
    const bool empty = info.nFileSizeLow == 0 && info.nFileSizeHigh == 0;
    if (!empty && !StartsWithHeader(ReadAt(file, 0, header.size()), header)) {
        return ForeignRefusal(shownPath);
    }
    return {};
}

// The file itself, never what a reparse point leads to.
HANDLE OpenRecordFile(const std::wstring& path, DWORD disposition) {
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareMode, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
}

}  // namespace

RecordFile::~RecordFile() { Close(); }

void RecordFile::Close() {
    if (handle != nullptr) {
        ::CloseHandle(handle);
        handle = nullptr;
    }
}

bool RecordFile::Prepare(const std::string& recordPath, const std::string& headerLine,
                         std::string& error) {
    Close();
    path = recordPath;
    header = headerLine;
    shownPath = ShownPath(path);
    const std::wstring wide = DecodeUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD attributesError = ::GetLastError();
        if (attributesError != ERROR_FILE_NOT_FOUND) {
            error = attributesError == ERROR_PATH_NOT_FOUND
                        ? CannotCreate(shownPath, SystemText(attributesError))
                        : CannotOpen(shownPath, SystemText(attributesError));
            return false;
        }
        const DWORD folder = ::GetFileAttributesW(FolderOf(wide).c_str());
        if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = CannotCreate(shownPath, SystemText(ERROR_PATH_NOT_FOUND));
            return false;
        }
        return true;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = LinkRefusal(shownPath);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = NotRegularRefusal(shownPath);
        return false;
    }
    const HANDLE file = OpenRecordFile(wide, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        error = CannotOpen(shownPath, SystemText(::GetLastError()));
        return false;
    }
    error = Refusal(file, header, shownPath);
    ::CloseHandle(file);
    return error.empty();
}

bool RecordFile::OpenForRows(std::string& error) {
    if (handle != nullptr) {
        return true;
    }
    const HANDLE file = OpenRecordFile(DecodeUtf8(path), OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        error = CannotCreate(shownPath, SystemText(::GetLastError()));
        return false;
    }
    handle = file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        Close();
        error = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                    ? LinkRefusal(shownPath)
                    : NotRegularRefusal(shownPath);
        return false;
    }
    return true;
}

RecordFile::LockTry RecordFile::TryLock(std::string& error) {
    OVERLAPPED at{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &at)) {
        return LockTry::Locked;
    }
    const DWORD lockError = ::GetLastError();
    if (lockError == ERROR_LOCK_VIOLATION) {
        return LockTry::HeldElsewhere;
    }
    error = CannotLock(shownPath, SystemText(lockError));
    return LockTry::Failed;
}

void RecordFile::Unlock() {
    OVERLAPPED at{};
    ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &at);
}

// Ctrl-C is handled on a thread of its own and only sets the flag, which the caller looks at
// after each pause.
void RecordFile::PauseForInterrupts(std::chrono::milliseconds pause) {
    ::Sleep(static_cast<DWORD>(pause.count()));
}

bool RecordFile::AppendLocked(const std::string& row, std::string& error) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
        error = CannotWrite(shownPath, SystemText(::GetLastError()));
        return false;
    }
    const auto end = static_cast<std::uint64_t>(size.QuadPart);
    std::string text;
    if (end == 0) {
        text = header;
    } else if (!StartsWithHeader(ReadAt(handle, 0, header.size()), header)) {
        error = ForeignRefusal(shownPath);
        return false;
    } else if (ReadAt(handle, end - 1, 1) != "\n") {
        text = "\r\n";  // the last line lacks its end: the row starts a line of its own
    }
    text += row;
    // At the end the lock keeps for this program: an append.
    OVERLAPPED at = At(end);
    DWORD written = 0;
    const bool wrote =
        ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, &at) != 0;
    if (!wrote || written != text.size()) {
        const DWORD writeError = wrote ? ERROR_DISK_FULL : ::GetLastError();
        // Half a row would spoil the next one: the lock is still held, so cut it off again.
        FILE_END_OF_FILE_INFO previous{};
        previous.EndOfFile = size;
        ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &previous, sizeof previous);
        error = CannotWrite(shownPath, SystemText(writeError));
        return false;
    }
    if (!::FlushFileBuffers(handle)) {
        error = CannotFlush(shownPath, SystemText(::GetLastError()));
        return false;
    }
    return true;
}

}  // namespace orvane::cli
