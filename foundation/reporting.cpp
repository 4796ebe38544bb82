/*
 * Keeps the two hooks in atomics that start empty. Installing swaps a hook in and returns the old
 * one; a report loads the current hook once and calls it.
 */
#include "foundation/reporting.h"

#include <atomic>

namespace orvane {
namespace {

std::atomic<ErrorTraceHook> errorTraceHook{nullptr};
std::atomic<FailureReportHook> failureReportHook{nullptr};

}  // namespace

ErrorTraceHook InstallErrorTraceHook(ErrorTraceHook hook) { return errorTraceHook.exchange(hook); }

FailureReportHook InstallFailureReportHook(FailureReportHook hook) {
    return failureReportHook.exchange(hook);
}

void ReportRaisedError(const wchar_t* message) {
    // Loading once means a hook replaced meanwhile is either called whole or skipped, never read
    // as null between the test and the call.
    if (const ErrorTraceHook hook = errorTraceHook.load()) {
        hook(message);
    }
}

void ReportFailure(const char* function, const wchar_t* message) {
    if (const FailureReportHook hook = failureReportHook.load()) {
        hook(function, message);
    }
}

}  // namespace orvane
