#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/exception.h"

namespace orvane {
namespace {

TEST(GetLastErrorText, GivesTheSystemTextWithItsLineBreakOrTheFallback) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    const std::wstring text = GetLastErrorText().c_str();
    ASSERT_GT(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << "the system's line break stays";
    EXPECT_EQ(text.find(L"Unable to format"), std::wstring::npos) << text;

    // No message exists for this code; FormatMessageW then fails with ERROR_MR_MID_NOT_FOUND.
    EXPECT_STREQ(GetErrorText(0x2FFFFFFF).c_str(),
                 L"Unable to format error code:805306367, reason: 317");
}

}  // namespace
}  // namespace orvane
