/*
 * Deletes the logger's files that have aged past the configured limit. PurgeOldLogs reads the
 * settings, turns `now` into a local calendar time and then into a DateTime (a Julian day plus
 * milliseconds since midnight), subtracts maxLogAgeDays whole days to get a cutoff, and hands each
 * listed log name to a single AgingPass. The pass identifies the open log file once, when it is
 * built. Then, for each name, it checks that the entry is a plain, non-hidden file, that the
 * cleaned path still names it, that it was last written strictly before the cutoff and that it is
 * not the open file. Only then does it delete the file, tracing each deletion.
 */
#include "diagnostics/log_aging.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/log_folder.h"
#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"

namespace orvane {
namespace {

// The Julian Day Number of the Unix epoch date. Adding it to a count of days since that epoch
// gives the Julian day, so a date one day after the epoch becomes day 2440589.
constexpr std::uint32_t kJulianDayOfUnixEpoch = 2440588;

std::uint64_t TotalMilliseconds(const DateTime& time) {
    // This folds day and time into one count, so Minus can subtract across midnight. The product
    // must be 64-bit, because 2440588 days times 86400000 ms is about 2.1e14.
    return std::uint64_t{time.day} * DateTime::kMillisecondsPerDay + time.milliseconds;
}

// The names in `folder` that begin with `prefix` and end in ".log" (the logger's files).
std::vector<std::wstring> ListLogFileNames(const std::wstring& folder, const std::wstring& prefix) {
    std::vector<std::wstring> names;
    for (std::wstring& name : ListFolderNames(folder)) {
        if (IsLogFileName(name, prefix)) names.push_back(std::move(name));
    }
    return names;
}

class AgingPass {
public:
    AgingPass(const LogSettings& settings_, const DateTime& cutoff_, OpenLogFile openLogFile)
        : settings(settings_), cutoff(cutoff_) {
        // The open file is identified only once. If that fails, hasOpenFile stays false and no
        // file is spared for being open.
        hasOpenFile = openLogFile != kNoOpenLogFile && IdentifyOpenFile(openLogFile, openFile);
    }

    void Consider(const std::wstring& name) const {
        const std::wstring path = FormatWide(L"%s/%s", settings.logFolder.c_str(), name.c_str());
        FileIdentity entry;
        bool folder = false;
        // Hidden files and folders are not log files; a link counts as what it names.
        if (name.starts_with(L'.') || !IdentifyPath(path, entry, folder) || folder) {
            return;
        }
        FileSystem file;
        file.AppendPath(path.c_str());
        CalendarTime written;
        // The test is strict. With 7 days and `now` at 10:00 on day D, the cutoff is 10:00 on day
        // D-7, so a file written exactly then stays and one written 1 ms earlier is deleted. A
        // file whose write time cannot be read is kept.
        if (!NamesEntry(file, entry) || !file.GetLastWriteTime(written) ||
            !(DateTime::FromCalendar(written) < cutoff)) {
            return;
        }
        // Still open for writing: once unlinked, every later line would go into a deleted file.
        if (hasOpenFile && entry == openFile) {
            return;
        }
        Trace(true, L"Deleting log file %s due to age greater than %d days.", path.c_str(),
              settings.maxLogAgeDays);
        if (!file.Delete()) {
            const String reason = GetLastErrorText();
            Trace(true, L"Unable to delete %d day old log file %s, reason:%s.",
                  settings.maxLogAgeDays, path.c_str(), reason.c_str());
        }
    }

private:
    // The cleaned path must still name the entry: a name holding a backslash or dropped
    // characters must not lead the pass to another file, or out of the folder.
    static bool NamesEntry(const FileSystem& file, const FileIdentity& entry) {
        FileIdentity cleaned;
        bool folder = false;
        // Any failure to identify the cleaned path also counts as a mismatch, so the name is
        // skipped.
        return IdentifyPath(file.Path(), cleaned, folder) && cleaned == entry;
    }

    const LogSettings& settings;
    DateTime cutoff;
    FileIdentity openFile;
    bool hasOpenFile = false;
};

}  // namespace

DateTime DateTime::FromCalendar(const CalendarTime& time) {
    const std::chrono::year_month_day date{std::chrono::year{time.year},
                                           std::chrono::month{static_cast<unsigned>(time.month)},
                                           std::chrono::day{static_cast<unsigned>(time.day)}};
    const auto daysSinceEpoch = std::chrono::sys_days{date}.time_since_epoch().count();
    DateTime result;
    // For example, a date 19000 days after the epoch gives day 2459588.
    result.day = static_cast<std::uint32_t>(daysSinceEpoch + kJulianDayOfUnixEpoch);
    result.milliseconds = static_cast<std::uint32_t>(
        ((time.hour * 60 + time.minute) * 60 + time.second) * 1000 + time.milliseconds);
    return result;
}

DateTime DateTime::Minus(std::uint64_t span) const {
    const std::uint64_t total = TotalMilliseconds(*this);
    // A span longer than the whole count clamps to day 0, 0 ms. Then no file can be older than the
    // cutoff, and nothing is deleted.
    if (span > total) {
        return DateTime{};
    }
    const std::uint64_t rest = total - span;
    DateTime result;
    result.day = static_cast<std::uint32_t>(rest / kMillisecondsPerDay);
    result.milliseconds = static_cast<std::uint32_t>(rest % kMillisecondsPerDay);
    return result;
}

void PurgeOldLogs(LogTime now, OpenLogFile openLogFile) {
    const LogSettings settings = GetLogSettings();
    if (settings.logPrefix.Length() == 0) {
        return;
    }
    CalendarTime local;
    // Without a local time there is no cutoff, so the pass is skipped entirely.
    if (!ToLocalCalendarTime(now, local)) {
        return;
    }
    const std::uint64_t maxAge =
        std::uint64_t{settings.maxLogAgeDays} * DateTime::kMillisecondsPerDay;
    const AgingPass pass(settings, DateTime::FromCalendar(local).Minus(maxAge), openLogFile);
    for (const std::wstring& name :
         ListLogFileNames(settings.logFolder.c_str(), settings.logPrefix.c_str())) {
        pass.Consider(name);
    }
}

}  // namespace orvane
