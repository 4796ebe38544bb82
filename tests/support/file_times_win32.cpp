/*
 * Sets a file's last write time on Windows by turning a system_clock instant into a FILETIME, and
 * leaves its creation and access times as they are; a failed open or set throws
 * std::runtime_error.
 */
#include <windows.h>

#include <stdexcept>

#include "support/temp_folder.h"

namespace orvane::testing {
namespace {

// 100-nanosecond steps from 1601-01-01 (FILETIME's origin) to 1970-01-01.
constexpr long long kUnixEpochInFileTimeSteps = 116444736000000000LL;

FILETIME FileTimeOf(std::chrono::system_clock::time_point time) {
    using Steps = std::chrono::duration<long long, std::ratio<1, 10000000>>;
    // FILETIME counts 100 ns steps from 1601, so the count since the Unix epoch gets the offset
    // added; duration_cast drops any finer remainder.
    const long long steps = std::chrono::duration_cast<Steps>(time.time_since_epoch()).count() +
                            kUnixEpochInFileTimeSteps;
    return {static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
}

}  // namespace

void SetLastWriteTime(const std::filesystem::path& path,
                      std::chrono::system_clock::time_point time) {
    // FILE_FLAG_BACKUP_SEMANTICS lets the handle open a directory as well; write-attributes access
    // is all SetFileTime needs.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string() + " to set its write time");
    }
    const FILETIME written = FileTimeOf(time);
    const bool set = ::SetFileTime(file, nullptr, nullptr, &written) != 0;
    ::CloseHandle(file);
    if (!set) {
        throw std::runtime_error("SetFileTime failed on " + path.string());
    }
}

}  // namespace orvane::testing
