// COM ports that Windows lists only in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, as Wine lists every
// port: the simulated reader's pseudo-terminal named in Wine's own port list (with-reader-sim
// with ORVANE_TEST_WINE_PORTS=1, in a prefix of this test's own) is listed as "COMn" and opens.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "serial/port_enumeration.h"
#include "serial/serial_port.h"
#include "support/environment.h"
#include "support/registered_port_win32.h"
#include "support/wait.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

// Collects every listed entry with this COM number instead of the first, so the tests can require
// that the port is listed exactly once.
std::vector<PortEntry> EntriesWithNumber(std::uint32_t number) {
    std::vector<PortEntry> found;
    for (const PortEntry& entry : EnumeratePorts()) {
        if (entry.number == number) found.push_back(entry);
    }
    return found;
}

class SerialCommPorts : public ::testing::Test {
protected:
    void SetUp() override {
        // rfind with position 0 is 0 only when the name starts with "COM".
        ASSERT_EQ(port.rfind("COM", 0), 0u) << "run through tests/windows/with-reader-sim";
    }
    std::string port = testing::Environment("ORVANE_TEST_PORT");
    // Parsed when the fixture is built, before SetUp runs: "COM12" gives 12.
    std::uint32_t number = static_cast<std::uint32_t>(std::stoul(port.substr(3)));
};

TEST_F(SerialCommPorts, APortOnlyTheRegistryNamesIsListedAsComNAndOpens) {
    const std::vector<PortEntry> found = EntriesWithNumber(number);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, DecodeUtf8(port));
    EXPECT_EQ(found[0].devicePath, ComDevicePath(number));
    EXPECT_FALSE(found[0].network);

    SerialPort serial;
    std::uint32_t error = 0;
    // Opened through the listed text, as a user would pick it, rather than through the device
    // path.
    ASSERT_TRUE(serial.Open(found[0].text, error)) << "error " << error;
    ASSERT_TRUE(serial.Write(testing::kPollFrame.data(),
                             static_cast<std::uint32_t>(testing::kPollFrame.size())));
    // Any byte in the receive ring shows the poll reached the reader behind the listed name, not
    // only that the open succeeded.
    EXPECT_TRUE(testing::WaitUntil([&] { return serial.Ring().Count() > 0; }))
        << "the reader behind the listed port did not answer a poll";
}

TEST_F(SerialCommPorts, APortTheDeviceDatabaseNamesTooIsListedOnceByItsFriendlyName) {
    const std::wstring friendly = L"USB Serial Port (" + DecodeUtf8(port) + L")";
    // Registers a device-database entry for the same port under a friendly name; the checks below
    // run while it stays registered.
    const testing::RegisteredPort registered(friendly);
    ASSERT_TRUE(registered.registered) << "SetupAPI error " << registered.error;
    const std::vector<PortEntry> found = EntriesWithNumber(number);
    // Exactly one entry: a port named in the device database and in SERIALCOMM must not also be
    // listed again as bare COMn.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, friendly);
}

}  // namespace
}  // namespace orvane
