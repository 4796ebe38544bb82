// The network ports file: which URLs name a port, the parser's lines, the entries' texts and
// numbers, and the file read from a temporary folder into the port list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/code_pages.h"
#include "serial/network_ports.h"
#include "serial/port_enumeration.h"
#include "serial/port_number.h"
#include "support/temp_folder.h"
#include "support/trace_capture.h"

namespace orvane {
namespace {

using testing::TempFolder;

TEST(NetworkPorts, UrlsOfBothSchemesWithEveryKindOfHost) {
    const char* good[] = {
        "rfc2217://reader-1.site.example:4001",
        "socket://door7:1",
        "socket://10.0.0.5:65535",
        "rfc2217://[::1]:4001",
        "socket://[2001:db8::1:0]:80",
        "socket://[::ffff:192.0.2.1]:7",
        "socket://[1:2:3:4:5:6:7:8]:9",
        "rfc2217://[::]:2217",
        "RFC2217://Host:4001",
    };
    for (const char* url : good) EXPECT_TRUE(IsNetworkPortUrl(url)) << url;

    const char* bad[] = {
        "",
        "http://host:80",
        "socket://host",            // no port
        "socket://host:",           // empty port
        "socket://host:0",          // ports start at 1
        "socket://host:65536",      // and end at 65535
        "socket://host:+1",         // decimal digits only
        "socket://host:4001/path",  // nothing after the port
        "socket://host:4001 ",      // not even a blank
        "socket://:4001",           // no host
        "socket://::1:4001",        // IPv6 only in brackets
        "socket://[::1:4001",       // an unclosed bracket
        "socket://[1::2::3]:1",     // "::" once
        "socket://[12345::]:1",     // four hex digits a group
        "socket://[1:2:3:4:5:6:7]:1",
        "socket://[1:2:3:4:5:6:7:8:9]:1",
        "socket://256.0.0.1:1",  // digits and dots are an IPv4 address and must be one
        "socket://10.0.0:1",
        "socket://-door:1",
        "socket://door_7:1",
        "socket://door..site:1",
        "socket://d\xC3\xBCr:1",  // non-ASCII
    };
    for (const char* url : bad) EXPECT_FALSE(IsNetworkPortUrl(url)) << url;
}

TEST(NetworkPorts, ParserTakesGoodLinesAndSkipsEachKindOfBadLineWithItsNumber) {
    const std::string text =
        "\xEF\xBB\xBF# doors of the east wing\r\n"        // 1: a comment after a byte order mark
        "Door 1 = rfc2217://10.0.0.5:4001\r\n"            // 2
        "\r\n"                                            // 3: blank
        "   # indented comment\n"                         // 4
        "\tDoor (east) 2\t=  socket://[fe80::1]:4002 \n"  // 5: parentheses, blanks around
        "T\xC3\xBCr S\xC3\xBC"
        "d = socket://door-s.example:23\n"       // 6: non-ASCII name
        "Door 3 socket://10.0.0.5:4003\n"        // 7: no "="
        " = socket://10.0.0.5:4004\n"            // 8: empty name
        "Door 4 = tcp://10.0.0.5:4004\n"         // 9: not a network port URL
        "Door 1 = socket://10.0.0.5:4005\n"      // 10: the name again
        "Door 5 = RFC2217://10.0.0.5:4001\n"     // 11: line 2's URL, scheme in upper case
        "Door 6 = socket://DOOR-S.example:23\n"  // 12: the URL again, host in other case
        "Door=7 = socket://10.0.0.5:4007";       // 13: name up to the first "=", no EOL

    const NetworkPortList list = ParseNetworkPorts(text);

    ASSERT_EQ(list.ports.size(), 3u);
    EXPECT_EQ(list.ports[0].name, "Door 1");
    EXPECT_EQ(list.ports[0].url, "rfc2217://10.0.0.5:4001");
    EXPECT_EQ(list.ports[1].name, "Door (east) 2");
    EXPECT_EQ(list.ports[1].url, "socket://[fe80::1]:4002");
    EXPECT_EQ(list.ports[2].name,
              "T\xC3\xBCr S\xC3\xBC"
              "d");

    struct Skip {
        std::size_t line;
        const char* reasonPart;
    };
    const Skip expected[] = {
        {7, "no \"=\""},
        {8, "name before \"=\" is empty"},
        {9, "\"tcp://10.0.0.5:4004\" is not a network port"},
        {10, "name \"Door 1\" is already given on line 2"},
        {11, "URL RFC2217://10.0.0.5:4001 is already given on line 2"},
        {12, "already given on line 6"},
        {13, "\"7 = socket://10.0.0.5:4007\" is not a network port"},
    };
    ASSERT_EQ(list.skipped.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(list.skipped[i].line, expected[i].line);
        EXPECT_NE(list.skipped[i].reason.find(expected[i].reasonPart), std::string::npos)
            << list.skipped[i].reason;
    }
}

TEST(NetworkPorts, EntryTextCarriesTheUrlAndNoPortNumber) {
    struct Case {
        const wchar_t* text;
        const char* url;  // nullptr: no network port's text
        std::uint32_t number;
    };
    const Case cases[] = {
        {L"Door 3 (east) (socket://10.0.0.5:4001)", "socket://10.0.0.5:4001", kNoPortNumber},
        {L"USB Serial Port 7 (rfc2217://[::1]:4001)", "rfc2217://[::1]:4001", kNoPortNumber},
        {L"rfc2217://host:4001", "rfc2217://host:4001", kNoPortNumber},
        {L"USB Serial Port (COM3)", nullptr, 3},
        {L"Door 9 (socket://host:0)", nullptr, 9},  // no URL: read as before
        {L"Door (socket://h\u00FCst:1)", nullptr, 1},
        {L"(socket://host:1)", nullptr, 1},  // no " (" before the URL
    };
    for (const Case& c : cases) {
        const std::optional<std::string> url = NetworkUrlOfPortText(c.text);
        EXPECT_EQ(url.value_or("none"), c.url ? c.url : "none") << EncodeUtf8(c.text);
        EXPECT_EQ(PortNumberFromText(c.text), c.number);
    }
    const NetworkPort port{
        "T\xC3\xBCr (S\xC3\xBC"
        "d)",
        "socket://[fe80::1]:4002"};
    EXPECT_EQ(NetworkPortText(port), L"T\u00FCr (S\u00FCd) (socket://[fe80::1]:4002)");
    EXPECT_EQ(NetworkUrlOfPortText(NetworkPortText(port)), port.url);
}

TEST(NetworkPorts, FileIsListedAfterTheLocalPortsAndItsBadLinesAreTraced) {
    TempFolder folder;
    const std::string file = folder.Path("network-ports");
    testing::WriteFileBytes(file,
                            "Door 2 = socket://10.0.0.5:4002\n"
                            "Door 3 = ftp://x:1\n"
                            "Door 1 = rfc2217://10.0.0.5:4001\n");
    PortSources sources;
    sources.sysfsRoot = folder.Path("no-sysfs");  // no local port on Linux
    sources.aliasFolder = folder.Path("no-aliases");
    sources.networkPortsFile = file;

    testing::TraceCapture trace;
    const std::vector<PortEntry> entries = EnumeratePorts(sources);
    std::vector<PortEntry> network;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(network),
                 [](const PortEntry& entry) { return entry.network; });
    ASSERT_EQ(network.size(), 2u);
    ASSERT_TRUE(std::equal(network.begin(), network.end(), entries.end() - 2,
                           [](const PortEntry& a, const PortEntry& b) { return a.text == b.text; }))
        << "network ports come last";
    EXPECT_EQ(network[0].text, L"Door 2 (socket://10.0.0.5:4002)");
    EXPECT_EQ(network[0].devicePath, "socket://10.0.0.5:4002");
    EXPECT_EQ(network[0].number, kNoPortNumber);
    EXPECT_EQ(network[1].text, L"Door 1 (rfc2217://10.0.0.5:4001)");

