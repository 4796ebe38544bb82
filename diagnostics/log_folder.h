#pragma once
// The platform's parts of the log aging pass: listing the log folder and telling files apart.

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/log_aging.h"

namespace orvane {

/// What makes a file the same file under two names: device and inode on Linux, volume serial
/// number and file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The names in `folder` other than "." and ".." and hidden entries (Linux: a leading full stop;
/// Windows: the hidden attribute); none when it cannot be listed.
std::vector<std::wstring> ListVisibleNames(const std::wstring& folder);

/// Whether the file system tells names apart without regard to case (Windows) or not (Linux).
bool FileNamesIgnoreCase();

/// The identity of what `path` names (a link followed to its target) and whether that is a folder;
/// false when it cannot be read.
bool IdentifyPath(const std::wstring& path, FileIdentity& identity, bool& folder);

/// The identity of the open log file; false when it cannot be read.
bool IdentifyOpenFile(OpenLogFile file, FileIdentity& identity);

}  // namespace orvane
