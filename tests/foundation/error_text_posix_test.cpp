/*
 * Checks that GetLastErrorText turns errno into the system's message and GetErrorText gives a
 * fallback text for an unknown code.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "foundation/exception.h"

namespace orvane {
namespace {

TEST(GetLastErrorText, GivesTheSystemTextOrTheFallback) {
    errno = ENOENT;
    EXPECT_STREQ(GetLastErrorText().c_str(), L"No such file or directory");
    EXPECT_STREQ(GetErrorText(99999).c_str(), L"Unable to format error code:99999, reason: 22");
}

}  // namespace
}  // namespace orvane
