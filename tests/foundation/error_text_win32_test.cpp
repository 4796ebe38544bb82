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

// In a message to the user the text stands without the system's line break (which the escape
// rule of the command line would show as \x0d, with the message's own full stop on a line of its
// own).
TEST(GetErrorTextForUser, DropsTheSystemsLineBreak) {
    const std::wstring text = GetErrorTextForUser(ERROR_FILE_NOT_FOUND);
    const std::wstring system = GetErrorText(ERROR_FILE_NOT_FOUND).c_str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text + L"\r\n", system);
    EXPECT_EQ(GetErrorTextForUser(0x2FFFFFFF),
              L"Unable to format error code:805306367, reason: 317");
}

}  // namespace
}  // namespace orvane
