// The explanation of a port that would not open.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "foundation/code_pages.h"
#include "serial/open_failure.h"
#include "serial/unique_fd.h"

namespace orvane {
namespace {

bool Has(const std::wstring& text, const std::wstring& fragment) {
    return text.find(fragment) != std::wstring::npos;
}

TEST(ExplainOpenFailure, NamesTheCauseAndTheDevice) {
    const struct {
        int error;
        const wchar_t* fragment;
    } cases[] = {
        {EBUSY, L"/dev/ttyUSB0 is in use by another program."},
        {EAGAIN, L"/dev/ttyUSB0 is in use by another program."},
        {ENOENT, L"/dev/ttyUSB0 is not present"},
        {ENODEV, L"/dev/ttyUSB0 is not present"},
        {ENXIO, L"/dev/ttyUSB0 is not present"},
        {EIO, L"/dev/ttyUSB0 is not present"},
        {ENOTTY, L"/dev/ttyUSB0 could not be opened: Inappropriate ioctl for device."},
    };
    for (const auto& c : cases) {
        const std::wstring text =
            ExplainOpenFailure(static_cast<std::uint32_t>(c.error), "/dev/ttyUSB0");
        EXPECT_TRUE(Has(text, c.fragment)) << c.error << ": " << EncodeUtf8(text);
    }
    EXPECT_EQ(ExplainOpenFailure(0, "/dev/ttyUSB0"), L"");
}

TEST(ExplainOpenFailure, PermissionNamesTheGroupToJoin) {
    char path[] = "/tmp/orvane-device-XXXXXX";
    const UniqueFd file(::mkstemp(path));
    ASSERT_TRUE(file);
    struct stat status {};
    ASSERT_EQ(::stat(path, &status), 0);
    const group* owner = ::getgrgid(status.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::wstring name = DecodeUtf8(owner->gr_name);

    for (const int error : {EACCES, EPERM}) {
        const std::wstring text = ExplainOpenFailure(static_cast<std::uint32_t>(error), path);
        EXPECT_TRUE(Has(text, L"group \"" + name + L"\"")) << EncodeUtf8(text);
        EXPECT_TRUE(Has(text, L"sudo usermod -aG " + name + L" $USER")) << EncodeUtf8(text);
        EXPECT_TRUE(Has(text, L"log out and in again")) << EncodeUtf8(text);
    }
    ::unlink(path);
    // A node that cannot be looked at any more: the advice without a group.
    const std::wstring gone = ExplainOpenFailure(EACCES, path);
    EXPECT_TRUE(Has(gone, L"Ask the administrator")) << EncodeUtf8(gone);
    EXPECT_FALSE(Has(gone, L"usermod"));
}

}  // namespace
}  // namespace orvane