    const std::vector<std::wstring> lines = trace.Messages();
    const auto skipped = std::find_if(lines.begin(), lines.end(), [](const std::wstring& line) {
        return line.find(L"line 2 skipped") != std::wstring::npos;
    });
    ASSERT_NE(skipped, lines.end());
    EXPECT_NE(skipped->find(L"ftp://x:1"), std::wstring::npos);

    // Sorted for the command line: local ports by text, then the network ports in file order.
    network.insert(network.begin() + 1, PortEntry{L"USB Serial Port (COM9)", 9, "/dev/x", false});
    network.push_back(PortEntry{L"Communications Port (COM1)", 1, "/dev/y", false});
    SortPortEntries(network);
    std::vector<std::wstring> order;
    for (const PortEntry& entry : network) order.push_back(entry.text);
    EXPECT_EQ(order, (std::vector<std::wstring>{
                         L"Communications Port (COM1)", L"USB Serial Port (COM9)",
                         L"Door 2 (socket://10.0.0.5:4002)", L"Door 1 (rfc2217://10.0.0.5:4001)"}));
}

TEST(NetworkPorts, MissingFileListsNothing) {
    TempFolder folder;
    const NetworkPortList list = ReadNetworkPorts(folder.Path("network-ports"));
    EXPECT_TRUE(list.ports.empty());
    EXPECT_TRUE(list.skipped.empty());
}

}  // namespace
}  // namespace orvane
