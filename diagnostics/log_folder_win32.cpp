/*
 * Reads the log folder with Win32 calls: FindFirstFileW and FindNextFileW list names with their
 * attributes, and a handle's file information gives the identity of a path or of the open log
 * file. Each identity pairs the volume serial number with the 64-bit file index.
 */
#include <windows.h>

#include <memory>

#include "diagnostics/log_folder.h"

namespace orvane {
namespace {

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

bool IdentifyHandle(HANDLE handle, FileIdentity& identity, bool& folder) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    // The index arrives in two 32-bit halves: high 1 and low 2 give 0x100000002.
    identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

}  // namespace

std::vector<std::wstring> ListVisibleNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    // The first entry is already in `data` when this returns, which is why the loop below runs its
    // body before calling FindNextFileW.
    const HANDLE first = ::FindFirstFileW((folder + L"\\*.*").c_str(), &data);
    if (first == INVALID_HANDLE_VALUE) {
        return names;
    }
    const std::unique_ptr<void, FindCloser> find(first);
    do {
        const std::wstring name = data.cFileName;
        const bool hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        if (name != L"." && name != L".." && !hidden) {
            names.push_back(name);
        }
    } while (::FindNextFileW(first, &data));
    return names;
}

bool FileNamesIgnoreCase() { return true; }

bool IdentifyPath(const std::wstring& path, FileIdentity& identity, bool& folder) {
    // Attributes only, shared every way, following links; a folder needs backup semantics.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, HandleCloser> closer(handle);
    return IdentifyHandle(handle, identity, folder);
}

bool IdentifyOpenFile(OpenLogFile file, FileIdentity& identity) {
    // Only the identity is wanted here, so the folder flag is discarded.
    bool folder = false;
    return IdentifyHandle(reinterpret_cast<HANDLE>(file), identity, folder);
}

}  // namespace orvane
