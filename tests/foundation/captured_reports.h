#pragma once
// What foundation reports (foundation/reporting.h), caught by hooks of the test's own.

#include <mutex>
#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "foundation/reporting.h"

namespace orvane::testing {

/// While it lives, the messages of raised errors and the failures foundation reports land here
/// instead of in the hooks installed before; those come back afterwards. One at a time.
class CapturedReports {
public:
    CapturedReports()
        : previousError(InstallErrorTraceHook(&OnError)),
          previousFailure(InstallFailureReportHook(&OnFailure)) {
        current = this;
    }
    ~CapturedReports() {
        InstallErrorTraceHook(previousError);
        InstallFailureReportHook(previousFailure);
        current = nullptr;
    }
    CapturedReports(const CapturedReports&) = delete;
    CapturedReports& operator=(const CapturedReports&) = delete;

    std::vector<std::wstring> Errors() const {
        std::lock_guard<std::mutex> guard(lock);
        return errors;
    }
    /// "function - message", one a failure.
    std::vector<std::wstring> Failures() const {
        std::lock_guard<std::mutex> guard(lock);
        return failures;
    }

private:
    static void OnError(const wchar_t* message) {
        std::lock_guard<std::mutex> guard(current->lock);
        current->errors.emplace_back(message);
    }
    static void OnFailure(const char* function, const wchar_t* message) {
        std::lock_guard<std::mutex> guard(current->lock);
        current->failures.push_back(DecodeUtf8(function) + L" - " + message);
    }

    static inline CapturedReports* current = nullptr;
    ErrorTraceHook previousError;
    FailureReportHook previousFailure;
    mutable std::mutex lock;
    std::vector<std::wstring> errors;
    std::vector<std::wstring> failures;
};

}  // namespace orvane::testing
