/*
 * Appends rows to a record file on Windows. Open uses CreateFileW with append-only access and lets
 * other programs read and write the file at the same time. Append locks the whole file with
 * LockFileEx through FileLock, reads the size under that lock to decide on the header, writes with
 * a single WriteFile and flushes with FlushFileBuffers before the lock is released. System error
 * codes become UTF-8 text through SystemText.
 */
#include <windows.h>

#include "foundation/code_pages.h"
#include "tools/cli/record_file.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast of a
    // pointer to a pointer. LocalFree releases it afterwards.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the system has no text for the code, the message is "error N".
    std::wstring message =
        length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    ::LocalFree(text);
    // Trailing line breaks and periods are stripped because callers add their own ".". For
    // example, "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return EncodeUtf8(message);
}

// Holds a lock on the whole file for its life.
class FileLock {
public:
    explicit FileLock(HANDLE lockedFile) : file(lockedFile) {
        OVERLAPPED at{};
        // The zeroed OVERLAPPED starts the range at offset 0, and MAXDWORD in both halves covers
        // the whole file. Without LOCKFILE_FAIL_IMMEDIATELY the call waits for other holders.
        locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) != 0;
        lockError = locked ? 0 : ::GetLastError();
    }
    ~FileLock() {
        if (locked) {
            // Unlocks the same range that was locked.
            OVERLAPPED at{};
            ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &at);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Locked() const { return locked; }
    DWORD Error() const { return lockError; }

private:
    HANDLE file;
    bool locked = false;
    DWORD lockError = 0;
};

}  // namespace

RecordFile::~RecordFile() { Close(); }

void RecordFile::Close() {
    if (handle != nullptr) {
        ::CloseHandle(handle);
        handle = nullptr;
    }
}

// Any previous handle is closed first. OPEN_ALWAYS creates the file when it is missing.
bool RecordFile::Open(const std::string& path, std::string& error) {
    Close();
    shownPath = "\"" + EscapeForTerminal(DecodeUtf8(path)) + "\"";
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, also
    // when another program appended since.
    const HANDLE file = ::CreateFileW(
        DecodeUtf8(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error code is read straight away, before any other call can replace it.
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the record " + shownPath + ": " + SystemText(::GetLastError()) + ".";
        return false;
    }
    // Stored only on success, so a failed Open leaves `handle` null.
    handle = file;
    return true;
}

bool RecordFile::Append(const std::string& header, const std::string& row, std::string& error) {
    // The lock is held until Append returns, covering the size check, the write and the flush.
    const FileLock lock(handle);
    LARGE_INTEGER size{};
    // GetFileSizeEx needs FILE_READ_ATTRIBUTES, which Open requests.
    if (!lock.Locked() || !::GetFileSizeEx(handle, &size)) {
        error = "cannot lock the record " + shownPath + ": " + SystemText(lock.Error()) + ".";
        return false;
    }
    // The header goes in only when the file is empty under the lock, so concurrent writers cannot
    // both add it.
    const std::string text = size.QuadPart == 0 ? header + row : row;
    DWORD written = 0;
    // A write that reports fewer bytes than the text holds also counts as a failure.
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        error =
            "cannot write to the record " + shownPath + ": " + SystemText(::GetLastError()) + ".";
        return false;
    }
    // The flush runs before the lock is released, so the row reaches the disk first.
    if (!::FlushFileBuffers(handle)) {
        error = "cannot flush the record " + shownPath +
                " to the disk: " + SystemText(::GetLastError()) + ".";
        return false;
    }
    return true;
}

}  // namespace orvane::cli
