#pragma once
// Which port a command opens: `--port` as an entry text that `ports` shows, a port number or a
// device path; without it the first entry that contains "USB Serial Port", as the dialog chooses
// at start.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_enumeration.h"
#include "serial/serial_port.h"
#include "serial/synchronous_port.h"

namespace orvane::cli {

struct PortTarget {
    bool byDevice = false;   // open the node itself (OpenDevice)
    std::wstring entryText;  // otherwise the entry, opened through its number (Open)
    std::string devicePath;  // the node behind it as listed (for messages)
    std::string display;     // how messages name it, already safe for a terminal
};

/// Every present port in the order the dialog's list keeps them.
std::vector<PortEntry> ListPorts();

/// The listing `ports` prints: one line per entry, the entry text, a tab, the device node; both
/// escaped for a terminal.
std::string PortListText(const std::vector<PortEntry>& entries);

/// Resolves `given` (nothing: the start-up choice) against `entries`. A network port's URL
/// (ParseNetworkAddress) is opened as such, with the URL as the entry text; a text with a URL
/// scheme that is no network port is refused (the command line refuses it earlier, as a usage
/// error). A device path
/// (IsDevicePath) is opened itself; digits, or "COM" (any case) and digits, are a port number; any
/// other text must equal an entry's text (exactly, or else ignoring case as the dialog's list
/// compares). A port number that no entry has is opened as UnlistedPortDevice says. False, with
/// `error` saying what is missing and listing the ports, when nothing fits.
bool ChoosePort(const std::optional<std::string>& given, const std::vector<PortEntry>& entries,
                PortTarget& target, std::string& error);

/// The platform's rules (port_choice_linux.cpp, port_choice_win32.cpp):
/// Whether `given` names a device itself: a text that starts with '/'; on Windows also one that
/// starts with \\.\ (kWindowsDevicePrefix).
bool IsDevicePath(const std::string& given);
/// The device behind port `number` when no entry has it: none on Linux (only a listed device owns
/// a number); on Windows ComDevicePath(number), as Windows names COM ports itself (a port of a
/// driver that the device database files elsewhere).
std::optional<std::string> UnlistedPortDevice(std::uint64_t number);

/// Opens the target; a network port within `connectTimeLimit`. False, with `error` explaining the
/// failure so that a user can act on it.
bool OpenPort(SynchronousPort& port, const PortTarget& target, std::string& error,
              std::chrono::milliseconds connectTimeLimit = SerialPort::kDefaultConnectTimeLimit);

}  // namespace orvane::cli
