/*
 * Reads the log folder with POSIX calls: readdir lists the names, and stat or fstat give
 * device-and-inode identities. Wide paths are encoded to UTF-8 for each call, and the names read
 * back are decoded from UTF-8.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "diagnostics/log_folder.h"
#include "foundation/code_pages.h"

namespace orvane {
namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::vector<std::wstring> ListVisibleNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    // The added slash makes an empty folder name the root folder; the unique_ptr closes the stream
    // on every return.
    const std::unique_ptr<DIR, FolderCloser> handle(::opendir(EncodeUtf8(folder + L'/').c_str()));
    if (!handle) {
        return names;
    }
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        // One test drops ".", ".." and every hidden name, since all of them begin with a full
        // stop.
        if (!name.starts_with('.')) {
            names.push_back(DecodeUtf8(name));
        }
    }
    return names;
}

bool FileNamesIgnoreCase() { return false; }

bool IdentifyPath(const std::wstring& path, FileIdentity& identity, bool& folder) {
    struct stat status {};
    if (::stat(EncodeUtf8(path).c_str(), &status) != 0) {
        return false;
    }
    identity = IdentityOf(status);
    folder = S_ISDIR(status.st_mode);
    return true;
}

bool IdentifyOpenFile(OpenLogFile file, FileIdentity& identity) {
    struct stat status {};
    if (::fstat(static_cast<int>(file), &status) != 0) {
        return false;
    }
    identity = IdentityOf(status);
    return true;
}

}  // namespace orvane
