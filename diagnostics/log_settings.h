#pragma once
// What the logger and the log aging pass both know: the four log settings and the rule that names
// the log files. Both include this header; the logger calls the aging pass, never the other way.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "foundation/string.h"

namespace orvane {

using LogTime = std::chrono::system_clock::time_point;

/// The logger's four settings. Process-wide, they start as (empty, empty, 0, 0), live as long as
/// the process and may be set from any thread at any time; the worker reads them afresh for every
/// record and every aging pass. An empty folder names the root folder.
struct LogSettings {
    String logFolder;
    String logPrefix;
    std::uint32_t maxLogAgeDays = 0;
    std::uint32_t maxLogFileSize = 0;  ///< bytes
};

/// A copy of the settings whose texts share nothing with the stored ones (safe to keep on any
/// thread).
LogSettings GetLogSettings();
void SetLogSettings(const LogSettings& settings);

/// "%s/%s.%02d%02d%02d.log" of the folder, the prefix and the local date of `now`; a date that
/// cannot be converted gives zeros.
String LogFileName(const String& folder, const String& prefix, LogTime now);

/// Whether a name in the log folder may be one of the logger's files: it begins with `prefix` and
/// ends in ".log" (the two may not overlap).
bool IsLogFileName(std::wstring_view name, std::wstring_view prefix);

}  // namespace orvane
