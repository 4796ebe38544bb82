// Diagnostics takes foundation's reports once a program installs its hooks: a raised error becomes
// a trace line, a failure a record of the error log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/logger.h"
#include "diagnostics/logger_fixtures.h"
#include "foundation/exception.h"
#include "foundation/reporting.h"
#include "support/trace_capture.h"

namespace orvane {
namespace {

TEST(FoundationReports, RaisedErrorsAreTracedAndFailuresLogged) {
    InstallReportHooks();
    testing::TraceCapture trace;
    testing::ReportCapture log;
    EXPECT_THROW(RaiseError("Test::Raise", L"%s", L"a raised error"), Exception);
    ReportFailure("FileSystem::Delete", L"Unable to delete file: x, reason: Permission denied.");

    EXPECT_EQ(trace.Count(L"a raised error"), 1u);
    EXPECT_EQ(log.Texts(), std::vector<std::wstring>{L"FileSystem::Delete - Unable to delete "
                                                     L"file: x, reason: Permission denied."});
}

}  // namespace
}  // namespace orvane
