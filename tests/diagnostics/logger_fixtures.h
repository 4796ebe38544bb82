#pragma once
// Helpers for the logger, log aging and file-system tests: a temporary folder, a clock the test
// moves, local moments, file contents, and a place where `LogError` reports land.

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/logger.h"
#include "foundation/code_pages.h"

namespace orvane::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane-logger-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path() const { return path.string(); }
    std::string Path(const std::string& name) const { return (path / name).string(); }
    std::wstring WidePath() const { return DecodeUtf8(path.string()); }
    std::wstring WidePath(const std::string& name) const { return DecodeUtf8(Path(name)); }

private:
    std::filesystem::path path;
};

/// The moment of a local calendar time (daylight saving decided by the system).
inline LogTime LocalMoment(int year, int month, int day, int hour, int minute, int second,
                           int milliseconds = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields)) +
           std::chrono::milliseconds(milliseconds);
}

/// A clock that stands still until the test moves it, and counts how often it was read.
class ManualClock {
public:
    explicit ManualClock(LogTime start) : now(start.time_since_epoch().count()) {}

    LogClock Function() {
        return [this] {
            reads.fetch_add(1);
            return LogTime(LogTime::duration(now.load()));
        };
    }
    void Set(LogTime time) { now.store(time.time_since_epoch().count()); }
    /// Waits until the clock has been read `count` more times. Every read counted began after the
    /// call, so a worker that reads the clock once per loop pass has then finished at least
    /// `count` - 1 passes that saw the time set before the call.
    void WaitForReads(int count) const {
        const int target = reads.load() + count;
        while (reads.load() < target) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::atomic<LogTime::rep> now;
    std::atomic<int> reads{0};
};

/// The bytes of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Waits until the file holds at least `size` bytes (a hang fails by the test's time-out).
inline std::string WaitForFileSize(const std::string& path, std::size_t size) {
    for (;;) {
        std::string bytes = ReadFileBytes(path);
        if (bytes.size() >= size) {
            return bytes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// Sets a file's last-write time.
inline void SetLastWriteTime(const std::string& path, LogTime time) {
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    const timespec times[2] = {
        {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())},
        {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

/// While it lives, `LogError` reports land in a queue of their own, which `Texts` empties.
class ReportCapture {
public:
    ReportCapture() : logger(Logger::Options{{}, {}, false}), target(logger) {}

    std::vector<std::wstring> Texts() {
        std::vector<std::wstring> texts;
        const std::uint32_t waiting = logger.GetQueue().ValidateQueue();
        for (std::uint32_t i = 0; i < waiting; ++i) {
            Logger::Message record;
            if (logger.GetQueue().Get(record)) {
                texts.push_back(record.text);
            }
        }
        return texts;
    }

private:
    Logger logger;
    ScopedLogErrorTarget target;
};

}  // namespace orvane::testing
