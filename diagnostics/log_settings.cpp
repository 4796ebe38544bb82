/*
 * Keeps the logger's four settings in one store guarded by a mutex, and builds and recognises log
 * file names. Get and Set each copy all four values under the lock, so a reader sees either the
 * whole old set or the whole new one, never a mix.
 */
#include "diagnostics/log_settings.h"

#include <mutex>
#include <string>

#include "foundation/file_system.h"

namespace orvane {
namespace {

constexpr std::wstring_view kLogExtension = L".log";

struct SettingsStore {
    std::mutex lock;
    std::wstring logFolder;
    std::wstring logPrefix;
    std::uint32_t maxLogAgeDays = 0;
    std::uint32_t maxLogFileSize = 0;
};

// Never destroyed: the worker of the process-wide Logger may read it while the process exits.
SettingsStore& Settings() {
    static SettingsStore& store = *new SettingsStore();
    return store;
}

}  // namespace

LogSettings GetLogSettings() {
    SettingsStore& store = Settings();
    std::lock_guard<std::mutex> guard(store.lock);
    return LogSettings{store.logFolder.c_str(), store.logPrefix.c_str(), store.maxLogAgeDays,
                       store.maxLogFileSize};
}

void SetLogSettings(const LogSettings& settings) {
    SettingsStore& store = Settings();
    std::lock_guard<std::mutex> guard(store.lock);
    // Copying through c_str builds fresh texts, so the store shares no buffer with the caller's
    // String.
    store.logFolder = settings.logFolder.c_str();
    store.logPrefix = settings.logPrefix.c_str();
    store.maxLogAgeDays = settings.maxLogAgeDays;
    store.maxLogFileSize = settings.maxLogFileSize;
}

String LogFileName(const String& folder, const String& prefix, LogTime now) {
    CalendarTime local;
    if (!ToLocalCalendarTime(now, local)) {
        local = CalendarTime{};
    }
    String name;
    // year % 100 keeps two digits: a year ending in 07 with month 3 and day 9 gives
    // "<folder>/<prefix>.070309.log".
    name.Format(L"%s/%s.%02d%02d%02d.log", folder.c_str(), prefix.c_str(), local.year % 100,
                local.month, local.day);
    return name;
}

bool IsLogFileName(std::wstring_view name, std::wstring_view prefix) {
    // The length test stops the prefix and the extension from sharing characters: with prefix
    // "a.log", the name "a.log" passes both other tests but has 5 characters, fewer than 5 + 4, so
    // it is rejected.
    return name.starts_with(prefix) && name.ends_with(kLogExtension) &&
           name.size() >= prefix.size() + kLogExtension.size();
}

}  // namespace orvane
