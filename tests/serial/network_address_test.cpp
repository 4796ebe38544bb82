// The network port names: which texts are rfc2217:// or socket:// ports, and which port texts
// (a URL, "Name (URL)") open a network line instead of a numbered port.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "serial/network_address.h"

namespace orvane {
namespace {

struct Accepted {
    const char* text;
    NetworkProtocol protocol;
    const char* host;
    std::uint16_t port;
};

TEST(NetworkAddress, TheTwoFormsWithEveryKindOfHost) {
    const Accepted cases[] = {
        {"rfc2217://127.0.0.1:4001", NetworkProtocol::Rfc2217, "127.0.0.1", 4001},
        {"socket://door-1.site.example:1", NetworkProtocol::Raw, "door-1.site.example", 1},
        {"RFC2217://reader7:65535", NetworkProtocol::Rfc2217, "reader7", 65535},
        {"socket://[::1]:4001", NetworkProtocol::Raw, "::1", 4001},
        {"rfc2217://[fe80::a:b:c:d]:23", NetworkProtocol::Rfc2217, "fe80::a:b:c:d", 23},
        {"socket://[::ffff:192.168.1.2]:7000", NetworkProtocol::Raw, "::ffff:192.168.1.2", 7000},
        {"socket://[1:2:3:4:5:6:7:8]:9", NetworkProtocol::Raw, "1:2:3:4:5:6:7:8", 9},
        {"socket://host.:4001", NetworkProtocol::Raw, "host.", 4001},
    };
    for (const Accepted& expected : cases) {
        SCOPED_TRACE(expected.text);
        const std::optional<NetworkAddress> address = ParseNetworkAddress(expected.text);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->protocol, expected.protocol);
        EXPECT_EQ(address->host, expected.host);
        EXPECT_EQ(address->port, expected.port);
        EXPECT_TRUE(HasUrlScheme(expected.text));
    }
    EXPECT_EQ(ParseNetworkAddress("RFC2217://reader7:4001")->url, "rfc2217://reader7:4001");
}

TEST(NetworkAddress, MalformedNamesAreRefusedButStillLookLikeUrls) {
    const char* refused[] = {
        "telnet://host:23",                  // another scheme
        "rfc2217://host",                    // no port
        "rfc2217://host:",                   // empty port
        "rfc2217://host:0",                  // port 0
        "rfc2217://host:65536",              // too large
        "rfc2217://host:+80",                // sign
        "rfc2217://host:80/path",            // a path
        "rfc2217://user@host:80",            // a user
        "rfc2217://:80",                     // no host
        "rfc2217://-host:80",                // a label that starts with a hyphen
        "rfc2217://ho st:80",                // a space
        "rfc2217://a..b:80",                 // an empty label
        "rfc2217://256.1.1.1:80",            // numbers that are no IPv4 address
        "rfc2217://1.2.3:80",                //
        "rfc2217://::1:80",                  // IPv6 without brackets
        "rfc2217://[::1:80",                 // no closing bracket
        "rfc2217://[::1]80",                 // no colon after it
        "rfc2217://[1::2::3]:80",            // two gaps
        "rfc2217://[12345::]:80",            // a group too long
        "rfc2217://[1:2:3:4:5:6:7:8:9]:80",  // nine groups
        "rfc2217://[host]:80",               // a name in brackets
        " rfc2217://host:80",                // a leading space is no scheme
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseNetworkAddress(text).has_value());
    }
    EXPECT_TRUE(HasUrlScheme("telnet://host:23"));
    EXPECT_TRUE(HasUrlScheme("rfc2217://host"));
    EXPECT_FALSE(HasUrlScheme(" rfc2217://host:80"));
    EXPECT_FALSE(HasUrlScheme("/dev/ttyUSB0"));
    EXPECT_FALSE(HasUrlScheme("COM7"));
    EXPECT_FALSE(HasUrlScheme("USB Serial Port (COM7)"));
    EXPECT_FALSE(HasUrlScheme("://host:80"));
}

TEST(NetworkAddress, PortTextNamesANetworkPortOnlyThroughAWellFormedUrl) {
    struct Case {
        const wchar_t* text;
        const char* url;  // nullptr: a local port
    };
    const Case cases[] = {
        {L"rfc2217://10.0.0.5:4001", "rfc2217://10.0.0.5:4001"},
        {L"Door 1 (rfc2217://10.0.0.5:4001)", "rfc2217://10.0.0.5:4001"},
        {L"T\u00fcr 3 (socket://[::1]:7000)", "socket://[::1]:7000"},
        {L"Hall (east) (socket://gate:7000)", "socket://gate:7000"},
        {L"USB Serial Port (COM7)", nullptr},
        {L"Door 1 (rfc2217://10.0.0.5:4001) ", nullptr},  // nothing may follow the URL
        {L"Door 1 (rfc2217://10.0.0.5)", nullptr},
        {L"Door (r\u00e9c://x:1)", nullptr},
        {L"", nullptr},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(expected.text)));
        const std::optional<NetworkAddress> address = NetworkAddressInPortText(expected.text);
        if (expected.url == nullptr) {
            EXPECT_FALSE(address.has_value());
        } else {
            ASSERT_TRUE(address.has_value());
            EXPECT_EQ(address->url, expected.url);
        }
    }
}

}  // namespace
}  // namespace orvane
