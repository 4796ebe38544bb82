/*
 * Turns the errno of a failed open of a serial device into text for the user. CauseOf sorts the
 * error by a table into permission, busy, missing or other, and each cause gets a fixed message
 * naming the device path. A permission error names the group that owns the node, found through
 * stat and the group database, with the usermod command that joins it. Any other error shows the
 * system's text for it, and 0 gives an empty string.
 */
#include "serial/open_failure.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"

namespace orvane {
namespace {

enum class Cause { Permission, Busy, Missing, Other };

struct CauseOfError {
    int error;
    Cause cause;
};
// Searched first match first, so EWOULDBLOCK, which may equal EAGAIN, does no harm; EIO counts as
// a missing device.
constexpr CauseOfError kCauses[] = {
    {EACCES, Cause::Permission}, {EPERM, Cause::Permission}, {EBUSY, Cause::Busy},
    {EAGAIN, Cause::Busy},       {EWOULDBLOCK, Cause::Busy}, {ENOENT, Cause::Missing},
    {ENODEV, Cause::Missing},    {ENXIO, Cause::Missing},    {EIO, Cause::Missing},
};

// A linear search; an errno not in the table is Other.
Cause CauseOf(int error) {
    const auto* found =
        std::find_if(std::begin(kCauses), std::end(kCauses),
                     [error](const CauseOfError& entry) { return entry.error == error; });
    return found != std::end(kCauses) ? found->cause : Cause::Other;
}

// The name of the group that owns the node, empty when it cannot be told.
std::string OwningGroup(const std::string& devicePath) {
    struct stat status {};
    if (::stat(devicePath.c_str(), &status) != 0) {
        return {};
    }
    group entry{};
    group* found = nullptr;
    // A group entry that does not fit this buffer makes getgrgid_r fail, and the advice then falls
    // back to asking the administrator.
    char buffer[4096];
    if (::getgrgid_r(status.st_gid, &entry, buffer, sizeof buffer, &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return found->gr_name;
}

std::wstring ExplainPermission(const std::wstring& device, const std::string& devicePath) {
    const std::wstring group = DecodeUtf8(OwningGroup(devicePath));
    std::wstring text = FormatWide(L"You may not open %s.\n", device.c_str());
    if (group.empty()) {
        return text + L"Ask the administrator for read and write access to the device.";
    }
    return text + FormatWide(
                      L"It belongs to the group \"%s\". Join that group with:\n"
                      L"    sudo usermod -aG %s $USER\n"
                      L"then log out and in again.",
                      group.c_str(), group.c_str());
}

}  // namespace

std::wstring ExplainOpenFailure(std::uint32_t error, const std::string& devicePath) {
    if (error == 0) {
        return {};
    }
    const int code = static_cast<int>(error);
    const std::wstring device = DecodeUtf8(devicePath);
    switch (CauseOf(code)) {
        case Cause::Permission:
            return ExplainPermission(device, devicePath);
        case Cause::Busy:
            return FormatWide(
                L"%s is in use by another program.\n"
                L"Close the other program (a terminal program, a modem manager) "
                L"and try again.",
                device.c_str());
        case Cause::Missing:
            return FormatWide(
                L"%s is not present: the device was unplugged, or no device has "
                L"this port number.\nPlug the reader in and choose its port again.",
                device.c_str());
        case Cause::Other:
            break;
    }
    // Other causes: the system's own text for the error.
    return FormatWide(L"%s could not be opened: %s.", device.c_str(), GetErrorText(code).c_str());
}

}  // namespace orvane
