#include "diagnostics/log_settings.h"

#include <algorithm>
#include <cwctype>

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
    name.Format(L"%s/%s.%02d%02d%02d.log", folder.c_str(), prefix.c_str(), local.year % 100,
                local.month, local.day);
    return name;
}

bool SameFileName(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
    if (!ignoreCase) return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

bool IsLogFileName(std::wstring_view name, std::wstring_view prefix, bool ignoreCase) {
    return name.size() >= prefix.size() + kLogExtension.size() &&
           SameFileName(name.substr(0, prefix.size()), prefix, ignoreCase) &&
           SameFileName(name.substr(name.size() - kLogExtension.size()), kLogExtension, ignoreCase);
}

}  // namespace orvane
