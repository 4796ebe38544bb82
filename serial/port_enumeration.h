#pragma once
// The list of serial ports. On Linux (port_enumeration_linux.cpp): kernel devices with hardware
// behind them, read from sysfs, plus the port aliases (symbolic links in the alias folder). On
// Windows (port_enumeration_win32.cpp): the present COM ports of the device database, by their
// friendly names, and the COM ports the system lists in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM
// but not there, as "COMn"; of PortSources only the network ports file applies there. Each local
// entry's text carries its port number (PortNumberFromText), which SerialPort::Open resolves back
// to the device. On both, the network ports of the network ports file follow the local ones
// (serial/network_ports.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct PortEntry {
    std::wstring text;       // "USB Serial Port (COM3)", an alias's file name, or "Name (URL)"
    std::uint32_t number;    // PortNumberFromText(text): kNoPortNumber for a network port
    std::string devicePath;  // the node opened for it now (/dev/ttyUSB0), or a network port's URL
    bool network = false;    // a network port of the network ports file
};

/// Where the list is read from. Tests point these at fixture trees.
struct PortSources {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    std::string aliasFolder;  // empty: DefaultAliasFolder()
    // Where udev keeps one entry per device it has finished with (c<major>:<minor>).
    std::string udevDataFolder = "/run/udev/data";
    std::string networkPortsFile{};  // empty: DefaultNetworkPortsFile()
};

/// The machine's sources: /sys, /dev and /run/udev/data. A test hook: when the environment
/// variable ORVANE_DEVICE_ROOT holds an absolute path, <it>/sys, <it>/dev and <it>/run/udev/data
/// instead, so that the programs a test starts never see, or write to, a device of the machine.
/// It can only narrow what is listed to nodes under a folder the user chose, each of which the
/// user could name as a path anyway. Windows has none of these trees and ignores it.
PortSources MachinePortSources();

/// $XDG_DATA_HOME/orvane-setup/ports, or ~/.local/share/orvane-setup/ports (HOME, else the
/// password entry's home). Only absolute folders count; without one the result is empty (traced):
/// there are no aliases then, never a folder that other users can write to.
std::string DefaultAliasFolder();

/// Where the network ports are named: orvane-setup/network-ports in the user's data folder. On
/// Linux the folder the aliases' folder is in ($XDG_DATA_HOME, or ~/.local/share; empty, traced,
/// without an absolute one); on Windows %LOCALAPPDATA% (when absolute, else the system's local
/// application data folder; empty without one).
std::string DefaultNetworkPortsFile();

/// Every present port: the local ones in no particular order, then the network ports in the
/// file's order. Never throws; an unreadable source adds nothing.
std::vector<PortEntry> EnumeratePorts(const PortSources& sources = MachinePortSources());

/// The prefix of a Windows device path ("\\.\COM7").
inline constexpr std::string_view kWindowsDevicePrefix = "\\\\.\\";

/// "\\.\COMn", the path Windows opens COM port `number` by (without the prefix, "COM10" and up
/// would be file names).
std::string ComDevicePath(std::uint64_t number);

/// The order a sorted Windows combo box keeps: case-insensitive, character by character, not
/// locale-aware ("(COM10)" before "(COM3)").
bool PortTextLess(const std::wstring& a, const std::wstring& b);
/// The entries sorted with PortTextLess, the network ports after the local ones in their order.
void SortPortEntries(std::vector<PortEntry>& entries);

/// The device node that owns `number` now, if any (an alias wins over a kernel device).
std::optional<std::string> DeviceForPortNumber(std::uint32_t number,
                                               const PortSources& sources = MachinePortSources());

}  // namespace orvane
