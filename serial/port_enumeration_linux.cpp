#include "serial/port_enumeration.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/string.h"
#include "serial/network_ports.h"
#include "serial/port_aliases.h"
#include "serial/serial_port.h"
#include "serial/sysfs_ports.h"

namespace orvane {
namespace {

// The entry text of a kernel device, by the start of its kernel name; the last row catches all.
struct KernelNaming {
    const char* prefix;
    const wchar_t* text;
};
constexpr KernelNaming kKernelNamings[] = {
    {"ttyUSB", L"USB Serial Port"},
    {"ttyACM", L"USB Serial Device"},
    {"", L"Communications Port"},
};

// On-board UARTs ttyS0, ttyS1, ... keep COM1, COM2, ...; every other device takes the lowest
// free number from here up.
constexpr const char* kOnBoardPrefix = "ttyS";
constexpr std::uint32_t kFirstAssignedNumber = 3;

const wchar_t* KernelText(const std::string& name) {
    for (const KernelNaming& naming : kKernelNamings) {
        if (name.rfind(naming.prefix, 0) == 0) {
            return naming.text;
        }
    }
    return kKernelNamings[std::size(kKernelNamings) - 1].text;
}

std::optional<std::uint32_t> OnBoardNumber(const std::string& name) {
    const std::string digits =
        name.substr(std::min(name.size(), std::string(kOnBoardPrefix).size()));
    if (name.rfind(kOnBoardPrefix, 0) != 0 || digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(digits)) + 1;
}

// The numbers this process gave to places, per sysfs root (tests use trees of their own). A
// place keeps its number for the life of the process, present or not.
class PlaceNumbers {
public:
    std::uint32_t NumberFor(const std::string& sysfsRoot, const std::string& place,
                            const std::set<std::uint32_t>& reserved) {
        std::lock_guard<std::mutex> guard(lock);
        std::map<std::string, std::uint32_t>& numbers = byRoot[sysfsRoot];
        if (const auto known = numbers.find(place); known != numbers.end()) {
            return known->second;
        }
        std::set<std::uint32_t> taken = reserved;
        for (const auto& [knownPlace, number] : numbers) {
            taken.insert(number);
        }
        std::uint32_t number = kFirstAssignedNumber;
        while (taken.count(number) != 0) {
            ++number;
        }
        numbers.emplace(place, number);
        return number;
    }

private:
    std::mutex lock;
    std::map<std::string, std::map<std::string, std::uint32_t>> byRoot;
};

PlaceNumbers& Numbers() {
    static PlaceNumbers numbers;
    return numbers;
}

struct Port {
    PortEntry entry;
    bool alias;
};

std::vector<Port> AliasPorts(const PortSources& sources) {
    const std::string folder =
        sources.aliasFolder.empty() ? DefaultAliasFolder() : sources.aliasFolder;
    std::vector<Port> ports;
    for (const PortAlias& alias : ReadPortAliases(folder)) {
        std::wstring text = DecodeUtf8(alias.name);
        const std::uint32_t number = PortNumberFromText(text);
        ports.push_back({{std::move(text), number, alias.target, false}, true});
    }
    return ports;
}

// Kernel devices numbered by the rule above. New places met together are numbered in the order
// of their places, so the same devices found at start get the same numbers every time.
std::vector<Port> KernelPorts(const PortSources& sources,
                              const std::set<std::uint32_t>& aliasNumbers) {
    std::vector<KernelPort> found = ReadKernelPorts(sources.sysfsRoot);
    std::sort(found.begin(), found.end(),
              [](const KernelPort& a, const KernelPort& b) { return a.place < b.place; });
    std::set<std::uint32_t> reserved = aliasNumbers;
    for (const KernelPort& port : found) {
        if (const auto number = OnBoardNumber(port.name)) {
            reserved.insert(*number);
        }
    }
    std::vector<Port> ports;
    for (const KernelPort& port : found) {
        const std::optional<std::uint32_t> onBoard = OnBoardNumber(port.name);
        const std::uint32_t number =
            onBoard ? *onBoard : Numbers().NumberFor(sources.sysfsRoot, port.place, reserved);
        // An alias with the same number owns it: the device is reached through the alias.
        if (aliasNumbers.count(number) != 0) {
            continue;
        }
        std::wstring text = FormatWide(L"%s (COM%u)", KernelText(port.name), number);
        ports.push_back(
            {{std::move(text), number, sources.devRoot + "/" + port.name, false}, false});
    }
    return ports;
}

std::vector<Port> AllPorts(const PortSources& sources) {
    std::vector<Port> ports = AliasPorts(sources);
    std::set<std::uint32_t> aliasNumbers;
    for (const Port& port : ports) {
        aliasNumbers.insert(port.entry.number);
    }
    std::vector<Port> kernel = KernelPorts(sources, aliasNumbers);
    std::move(kernel.begin(), kernel.end(), std::back_inserter(ports));
    return ports;
}

bool IsAbsolute(const char* folder) { return folder != nullptr && folder[0] == '/'; }

// HOME, else the password entry's home; only an absolute folder counts. Empty without one.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

// $XDG_DATA_HOME/orvane-setup, or ~/.local/share/orvane-setup; empty without an absolute one.
std::string ProgramDataFolder() {
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(dataHome)) {
        return std::string(dataHome) + "/orvane-setup";
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share/orvane-setup";
}

}  // namespace

std::string DefaultAliasFolder() {
    const std::string folder = ProgramDataFolder();
    if (folder.empty()) {
        // A shared folder such as /tmp would let any local user plant an alias.
        Trace(true,
              L"No port aliases: neither XDG_DATA_HOME nor HOME is an absolute folder and the "
              L"user has no home in the password database.");
        return {};
    }
    return folder + "/ports";
}

std::string DefaultNetworkPortsFile() {
    const std::string folder = ProgramDataFolder();
    if (folder.empty()) {
        Trace(true,
              L"No network ports: neither XDG_DATA_HOME nor HOME is an absolute folder and the "
              L"user has no home in the password database.");
        return {};
    }
    return folder + "/network-ports";
}

PortSources MachinePortSources() {
    PortSources sources;
    const char* root = std::getenv("ORVANE_DEVICE_ROOT");
    if (root != nullptr && root[0] == '/') {
        sources.sysfsRoot = std::string(root) + "/sys";
        sources.devRoot = std::string(root) + "/dev";
        sources.udevDataFolder = std::string(root) + "/run/udev/data";
    }
    return sources;
}

std::vector<PortEntry> EnumeratePorts(const PortSources& sources) {
    std::vector<PortEntry> entries;
    for (Port& port : AllPorts(sources)) {
        entries.push_back(std::move(port.entry));
    }
    std::vector<PortEntry> network = NetworkPortEntries(sources.networkPortsFile);
    std::move(network.begin(), network.end(), std::back_inserter(entries));
    return entries;
}

std::optional<std::string> DeviceForPortNumber(std::uint32_t number, const PortSources& sources) {
    std::vector<Port> ports = AllPorts(sources);
    std::stable_sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
        return a.alias != b.alias ? a.alias : PortTextLess(a.entry.text, b.entry.text);
    });
    for (const Port& port : ports) {
        if (port.entry.number == number) {
            return port.entry.devicePath;
        }
    }
    return std::nullopt;
}

}  // namespace orvane
