// The port list from the device database of the Wine prefix, with a COM port the test registers
// there itself (a fresh prefix has none) and removes again.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "serial/port_enumeration.h"
#include "support/registered_port_win32.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using testing::RegisteredPort;

TEST(PortEnumerationWin32, ListsTheFriendlyNamesOfTheDeviceDatabase) {
    const std::wstring text =
        L"USB-SERIAL CH340 Test " + std::to_wstring(::GetCurrentProcessId()) + L" (COM217)";
    std::vector<PortEntry> entries;
    {
        const RegisteredPort port(text);
        ASSERT_TRUE(port.registered) << "SetupAPI error " << port.error;
        entries = EnumeratePorts();
    }
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PortEntry& entry) { return entry.text == text; });
    ASSERT_NE(found, entries.end());
    // The digits of the adapter's name and the process id come before the "(COMn)" that counts.
    EXPECT_EQ(found->number, 217u);

    const std::vector<PortEntry> after = EnumeratePorts();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const PortEntry& entry) {
        return entry.text == text;
    })) << "a removed device is not listed";
}

TEST(PortEnumerationWin32, NetworkPortsComeFromTheLocalApplicationDataFolder) {
    const testing::TempFolder folder;
    const std::wstring previous = _wgetenv(L"LOCALAPPDATA") ? _wgetenv(L"LOCALAPPDATA") : L"";
    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", folder.WidePath().c_str()), 0);
    std::filesystem::create_directories(folder.WidePath() + L"\\orvane-setup");
    testing::WriteFileBytes(folder.WidePath() + L"\\orvane-setup\\network-ports",
                            "Door 1 = socket://127.0.0.1:4001\r\n");
    const std::vector<PortEntry> entries = EnumeratePorts();
    const std::string file = DefaultNetworkPortsFile();
    _wputenv_s(L"LOCALAPPDATA", previous.c_str());

    EXPECT_EQ(file, folder.Path() + "\\orvane-setup\\network-ports");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, L"Door 1 (socket://127.0.0.1:4001)");
    EXPECT_TRUE(entries.back().network);
}

}  // namespace
}  // namespace orvane
