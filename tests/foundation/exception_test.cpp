/*
 * Tests RaiseError and Exception. RaiseError hands its expanded message to the error-trace hook,
 * caught here by CapturedReports, and then throws an Exception that carries the function name.
 * what() gives the message in code page 437, cut at 255 bytes, and a copy keeps both the message
 * and the function name.
 */
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_reports.h"

namespace orvane {
namespace {

TEST(RaiseError, ReportsTheMessageAsAnArgumentAndThrowsIt) {
    testing::CapturedReports reports;
    try {
        RaiseError("Mutex::Lock", L"Attempted to lock an unallocated mutex.");
        FAIL() << "RaiseError returned";
    } catch (const std::exception& e) {
        // The exception is caught as std::exception, so the cast checks that the thrown object
        // really is an Exception.
        const auto* raised = dynamic_cast<const Exception*>(&e);
        ASSERT_NE(raised, nullptr);
        EXPECT_STREQ(raised->Function(), "Mutex::Lock");
        EXPECT_STREQ(e.what(), "Attempted to lock an unallocated mutex.");
    }
    // A percent sign in the expanded text is printed as it stands, not read as a conversion.
    try {
        RaiseError("Test::Percent", L"%s", L"100%s %d done");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "100%s %d done");
    }
    // Both raises reached the error hook, in order, and neither became a failure report.
    EXPECT_EQ(reports.Errors(), (std::vector<std::wstring>{
                                    L"Attempted to lock an unallocated mutex.", L"100%s %d done"}));
    EXPECT_TRUE(reports.Failures().empty());
}

TEST(Exception, WhatIsCodePage437CutAt255Bytes) {
    const std::wstring longMessage(300, L'a');
    const Exception longOne("F", longMessage.c_str());
    EXPECT_EQ(std::string(longOne.what()), std::string(255, 'a'));

    const Exception accented("F", L"caf\x00e9 \x2603 \x00b5s");
    EXPECT_EQ(std::string(accented.what()), "caf\x82 ? \xe6s");

    const Exception copy = accented;
    EXPECT_STREQ(copy.what(), accented.what());
    EXPECT_STREQ(copy.Function(), "F");
}

}  // namespace
}  // namespace orvane
