#include <windows.h>
// After windows.h:
#include <setupapi.h>

#include <memory>

#include "serial/port_enumeration.h"
#include "serial/serial_port.h"

namespace orvane {
namespace {

// GUID_DEVINTERFACE_COMPORT
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr DWORD kFriendlyNameBytes = 1024;

struct DeviceListCloser {
    void operator()(HDEVINFO list) const { ::SetupDiDestroyDeviceInfoList(list); }
};

// The device's friendly name ("USB Serial Port (COM3)"), or empty when it cannot be read, is not
// REG_SZ or does not fit in 1024 bytes.
std::wstring FriendlyName(HDEVINFO list, SP_DEVINFO_DATA& device) {
    wchar_t buffer[kFriendlyNameBytes / sizeof(wchar_t) + 1] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_FRIENDLYNAME, &type,
                                             reinterpret_cast<BYTE*>(buffer), kFriendlyNameBytes,
                                             nullptr) ||
        type != REG_SZ) {
        return {};
    }
    return buffer;  // the extra element keeps a terminator even for a full buffer
}

}  // namespace

std::string DefaultAliasFolder() { return {}; }

PortSources MachinePortSources() { return {}; }

std::vector<PortEntry> EnumeratePorts(const PortSources&) {
    std::vector<PortEntry> entries;
    const HDEVINFO list = ::SetupDiGetClassDevsA(&kComPortInterface, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) {
        return entries;
    }
    const std::unique_ptr<void, DeviceListCloser> closer(list);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list, index, &device); ++index) {
        std::wstring text = FriendlyName(list, device);
        const std::uint32_t number = PortNumberFromText(text);
        entries.push_back({std::move(text), number, ComDevicePath(number)});
    }
    return entries;
}

std::optional<std::string> DeviceForPortNumber(std::uint32_t number, const PortSources&) {
    // Windows opens a COM port by its number; the device database need not list it.
    return ComDevicePath(number);
}

}  // namespace orvane
