#pragma once
// Helpers for the logger and log aging tests: a clock the test moves, local moments, file sizes,
// and a place where `LogError` reports land.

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
#include "support/temp_folder.h"

namespace orvane::testing {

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
