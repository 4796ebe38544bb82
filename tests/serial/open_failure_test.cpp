// The explanation of a port that would not open.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "foundation/code_pages.h"
#include "serial/open_failure.h"
#include "serial/unique_fd.h"

namespace orvane {
namespace {

// Fragment search rather than whole-text equality, so each case pins only the words that matter
// and the text around them can change freely.
bool Has(const std::wstring& text, const std::wstring& fragment) {
    return text.find(fragment) != std::wstring::npos;
}

// Every case uses the same device path, so each fragment also proves that the path is named. EBUSY
// and EAGAIN both give the "in use" text. ENOENT's text depends on how the port was named.
TEST(ExplainOpenFailure, NamesTheCauseAndTheDevice) {
    const struct {
        // An errno value, cast below to the unsigned code that ExplainOpenFailure takes.
        int error;
        // Whether the user chose the port by number or by path; this decides which advice fits.
        PortNaming naming;
        const wchar_t* fragment;
    } cases[] = {
        {EBUSY, PortNaming::Number, L"/dev/ttyUSB0 is in use by another program."},
        {EAGAIN, PortNaming::Number, L"/dev/ttyUSB0 is in use by another program."},
        {ENOENT, PortNaming::Number, L"/dev/ttyUSB0 is not present"},
        {ENODEV, PortNaming::Number, L"no device has this port number"},
        {ENXIO, PortNaming::Number, L"/dev/ttyUSB0 is not present"},
        {EIO, PortNaming::Number, L"/dev/ttyUSB0 is not present"},
        {ENOENT, PortNaming::Path,
         L"there is no such device, or it was unplugged.\nCheck the path"},
        {ENOTTY, PortNaming::Path, L"/dev/ttyUSB0 is not a serial device."},
        {EMFILE, PortNaming::Number, L"/dev/ttyUSB0 could not be opened: Too many open files."},
    };
    // Each case runs on its own, so one failing fragment still lets the rest be checked.
    for (const auto& c : cases) {
        const std::wstring text =
            ExplainOpenFailure(static_cast<std::uint32_t>(c.error), "/dev/ttyUSB0", c.naming);
        // On failure the errno and the whole text are printed, the text as UTF-8 because the
        // stream cannot print a wide string.
        EXPECT_TRUE(Has(text, c.fragment)) << c.error << ": " << EncodeUtf8(text);
        // For a port given by path, advice about port numbers would point at nothing. This holds
        // even for ENOENT, whose path text says "Check the path" instead.
        if (c.naming == PortNaming::Path) {
            EXPECT_FALSE(Has(text, L"port number")) << "a path is no number: " << EncodeUtf8(text);
        }
    }
    // Error 0 means nothing failed, and the explanation is empty; the naming is left at its
    // default here.
    EXPECT_EQ(ExplainOpenFailure(0, "/dev/ttyUSB0"), L"");
}

TEST(ExplainOpenFailure, SaysWhenThePathIsNoDeviceWhateverTheError) {
    // mkstemp rewrites the XXXXXX in place, so afterwards `path` holds the name of a real regular
    // file, which is not a character device.
    char path[] = "/tmp/orvane-not-a-device-XXXXXX";
    const UniqueFd file(::mkstemp(path));
    ASSERT_TRUE(file);
    // The errors differ, but the test expects the node's kind to decide the text every time. It
    // also expects no usermod advice, since joining a group cannot make a regular file a serial
    // device.
    for (const int error : {ENOTTY, EACCES, EINVAL}) {
        const std::wstring text =
            ExplainOpenFailure(static_cast<std::uint32_t>(error), path, PortNaming::Path);
        EXPECT_TRUE(Has(text, DecodeUtf8(path) + L" is not a serial device: it is a regular file."))
            << EncodeUtf8(text);
        EXPECT_FALSE(Has(text, L"usermod"));
    }
    // Called directly: a folder is named as a folder, while /dev/null is a character device and
    // gives no text at all.
    const std::wstring folder = ExplainNotACharacterDevice("/tmp");
    EXPECT_TRUE(Has(folder, L"/tmp is not a serial device: it is a folder.")) << EncodeUtf8(folder);
    EXPECT_EQ(ExplainNotACharacterDevice("/dev/null"), L"");
    ::unlink(path);
    // After the unlink nothing exists at the path, and a missing node gives an empty text rather
    // than a wrong-kind one.
    EXPECT_EQ(ExplainNotACharacterDevice(path), L"") << "nothing there is not a wrong kind";
}

// The node's owners and modes, the group database and the session's groups, and what the advice
// must and must never say.
TEST(AdvisePermission, NamesAGroupOnlyWhenJoiningItHelps) {
    const std::wstring kJoin = L"usermod";
    const std::wstring kRelogin = L"this session started before you joined it";
    const std::wstring kAdministrator = L"An administrator can give access";
    // Each case fills one DeviceAccess. `listed` is membership in the group database, `inSession`
    // is whether the running session already has the group, `expected` must appear and `never`
    // must not.
    const struct {
        mode_t mode;
        const char* owner;
        gid_t groupId;
        const char* group;
        bool listed;
        bool inSession;
        std::wstring expected;
        std::wstring never;
    } cases[] = {
        // The usual adapter: the user is not in dialout yet.
        {0660, "root", 20, "dialout", false, false, L"sudo usermod -aG dialout $USER", kRelogin},
        // Joined, but the desktop session is older than the membership.
        {0660, "root", 20, "dialout", true, false, kRelogin, kJoin},
        // In the group and in the session, and still refused: nothing to join.
        {0660, "root", 20, "dialout", true, true, L"You are in its group \"dialout\" already",
         kJoin},
        // The group itself has no access.
        {0600, "root", 20, "dialout", false, false, L"may not read and write it either", kJoin},
        {0640, "root", 20, "dialout", false, false, kAdministrator, kJoin},
        {0620, "root", 5, "tty", false, false, L"\"tty\" is not one to join", kJoin},
        {0660, "root", 5, "tty", false, false, kAdministrator, kJoin},
        {0600, "root", 0, "root", false, false, L"\"root\" is not one to join", kJoin},
        {0660, "root", 0, "wheel", false, false, kAdministrator, kJoin},
        // Another harmless group with access is as good as dialout.
        {0660, "root", 1001, "plugdev", false, false, L"sudo usermod -aG plugdev $USER", kRelogin},
    };
    // Each DeviceAccess is built by hand with known set, as ReadDeviceAccess would fill it, so no
    // real node or group database is involved.
    for (const auto& c : cases) {
        DeviceAccess access;
        access.devicePath = "/dev/ttyUSB0";
        access.known = true;
        access.mode = c.mode;
        access.owner = c.owner;
        access.groupId = c.groupId;
        access.group = c.group;
        access.listedInGroup = c.listed;
        access.groupInSession = c.inSession;
        const std::wstring text = AdvisePermission(access);
        // Failure label; std::to_string prints the mode in decimal, so 0660 shows as 432.
        const std::string label = std::string(c.group) + " " + std::to_string(c.mode) +
                                  (c.listed ? " listed" : "") + (c.inSession ? " session" : "");
        EXPECT_TRUE(Has(text, L"You may not open /dev/ttyUSB0")) << label;
        EXPECT_TRUE(Has(text, c.expected)) << label << ": " << EncodeUtf8(text);
        EXPECT_FALSE(Has(text, c.never)) << label << ": " << EncodeUtf8(text);
        // Exactly one of the two remedies appears in each case: either ask an administrator or log
        // out and in again, never both and never neither.
        EXPECT_EQ(Has(text, kAdministrator), !Has(text, L"log out and in again"))
            << label << ": one remedy, never both: " << EncodeUtf8(text);
    }
    // Apart from its path, this DeviceAccess is left at its defaults, standing for a node whose
    // owners were never read. Only the administrator remedy is expected.
    DeviceAccess unlooked;
    unlooked.devicePath = "/dev/ttyUSB0";
    const std::wstring unknown = AdvisePermission(unlooked);
    EXPECT_TRUE(Has(unknown, kAdministrator)) << EncodeUtf8(unknown);
    EXPECT_FALSE(Has(unknown, kJoin));
}

TEST(AdvisePermission, ReadsTheNodeAndTheSession) {
    // A temporary regular file stands in for the node; ReadDeviceAccess is only asked for its
    // owner and mode.
    char path[] = "/tmp/orvane-device-XXXXXX";
    const UniqueFd file(::mkstemp(path));
    ASSERT_TRUE(file);
    // mkstemp creates the file with mode 0600; 0620 is set so the read mode can be told apart from
    // the default.
    ASSERT_EQ(::chmod(path, 0620), 0);
    // The group id is read here independently, to compare against the one ReadDeviceAccess
    // reports.
    struct stat status {};
    ASSERT_EQ(::stat(path, &status), 0);

    const DeviceAccess access = ReadDeviceAccess(path);
    EXPECT_TRUE(access.known);
    EXPECT_EQ(access.mode, 0620u);
    EXPECT_EQ(access.groupId, status.st_gid);
    EXPECT_FALSE(access.group.empty());
    // A file this process made belongs to its effective group, which the session has.
    EXPECT_TRUE(access.groupInSession);
    ::unlink(path);
    // Once the file is gone, the access cannot be read and known stays false.
    EXPECT_FALSE(ReadDeviceAccess(path).known);
}

}  // namespace
}  // namespace orvane
