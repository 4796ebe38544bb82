#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/network_failure.h"
#include "serial/open_failure.h"
#include "serial/port_enumeration.h"
#include "serial/port_number.h"

namespace orvane {
namespace {

struct Advice {
    DWORD error;
    const wchar_t* text;  // one %s: the port
};

constexpr const wchar_t* kMissing =
    L"There is no port %s: the adapter was unplugged, or it has another COM number.\n"
    L"Plug the reader in and look up its COM number in Device Manager (Ports (COM & LPT)).";
constexpr const wchar_t* kHeld =
    L"%s is in use by another program.\n"
    L"Close the other program (a terminal program, another set-up tool) and try again.";

// For every other error: the system's text says what failed, this what to try.
constexpr const wchar_t* kOther = L"Check the adapter and its driver, or choose another port.";

constexpr Advice kAdvice[] = {
    {ERROR_FILE_NOT_FOUND, kMissing},
    {ERROR_PATH_NOT_FOUND, kMissing},
    {ERROR_DEV_NOT_EXIST, kMissing},
    {ERROR_DEVICE_NOT_CONNECTED, kMissing},
    {ERROR_ACCESS_DENIED, kHeld},
    {ERROR_SHARING_VIOLATION, kHeld},
    {ERROR_BUSY, kHeld},
};

// "COM7" for "\\.\COM7": the name Device Manager shows.
std::wstring PortName(const std::string& devicePath) {
    if (devicePath.starts_with(kWindowsDevicePrefix)) {
        return DecodeUtf8(devicePath.substr(kWindowsDevicePrefix.size()));
    }
    return DecodeUtf8(devicePath);
}

// One %s: the port.
const wchar_t* AdviceFor(std::uint32_t error) {
    const auto* advice =
        std::find_if(std::begin(kAdvice), std::end(kAdvice),
                     [error](const Advice& entry) { return entry.error == error; });
    return advice != std::end(kAdvice) ? advice->text : kOther;
}

// The system's text ends with its own full stop (FormatMessageW's texts do); one is added only
// where it is missing.
std::wstring AsSentence(std::wstring text) {
    if (!text.ends_with(L'.')) text += L'.';
    return text;
}

}  // namespace

std::wstring ExplainNotACharacterDevice(const std::string& devicePath) {
    if (IsComDevicePath(devicePath)) {
        return {};
    }
    // Only a COM device path is ever opened (port_number.h); say what this one is instead.
    const DWORD attributes = ::GetFileAttributesW(DecodeUtf8(devicePath).c_str());
    const wchar_t* kind = attributes == INVALID_FILE_ATTRIBUTES          ? L"no COM port"
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? L"a folder"
                                                                         : L"a file";
    return FormatWide(
        L"%s is not a serial device: it is %s.\nChoose the reader's port (COMn, as Device "
        L"Manager shows it).",
        DecodeUtf8(devicePath).c_str(), kind);
}

std::wstring ExplainOpenFailure(std::uint32_t error, const std::string& devicePath, PortNaming) {
    if (error == 0) {
        return {};
    }
    if (const std::optional<NetworkAddress> address = ParseNetworkAddress(devicePath)) {
        return network_failure::ExplainNetworkFailure(
            error, *address, AsSentence(GetErrorTextForUser(static_cast<int>(error))));
    }
    if (std::wstring notADevice = ExplainNotACharacterDevice(devicePath); !notADevice.empty()) {
        return notADevice;
    }
    const std::wstring port = PortName(devicePath);
    return FormatWide(L"%s could not be opened: %s\n", port.c_str(),
                      AsSentence(GetErrorTextForUser(static_cast<int>(error))).c_str()) +
           FormatWide(AdviceFor(error), port.c_str());
}

}  // namespace orvane
