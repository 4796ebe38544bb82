#pragma once
// Deleting the log files that are older than `maxLogAgeDays` days.

#include <cstdint>

#include "diagnostics/log_settings.h"
#include "foundation/file_system.h"

namespace orvane {

/// The log file the worker has open: a descriptor on Linux, a HANDLE's value on Windows.
using OpenLogFile = std::intptr_t;
inline constexpr OpenLogFile kNoOpenLogFile = -1;

/// A local date and time of day, for the age test.
struct DateTime {
    static constexpr std::uint64_t kMillisecondsPerDay = 86400000;

    std::uint32_t day = 0;           ///< Julian Day Number of the local date
    std::uint32_t milliseconds = 0;  ///< since local midnight, 0..86399999

    static DateTime FromCalendar(const CalendarTime& time);
    /// `span` milliseconds earlier. A span that reaches before day 0 gives day 0, 0 ms.
    DateTime Minus(std::uint64_t span) const;

    friend bool operator<(const DateTime& a, const DateTime& b) {
        return a.day < b.day || (a.day == b.day && a.milliseconds < b.milliseconds);
    }
};

/// Deletes the files in `logFolder` whose names begin with `logPrefix` and end in ".log" and that
/// were last written more than `maxLogAgeDays` whole days (to the millisecond) before `now`, in
/// local time; a file written exactly at that limit stays. Does nothing while `logPrefix` is
/// empty. Hidden files (a leading full stop) and folders (also behind a link) are never touched,
/// nor is the file open as `openLogFile` (a descriptor or handle, or kNoOpenLogFile), which the
/// worker still writes to, nor a name that `FileSystem::AppendPath` would turn into another file's
/// path. Each deletion is traced ("Deleting log file %s due to age greater than %d days."); a
/// failed one is reported by `FileSystem::Delete` and traced ("Unable to delete %d day old log file
/// %s, reason:%s."), and the pass goes on. Runs on the Logger's worker.
void PurgeOldLogs(LogTime now, OpenLogFile openLogFile = kNoOpenLogFile);

}  // namespace orvane
