#pragma once
// Which device a port name leads to, so that one device reached by several names (an alias and
// its node, two aliases; on Windows `7`, `COM7` and `\\.\COM7`) is set up once.

#include <string>

namespace orvane::cli {

/// Equal for two device paths that lead to the same device. Linux: the number of the character
/// device the path leads to after following links, else its canonical path, else the path as
/// given. Windows: "COMn" for a COM port (with or without \\.\, any case, leading zeros dropped),
/// else the path without \\.\ in capitals.
std::string DeviceIdentity(const std::string& devicePath);

}  // namespace orvane::cli
