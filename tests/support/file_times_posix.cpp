/*
 * Sets a path's access and modification times to one system_clock instant through utimensat, and
 * throws std::runtime_error when the call fails.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "support/temp_folder.h"

namespace orvane::testing {

void SetLastWriteTime(const std::filesystem::path& path,
                      std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    // floor, not truncation, keeps the nanosecond part in 0..999999999 before the epoch: -1.5 s
    // gives -2 s and 500000000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    const timespec stamp{static_cast<time_t>(seconds.count()),
                         static_cast<long>(nanoseconds.count())};
    const timespec times[2] = {stamp, stamp};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path.string());
    }
}

}  // namespace orvane::testing
