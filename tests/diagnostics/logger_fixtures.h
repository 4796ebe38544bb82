#pragma once
// Helpers for the logger and log aging tests: a clock the test moves and a file that grows.

#include <gtest/gtest.h>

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
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "support/wait.h"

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
        EXPECT_TRUE(WaitUntil([&] { return reads.load() >= target; }))
            << "the clock was read " << reads.load() << " times, not " << target;
    }

private:
    std::atomic<LogTime::rep> now;
    std::atomic<int> reads{0};
};

/// Waits until the file holds at least `size` bytes; what it holds then.
inline std::string WaitForFileSize(const std::string& path, std::size_t size) {
    std::string bytes;
    EXPECT_TRUE(WaitUntil([&] {
        bytes = ReadFileBytes(path);
        return bytes.size() >= size;
    })) << path
        << " holds " << bytes.size() << " bytes, not " << size;
    return bytes;
}

}  // namespace orvane::testing
