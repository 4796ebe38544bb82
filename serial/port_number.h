#pragma once
// The port number an entry text stands for. Both dialogs, the command line and SerialPort::Open
// read it through this one rule.

#include <cstdint>
#include <string>

namespace orvane {

/// The number of no port: a network port's entry has it.
inline constexpr std::uint32_t kNoPortNumber = 0xFFFFFFFF;

/// The number of a trailing "(COMn)" ("USB-SERIAL CH340 (COM5)" is 5; "COM" in any case, spaces
/// after the parenthesis allowed); without one the first run of decimal digits ("COM12" is 12);
/// 1 when the text has no digit. A number too long for 32 bits, and the text of a network port
/// (a URL, or "Name (URL)" as NetworkAddressInPortText reads it), give kNoPortNumber.
std::uint32_t PortNumberFromText(const std::wstring& portName);

/// Whether `path` names a COM port device on Windows: "COMn" or "\\.\COMn" ("COM" in any case,
/// n decimal digits, nothing after them). Only such a path is ever opened there: any other (a
/// file, "\\.\C:\windows\win.ini", another device) is refused before it is opened.
bool IsComDevicePath(const std::string& path);

}  // namespace orvane
