// The port list from the device database of the Wine prefix, with a COM port the test registers
// there itself (a fresh prefix has none) and removes again.

#include <windows.h>
// After windows.h:
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "serial/port_enumeration.h"

namespace orvane {
namespace {

constexpr GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// A COM port device with a friendly name, registered for the life of the object.
class RegisteredPort {
public:
    explicit RegisteredPort(const std::wstring& friendlyName) {
        list = ::SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
        device.cbSize = sizeof device;
        const std::wstring instance = L"ORVANE_TEST_" + std::to_wstring(::GetCurrentProcessId());
        const auto* name = reinterpret_cast<const BYTE*>(friendlyName.c_str());
        const DWORD bytes = static_cast<DWORD>((friendlyName.size() + 1) * sizeof(wchar_t));
        registered =
            list != INVALID_HANDLE_VALUE &&
            ::SetupDiCreateDeviceInfoW(list, instance.c_str(), &kPortsClass, nullptr, nullptr,
                                       DICD_GENERATE_ID, &device) &&
            ::SetupDiRegisterDeviceInfo(list, &device, 0, nullptr, nullptr, nullptr) &&
            ::SetupDiSetDeviceRegistryPropertyW(list, &device, SPDRP_FRIENDLYNAME, name, bytes) &&
            ::SetupDiCreateDeviceInterfaceW(list, &device, &kComPortInterface, nullptr, 0, nullptr);
        error = registered ? 0 : ::GetLastError();
    }
    ~RegisteredPort() {
        if (list != INVALID_HANDLE_VALUE) {
            ::SetupDiRemoveDevice(list, &device);
            ::SetupDiDestroyDeviceInfoList(list);
        }
    }
    RegisteredPort(const RegisteredPort&) = delete;
    RegisteredPort& operator=(const RegisteredPort&) = delete;

    bool registered = false;
    DWORD error = 0;

private:
    HDEVINFO list = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device{};
};

TEST(PortEnumerationWin32, ListsTheFriendlyNamesOfTheDeviceDatabase) {
    const std::wstring text =
        L"Orvane Test Serial Port " + std::to_wstring(::GetCurrentProcessId()) + L" (COM217)";
    std::vector<PortEntry> entries;
    {
        const RegisteredPort port(text);
        ASSERT_TRUE(port.registered) << "SetupAPI error " << port.error;
        entries = EnumeratePorts();
    }
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PortEntry& entry) { return entry.text == text; });
    ASSERT_NE(found, entries.end());
    // The first run of digits is the process id in this text: what the port list promises.
    EXPECT_EQ(found->number, static_cast<std::uint32_t>(::GetCurrentProcessId()));

    const std::vector<PortEntry> after = EnumeratePorts();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const PortEntry& entry) {
        return entry.text == text;
    })) << "a removed device is not listed";
}

}  // namespace
}  // namespace orvane
