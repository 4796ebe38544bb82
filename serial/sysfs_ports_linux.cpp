/*
 * Lists the kernel's hardware-backed ttys by walking class/tty under a canonical sysfs root.
 * Entries without a device link, or with UART type 0, are skipped. Each device link is resolved to
 * a path below the root and turned into a USB place that stays the same when the device is
 * replugged. The place falls back to the kernel name when the path holds no USB interface, and usb
 * records which case applied. Filesystem errors never throw here: they drop an entry, fall back to
 * the name, or end the list.
 */
#include "serial/sysfs_ports.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A USB interface directory: bus-port[.port...]:configuration.interface, as in "1-2.1:1.0".
bool IsUsbInterface(const std::string& component) {
    // "1-2.1:1.0" matches; "usb1" and "1-2.1" do not, since the configuration.interface part is
    // required.
    static const std::regex pattern(R"(\d+-\d+(\.\d+)*:\d+\.\d+)");
    return std::regex_match(component, pattern);
}

// A file that cannot be opened gives an empty string.
std::string ReadFirstLine(const fs::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

// A serial-core port says which UART it drives; 0 is "unknown": a slot with nothing behind it.
bool HasUart(const fs::path& ttyFolder) {
    std::error_code error;
    const fs::path type = ttyFolder / "type";
    // A tty without a type file is not a serial-core port and counts as hardware; an error from
    // exists is treated the same way.
    if (!fs::exists(type, error)) {
        return true;
    }
    const std::string value = ReadFirstLine(type);
    // An unreadable or empty type counts as no UART, so the entry is dropped.
    return !value.empty() && value != "0";
}

// The device path below the root, "/devices/...".
std::string ResolvedBelow(const fs::path& root, const fs::path& link) {
    std::error_code error;
    // Following the link with canonical means a dangling link gives an empty path.
    const fs::path resolved = fs::canonical(link, error);
    if (error) {
        return {};
    }
    const std::string full = resolved.string();
    const std::string prefix = root.string();
    // Both sides are canonical, so root "/sys" and target "/sys/devices/pci0000:00/..." give
    // "/devices/pci0000:00/..."; a target outside the root gives an empty path.
    if (full.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return full.substr(prefix.size());
}

}  // namespace

std::string UsbPlace(const std::string& devicePath, const std::string& portIndex) {
    const fs::path path(devicePath);
    fs::path upToInterface;
    fs::path built;
    bool belowInterface = false;
    // Keeps the deepest USB interface; belowInterface ends true only when some component follows
    // that last interface, as ttyUSB0 does.
    for (const fs::path& component : path) {
        built /= component;
        if (IsUsbInterface(component.string())) {
            upToInterface = built;
            belowInterface = false;
        } else if (!upToInterface.empty()) {
            belowInterface = true;
        }
    }
    if (upToInterface.empty()) {
        return {};
    }
    std::string place = upToInterface.string();
    if (belowInterface) {
        // A missing or unreadable port_number counts as index 0, so ".../1-2.1:1.0/ttyUSB0"
        // becomes ".../1-2.1:1.0#0".
        place += "#" + (portIndex.empty() ? std::string("0") : portIndex);
    }
    return place;
}

std::vector<KernelPort> ReadKernelPorts(const std::string& sysfsRoot) {
    std::vector<KernelPort> ports;
    std::error_code error;
    // The root is made canonical so that the prefix test in ResolvedBelow compares resolved paths.
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error) {
        return ports;
    }
    // An iteration error ends the walk but keeps the entries already collected.
    for (fs::directory_iterator it(root / "class" / "tty", error), end; !error && it != end;
         it.increment(error)) {
        const fs::path folder = it->path();
        const fs::path deviceLink = folder / "device";
        std::error_code linkError;
        if (!fs::exists(deviceLink, linkError) || !HasUart(folder)) {
            continue;
        }
        const std::string devicePath = ResolvedBelow(root, deviceLink);
        const std::string name = folder.filename().string();
        const std::string place = UsbPlace(
            devicePath, ReadFirstLine(fs::path(root.string() + devicePath) / "port_number"));
        // usb is true exactly when a USB place was found.
        ports.push_back({name, place.empty() ? name : place, !place.empty()});
    }
    return ports;
}

}  // namespace orvane
