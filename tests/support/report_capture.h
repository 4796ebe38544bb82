#pragma once
// The error log's reports (LogError) caught by a test.

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/logger.h"

namespace orvane::testing {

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
