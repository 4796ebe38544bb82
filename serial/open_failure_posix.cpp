/*
 * Explains, in plain text for the user, why a serial device would not open on POSIX systems.
 * ExplainOpenFailure tries in order: a network port URL goes to the network explanation, an
 * existing node that is no character device is named by its kind, and otherwise the errno's cause
 * picks a message. For a permission error ReadDeviceAccess gathers the node's mode, owner and
 * group and whether this user is listed in that group and has it in this process, and
 * AdvisePermission turns that into one of three pieces of advice. Names fall back to numbers when
 * the user or group database has no entry.
 */
#include "serial/open_failure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/network_failure.h"

namespace orvane {
namespace {

enum class Cause { Permission, Busy, Missing, NotSerial, Other };

struct CauseOfError {
    int error;
    Cause cause;
};
// ENOTDIR counts as missing, since some part of the path is no folder and so nothing is there;
// EISDIR and ENOTTY mean the path opened something that is no serial device. First match wins, so
// EWOULDBLOCK equal to EAGAIN does no harm.
constexpr CauseOfError kCauses[] = {
    {EACCES, Cause::Permission}, {EPERM, Cause::Permission}, {EBUSY, Cause::Busy},
    {EAGAIN, Cause::Busy},       {EWOULDBLOCK, Cause::Busy}, {ENOENT, Cause::Missing},
    {ENODEV, Cause::Missing},    {ENXIO, Cause::Missing},    {EIO, Cause::Missing},
    {ENOTTY, Cause::NotSerial},  {EISDIR, Cause::NotSerial}, {ENOTDIR, Cause::Missing},
};

// Groups never worth joining for one port: they open far more than serial adapters.
constexpr const char* kGroupsNotToJoin[] = {"root", "tty"};

// Ends every piece of advice that names no group: after the bare first line when the node could
// not be looked at, or after WhyNoGroup.
constexpr const wchar_t* kUdevAdvice =
    L"An administrator can give access, for example with a udev rule that puts the adapter in "
    L"the group dialout (the README shows it; the ids are the ones `lsusb` shows):\n"
    L"    SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"5678\", "
    L"GROUP=\"dialout\", MODE=\"0660\"";

Cause CauseOf(int error) {
    const auto* found =
        std::find_if(std::begin(kCauses), std::end(kCauses),
                     [error](const CauseOfError& entry) { return entry.error == error; });
    return found != std::end(kCauses) ? found->cause : Cause::Other;
}

struct NodeKind {
    mode_t type;
    const wchar_t* name;
};
// No entry for character devices, which ExplainNotACharacterDevice never reaches, nor for links,
// which stat follows; a type not listed is shown as "no device".
constexpr NodeKind kNodeKinds[] = {
    {S_IFREG, L"a regular file"}, {S_IFDIR, L"a folder"},  {S_IFBLK, L"a block device"},
    {S_IFIFO, L"a named pipe"},   {S_IFSOCK, L"a socket"},
};

// A gid the database does not know, or whose entry does not fit the buffer, is shown as its
// number, e.g. "986".
std::string GroupName(gid_t id) {
    group entry{};
    group* found = nullptr;
    char buffer[16384];
    if (::getgrgid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(id);
}

std::string UserName(uid_t id) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[16384];
    if (::getpwuid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(id);
}

// Whether the group database (or the user's primary group) makes this user a member of `id`.
bool ListedInGroup(gid_t id) {
    // The real user id, so membership is judged for the person running the program.
    passwd user{};
    passwd* foundUser = nullptr;
    char userBuffer[16384];
    if (::getpwuid_r(::getuid(), &user, userBuffer, sizeof userBuffer, &foundUser) != 0 ||
        foundUser == nullptr) {
        return false;
    }
    // The primary group makes one a member without being listed in gr_mem, so it is checked first.
    if (foundUser->pw_gid == id) {
        return true;
    }
    group entry{};
    group* found = nullptr;
    char buffer[16384];
    if (::getgrgid_r(id, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return false;
    }
    // gr_mem is a null-terminated list of user names.
    for (char** member = found->gr_mem; *member != nullptr; ++member) {
        if (std::strcmp(*member, foundUser->pw_name) == 0) {
            return true;
        }
    }
    return false;
}

// What this process may use now, as opposed to what the database says: the effective group and the
// supplementary groups.
bool GroupInSession(gid_t id) {
    if (::getegid() == id) {
        return true;
    }
    // Called first with 0 to learn the count, then again to fill; only the filled part is
    // searched.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = ::getgroups(count, groups.data());
    return filled > 0 &&
           std::find(groups.begin(), groups.begin() + filled, id) != groups.begin() + filled;
}

// E.g. mode 0660 gives true and 0640 false: the group needs both bits to use a serial line.
bool GroupMayReadAndWrite(mode_t mode) { return (mode & S_IRGRP) != 0 && (mode & S_IWGRP) != 0; }

bool GroupWorthJoining(const DeviceAccess& access) {
    // Group id 0 is refused whatever its name; root and tty are also refused by name.
    if (access.groupId == 0) {
        return false;
    }
    return std::none_of(std::begin(kGroupsNotToJoin), std::end(kGroupsNotToJoin),
                        [&](const char* name) { return access.group == name; });
}

std::wstring Owners(const DeviceAccess& access) {
    // Only the permission bits are shown, as three octal digits: mode 02660 prints as 660.
    return FormatWide(L"(owner %s, group %s, mode %03o)", DecodeUtf8(access.owner).c_str(),
                      DecodeUtf8(access.group).c_str(), static_cast<unsigned>(access.mode & 0777));
}

// Why no group can be suggested, as the first line of the administrator's advice.
std::wstring WhyNoGroup(const DeviceAccess& access) {
    // Checks in the order AdvisePermission falls through: not worth joining, worth joining but
    // without read and write, and last the one case left, a joinable group the user is listed in
    // and already has in this session.
    const std::wstring group = DecodeUtf8(access.group);
    if (!GroupWorthJoining(access)) {
        return FormatWide(L"Its group \"%s\" is not one to join: it opens far more than this port.",
                          group.c_str());
    }
    if (!GroupMayReadAndWrite(access.mode)) {
        return FormatWide(L"Its group \"%s\" may not read and write it either.", group.c_str());
    }
    return FormatWide(L"You are in its group \"%s\" already, yet the system refuses access.",
                      group.c_str());
}

}  // namespace

DeviceAccess ReadDeviceAccess(const std::string& devicePath) {
    DeviceAccess access;
    access.devicePath = devicePath;
    struct stat status {};
    // A node that cannot be looked at leaves known false and every other field at its default.
    if (::stat(devicePath.c_str(), &status) != 0) {
        return access;
    }
    access.known = true;
    // Keeps the permission, set-id and sticky bits and drops the file type.
    access.mode = status.st_mode & 07777;
    access.owner = UserName(status.st_uid);
    access.groupId = status.st_gid;
    access.group = GroupName(status.st_gid);
    access.listedInGroup = ListedInGroup(status.st_gid);
    access.groupInSession = GroupInSession(status.st_gid);
    return access;
}

// For a device of group dialout with mode 0660: a user listed in dialout without it in this
// process is told to log out and in; a user not listed gets the usermod command; anything else
// explains why no group helps and adds the udev advice.
std::wstring AdvisePermission(const DeviceAccess& access) {
    const std::wstring device = DecodeUtf8(access.devicePath);
    if (!access.known) {
        return FormatWide(L"You may not open %s.\n", device.c_str()) + kUdevAdvice;
    }
    std::wstring text =
        FormatWide(L"You may not open %s %s.\n", device.c_str(), Owners(access).c_str());
    const std::wstring group = DecodeUtf8(access.group);
    // Joining only helps with a group worth joining that may both read and write the device.
    const bool joinable = GroupWorthJoining(access) && GroupMayReadAndWrite(access.mode);
    if (joinable && access.listedInGroup && !access.groupInSession) {
        return text + FormatWide(
                          L"You are in its group \"%s\", but this session started before you "
                          L"joined it (`id -nG` lists the session's groups): log out and in "
                          L"again.",
                          group.c_str());
    }
    if (joinable && !access.listedInGroup) {
        return text + FormatWide(
                          L"Its group \"%s\" may read and write it. Join that group with:\n"
                          L"    sudo usermod -aG %s $USER\n"
                          L"then log out and in again.",
                          group.c_str(), group.c_str());
    }
    return text + WhyNoGroup(access) + L"\n" + kUdevAdvice;
}

std::wstring ExplainNotACharacterDevice(const std::string& devicePath) {
    struct stat status {};
    // "COMn" stands for a number that no device owns: not a path to look at.
    if (devicePath.empty() || devicePath.front() != '/' ||
        ::stat(devicePath.c_str(), &status) != 0 || S_ISCHR(status.st_mode)) {
        // Empty for a character device too: the errno then decides.
        return {};
    }
    // E.g. "/home/u/notes.txt", a regular file, gives "it is a regular file".
    const auto* kind = std::find_if(
        std::begin(kNodeKinds), std::end(kNodeKinds),
        [&](const NodeKind& entry) { return (status.st_mode & S_IFMT) == entry.type; });
    return FormatWide(
        L"%s is not a serial device: it is %s.\nChoose the reader's port (a USB serial adapter is "
        L"/dev/ttyUSBn or /dev/ttyACMn).",
        DecodeUtf8(devicePath).c_str(), kind != std::end(kNodeKinds) ? kind->name : L"no device");
}

std::wstring ExplainOpenFailure(std::uint32_t error, const std::string& devicePath,
                                PortNaming naming) {
    if (error == 0) {
        return {};
    }
    // Checked first because a URL is no path to stat; the error goes, with the system's text for
    // it, to the network explanation.
    if (const std::optional<NetworkAddress> address = ParseNetworkAddress(devicePath)) {
        return network_failure::ExplainNetworkFailure(error, *address,
                                                      GetErrorTextForUser(static_cast<int>(error)));
    }
    // A node of the wrong kind outranks the errno, which could otherwise read as a permission or
    // missing-device error.
    if (std::wstring notADevice = ExplainNotACharacterDevice(devicePath); !notADevice.empty()) {
        return notADevice;
    }
    const int code = static_cast<int>(error);
    const std::wstring device = DecodeUtf8(devicePath);
    switch (CauseOf(code)) {
        case Cause::Permission:
            // The node is looked at again now, to tailor the advice.
            return AdvisePermission(ReadDeviceAccess(devicePath));
        case Cause::Busy:
            return FormatWide(
                L"%s is in use by another program.\n"
                L"Close the other program (a terminal program, a modem manager) "
                L"and try again.",
                device.c_str());
        case Cause::Missing:
            // A typed path may simply be wrong, while a listed number may have no device behind
            // it, so the advice differs.
            if (naming == PortNaming::Path) {
                return FormatWide(
                    L"%s is not present: there is no such device, or it was unplugged.\n"
                    L"Check the path, or plug the reader in and try again.",
                    device.c_str());
            }
            return FormatWide(
                L"%s is not present: the device was unplugged, or no device has "
                L"this port number.\nPlug the reader in and choose its port again.",
                device.c_str());
        case Cause::NotSerial:
            return FormatWide(
                L"%s is not a serial device.\nChoose the reader's port (a USB serial adapter is "
                L"/dev/ttyUSBn or /dev/ttyACMn).",
                device.c_str());
        case Cause::Other:
            break;
    }
    // Any other errno shows the system's text for the user.
    return FormatWide(L"%s could not be opened: %s.", device.c_str(),
                      GetErrorTextForUser(code).c_str());
}

}  // namespace orvane
