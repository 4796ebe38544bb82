#pragma once
// Why a network serial port would not open, in the user's words. The codes share the field of the
// system's errors (SerialPort's `lastError`): they lie above every errno and, with bit 29 set, in
// the range Windows leaves to applications' own codes. A failure that has no code of its own here
// (a reset, too many open files) keeps the system's error.

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/network_address.h"

namespace orvane::network_failure {

inline constexpr std::uint32_t kBase = 0x20000000;

enum : std::uint32_t {
    kNameNotFound = kBase + 1,        // the host name has no address
    kNoAnswer,                        // nothing answered the connection within the time-out
    kRefused,                         // nothing listens on that port (or a firewall refused it)
    kUnreachable,                     // no route to the host or its network
    kInUse,                           // the server refused us: another client holds its port
    kClosedAtOpen,                    // the server closed the connection while it was being opened
    kInterrupted,                     // Ctrl-C (or another interrupt) ended the open
    kSettingRefused = kBase + 0x100,  // + the setting's index in kComPortSettings
    kSettingNotConfirmed = kBase + 0x200,  // + the setting's index in kComPortSettings
};

/// What the open of an RFC 2217 port asks of the server, in order, as the explanations name it.
struct ComPortSetting {
    std::uint8_t command;   // the RFC 2217 client command (0: a Telnet option, not a command)
    std::uint8_t option;    // for a Telnet option: its number
    std::string_view name;  // for the user
    std::uint8_t value[4];  // the command's value (big-endian for the baud rate)
    std::uint8_t valueLength;
};
inline constexpr ComPortSetting kComPortSettings[] = {
    {0, 44, "the COM-PORT option (RFC 2217)", {}, 0},
    {0, 0, "binary transmission (Telnet BINARY)", {}, 0},
    {1, 0, "the baud rate (SET-BAUDRATE 115200)", {0x00, 0x01, 0xC2, 0x00}, 4},
    {2, 0, "the data size (SET-DATASIZE 8)", {8}, 1},
    {3, 0, "the parity (SET-PARITY NONE)", {1}, 1},
    {4, 0, "the stop bits (SET-STOPSIZE 1)", {1}, 1},
    {5, 0, "no flow control (SET-CONTROL)", {1}, 1},
    {12, 0, "purging the server's buffers (PURGE-DATA)", {3}, 1},
};
inline constexpr std::uint32_t kComPortSettingCount =
    sizeof kComPortSettings / sizeof kComPortSettings[0];

/// Whether `error` is one of the codes above.
bool IsNetworkFailure(std::uint32_t error);

/// Plain-text lines (separated by "\n") explaining `error` for the port `address`: what happened
/// and what to check. `systemText` is the system's text for an error without a code of its own.
/// Empty for 0.
std::wstring ExplainNetworkFailure(std::uint32_t error, const NetworkAddress& address,
                                   const std::wstring& systemText);

}  // namespace orvane::network_failure
