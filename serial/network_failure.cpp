/*
 * Turns a code from a failed network open into user text: a first line with the port's URL and
 * what happened, and usually a second line saying what to check. A fixed table covers the single
 * codes. The two setting ranges name the RFC 2217 setting by its index in kComPortSettings. Any
 * other nonzero code falls back to the system's text given by the caller. IsNetworkFailure tells a
 * caller whether a code belongs to this scheme at all.
 */
#include "serial/network_failure.h"

#include <algorithm>
#include <iterator>

#include "foundation/code_pages.h"

namespace orvane::network_failure {
namespace {

// One table row: a code with its two sentences; `what` follows the URL and a colon, and `check`
// becomes the second line, or is left out when empty.
struct Explanation {
    std::uint32_t error;
    const char* what;  // after "URL: "
    const char* check;
};
// Searched in order by ExplainNetworkFailure; the two setting ranges are not listed because their
// text is built from the setting's name.
constexpr Explanation kExplanations[] = {
    {kNameNotFound, "the host name was not found.",
     "Check the name in the port (spelling, the site's DNS), or give the server's IP address."},
    {kNoAnswer, "no answer from the server within the time-out.",
     "Check that the server is on and on this network, its address, and that no firewall drops "
     "the connection; a longer --timeout gives a slow network more time."},
    {kRefused, "the server refused the connection (nothing listens on that port).",
     "Check the port number and that the serial server's service runs and is set up for it."},
    {kUnreachable, "the server's network cannot be reached from here.",
     "Check the address and this computer's network connection."},
    {kInUse, "the server says its serial port is in use by another client.",
     "Close the other program (or session) that uses this reader, then try again."},
    {kClosedAtOpen, "the server closed the connection while it was being opened.",
     "Check the server's configuration for this port (and whether it allows this client)."},
    {kInterrupted, "interrupted.", ""},
};

// Builds "URL: what" and adds a newline and `check` only when `check` is nonempty, so kInterrupted
// yields a single line.
std::wstring Lines(const NetworkAddress& address, const std::string& what,
                   const std::string& check) {
    std::wstring text = DecodeUtf8(address.url) + L": " + DecodeUtf8(what);
    if (!check.empty()) {
        text += L"\n" + DecodeUtf8(check);
    }
    return text;
}

// Shared by both setting ranges: a refused or unconfirmed setting points at a server not speaking
// RFC 2217 on that port.
constexpr const char* kSettingAdvice =
    "The server must speak RFC 2217 (Telnet with the COM-PORT option) on this port: check "
    "that it is set up for RFC 2217 (ser2net: telnet(rfc2217)); for a raw TCP port use "
    "socket:// instead.";

}  // namespace

bool IsNetworkFailure(std::uint32_t error) {
    // With the eight entries of kComPortSettings, this accepts codes from kBase + 1 up to kBase +
    // 0x207.
    return error > kBase && error < kSettingNotConfirmed + kComPortSettingCount;
}

std::wstring ExplainNetworkFailure(std::uint32_t error, const NetworkAddress& address,
                                   const std::wstring& systemText) {
    // 0 means no failure, so there is no text at all.
    if (error == 0) {
        return {};
    }
    const auto* found =
        std::find_if(std::begin(kExplanations), std::end(kExplanations),
                     [error](const Explanation& entry) { return entry.error == error; });
    if (found != std::end(kExplanations)) {
        return Lines(address, found->what, found->check);
    }
    // Example: kSettingRefused + 2 gives index 2, the baud rate entry, and the text "the server
    // refused the baud rate (SET-BAUDRATE 115200)."
    if (error >= kSettingRefused && error < kSettingRefused + kComPortSettingCount) {
        const std::string name(kComPortSettings[error - kSettingRefused].name);
        return Lines(address, "the server refused " + name + ".", kSettingAdvice);
    }
    if (error >= kSettingNotConfirmed && error < kSettingNotConfirmed + kComPortSettingCount) {
        const std::string name(kComPortSettings[error - kSettingNotConfirmed].name);
        return Lines(address, "the server did not confirm " + name + " within the time-out.",
                     kSettingAdvice);
    }
    // Any code without its own text keeps the caller's systemText after "cannot connect".
    return DecodeUtf8(address.url) + L": cannot connect: " + systemText +
           L"\nCheck the server's address and this computer's network connection.";
}

}  // namespace orvane::network_failure
