#include <windows.h>
// After windows.h:
#include <setupapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <memory>
#include <set>
#include <type_traits>

#include "foundation/code_pages.h"
#include "serial/network_ports.h"
#include "serial/port_enumeration.h"
#include "serial/serial_port.h"

namespace orvane {
namespace {

// GUID_DEVINTERFACE_COMPORT
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr DWORD kFriendlyNameBytes = 1024;
constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct DeviceListCloser {
    void operator()(HDEVINFO list) const { ::SetupDiDestroyDeviceInfoList(list); }
};

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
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

// The COM ports of the device interface, by their friendly names.
void AddInterfacePorts(std::vector<PortEntry>& entries) {
    const HDEVINFO list = ::SetupDiGetClassDevsA(&kComPortInterface, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::unique_ptr<void, DeviceListCloser> closer(list);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list, index, &device); ++index) {
        std::wstring text = FriendlyName(list, device);
        const std::uint32_t number = PortNumberFromText(text);
        entries.push_back({std::move(text), number, ComDevicePath(number), false});
    }
}

// The "COMn" of each value of the SERIALCOMM key (value names are the drivers' device names,
// data the port names); other data is left out.
std::vector<std::wstring> SerialCommPortNames() {
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS) {
        return names;
    }
    const std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(opened);
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = static_cast<DWORD>(std::size(valueName));
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);  // the last element stays a terminator
        DWORD type = 0;
        const LSTATUS status = ::RegEnumValueW(key.get(), index, valueName, &nameLength, nullptr,
                                               &type, reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_SUCCESS && type == REG_SZ && IsComDevicePath(EncodeUtf8(data)) &&
            std::wcsncmp(data, L"\\\\.\\", 4) != 0) {
            names.emplace_back(data);
        }
    }
    return names;
}

// The ports SERIALCOMM lists that no entry has the number of, as "COMn".
void AddSerialCommPorts(std::vector<PortEntry>& entries) {
    std::set<std::uint32_t> listed;
    for (const PortEntry& entry : entries) {
        listed.insert(entry.number);
    }
    for (std::wstring& name : SerialCommPortNames()) {
        const std::uint32_t number = PortNumberFromText(name);
        std::transform(name.begin(), name.end(), name.begin(), ::towupper);
        if (listed.insert(number).second) {
            entries.push_back({std::move(name), number, ComDevicePath(number), false});
        }
    }
}

bool IsAbsoluteFolder(const wchar_t* folder) {
    return folder != nullptr && ((std::iswalpha(folder[0]) && folder[1] == L':' &&
                                  (folder[2] == L'\\' || folder[2] == L'/')) ||
                                 (folder[0] == L'\\' && folder[1] == L'\\'));
}

// %LOCALAPPDATA%, else the system's local application data folder; empty without either.
std::wstring LocalAppDataFolder() {
    if (const wchar_t* folder = ::_wgetenv(L"LOCALAPPDATA"); IsAbsoluteFolder(folder)) {
        return folder;
    }
    wchar_t folder[MAX_PATH] = {};
    return SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder))
               ? std::wstring(folder)
               : std::wstring();
}

}  // namespace

std::string DefaultAliasFolder() { return {}; }

std::string DefaultNetworkPortsFile() {
    const std::wstring folder = LocalAppDataFolder();
    return folder.empty() ? std::string() : EncodeUtf8(folder) + "\\orvane-setup\\network-ports";
}

PortSources MachinePortSources() { return {}; }

std::vector<PortEntry> EnumeratePorts(const PortSources& sources) {
    std::vector<PortEntry> entries;
    AddInterfacePorts(entries);
    AddSerialCommPorts(entries);
    std::vector<PortEntry> network = NetworkPortEntries(sources.networkPortsFile);
    std::move(network.begin(), network.end(), std::back_inserter(entries));
    return entries;
}

std::optional<std::string> DeviceForPortNumber(std::uint32_t number, const PortSources&) {
    // Windows opens a COM port by its number; the device database need not list it.
    return ComDevicePath(number);
}

}  // namespace orvane
