#pragma once
// A COM port device with a friendly name in the device database of the Wine prefix (a fresh
// prefix has none), registered for the life of the object and removed again.

#include <windows.h>
// After windows.h:
#include <setupapi.h>

#include <string>

namespace orvane::testing {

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

}  // namespace orvane::testing
