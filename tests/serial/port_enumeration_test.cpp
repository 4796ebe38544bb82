// The port list from sysfs trees made in temporary folders, and from port aliases.

#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/code_pages.h"
#include "serial/port_aliases.h"
#include "serial/port_enumeration.h"
#include "serial/port_number.h"
#include "serial/unique_fd.h"
#include "serial_test_helpers.h"
#include "support/pseudo_terminal.h"
#include "support/reader_sim_process.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::PseudoTerminalPair;
using testing::ScopedDataHome;

// A sysfs tree as the kernel lays it out: /class/tty/<name> leads to the tty's folder below its
// device, whose `device` link leads back up to the device.
class SysfsTree {
public:
    // mkdtemp creates a uniquely named folder from the pattern; its result becomes the tree's
    // root.
    SysfsTree() {
        char pattern[] = "/tmp/orvane-sysfs-XXXXXX";
        root = ::mkdtemp(pattern);
        // class/tty exists from the start, so a tree with no ttys added is still a readable, empty
        // class folder.
        fs::create_directories(root / "class" / "tty");
    }
    // remove_all deletes the tree with its symlinks, without following them out of the tree.
    ~SysfsTree() { fs::remove_all(root); }

    // For device "devices/pnp0/00:05" and name ttyS0, the tty folder is
    // <root>/devices/pnp0/00:05/tty/ttyS0. Its `device` link "../.." leads back to
    // <root>/devices/pnp0/00:05, and class/tty/ttyS0 links to the tty folder through "../..",
    // which resolves to the root.
    void AddTty(const std::string& name, const std::string& device,
                std::optional<std::string> type = std::nullopt,
                std::optional<std::string> portNumber = std::nullopt) {
        const fs::path ttyFolder = root / device / "tty" / name;
        fs::create_directories(ttyFolder);
        fs::create_directory_symlink("../..", ttyFolder / "device");
        fs::create_directory_symlink(fs::path("../..") / device / "tty" / name,
                                     root / "class" / "tty" / name);
        if (type) {
            std::ofstream(ttyFolder / "type") << *type << "\n";
        }
        // port_number is written into the device folder, not the tty folder. With kUsbA +
        // "/ttyUSB0" that folder is the ttyUSB0 device below the USB interface.
        if (portNumber) {
            std::ofstream(root / device / "port_number") << *portNumber << "\n";
        }
    }
    // A virtual tty has no `device` link. The listing test expects such ttys (consoles, ptmx) to
    // be left out.
    void AddVirtual(const std::string& name) {
        fs::create_directories(root / "devices" / "virtual" / "tty" / name);
        fs::create_directory_symlink(fs::path("../../devices/virtual/tty") / name,
                                     root / "class" / "tty" / name);
    }
    // The device leaves: its tty and the device folder itself.
    void Unplug(const std::string& name, const std::string& device) {
        fs::remove(root / "class" / "tty" / name);
        // Removing the device folder also removes the tty folder below it, as when the kernel
        // drops an unplugged adapter.
        fs::remove_all(root / device);
    }

    // The default alias folder names a path that does not exist, so only the sysfs tree
    // contributes ports; device paths come out under /dev.
    PortSources Sources(const std::string& aliasFolder = "/nonexistent") const {
        return {root.string(), "/dev", aliasFolder};
    }

private:
    fs::path root;
};

// Two interfaces on sockets 1-2 and 1-3 of one bus, and one behind a hub on socket 1-4. The
// numbering tests expect the place in this path, not the kernel name, to fix a USB port's COM
// number.
const std::string kUsbA = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";
const std::string kUsbB = "devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0";
const std::string kUsbC = "devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4.1/1-4.1:1.0";

// Sorts as the program does and reduces each entry to its text and device path. Along the way it
// checks that the stored number equals the COM number parsed from the text.
std::vector<std::pair<std::wstring, std::string>> Listed(std::vector<PortEntry> entries) {
    SortPortEntries(entries);
    std::vector<std::pair<std::wstring, std::string>> listed;
    for (const PortEntry& entry : entries) {
        listed.emplace_back(entry.text, entry.devicePath);
        EXPECT_EQ(entry.number, PortNumberFromText(entry.text)) << "number and text agree";
    }
    return listed;
}

using Listing = std::vector<std::pair<std::wstring, std::string>>;

// ttyS0 has type 4 and is listed; ttyS1's type 0 and the four virtual ttys are not. The numbers
// come out as COM1, COM3, COM4 and COM5, and the order is by text, so both Communications Ports
// come first.
TEST(EnumeratePorts, ListsDevicesWithHardwareByTheirKind) {
    SysfsTree tree;
    tree.AddTty("ttyS0", "devices/pnp0/00:05", "4");
    tree.AddTty("ttyS1", "devices/platform/serial8250", "0");  // a slot without a UART
    tree.AddTty("ttyUSB0", kUsbA + "/ttyUSB0", std::nullopt, "0");
    tree.AddTty("ttyACM0", kUsbB);
    tree.AddTty("ttyAMA0", "devices/platform/fe201000.serial");
    for (const char* name : {"tty0", "tty1", "ptmx", "console"}) {
        tree.AddVirtual(name);
    }
    const Listing expected = {
        {L"Communications Port (COM1)", "/dev/ttyS0"},
        {L"Communications Port (COM5)", "/dev/ttyAMA0"},
        {L"USB Serial Device (COM4)", "/dev/ttyACM0"},
        {L"USB Serial Port (COM3)", "/dev/ttyUSB0"},
    };
    EXPECT_EQ(Listed(EnumeratePorts(tree.Sources())), expected);
    EXPECT_EQ(DeviceForPortNumber(4, tree.Sources()), "/dev/ttyACM0");
    // No listed port took number 2, so the lookup finds nothing.
    EXPECT_EQ(DeviceForPortNumber(2, tree.Sources()), std::nullopt);
}

TEST(EnumeratePorts, AdapterPluggedBackIntoItsSocketKeepsItsNumber) {
    SysfsTree tree;
    tree.AddTty("ttyUSB0", kUsbA + "/ttyUSB0", std::nullopt, "0");
    ASSERT_EQ(Listed(EnumeratePorts(tree.Sources())),
              (Listing{{L"USB Serial Port (COM3)", "/dev/ttyUSB0"}}));

    // Unplugged while the program still holds ttyUSB0; another adapter arrives elsewhere and
    // takes the free kernel name; the first one comes back as ttyUSB1.
    tree.Unplug("ttyUSB0", kUsbA);
    // The new adapter on socket 1-3 takes the kernel name ttyUSB0, but its place gives it COM4,
    // not the COM3 the name had before.
    tree.AddTty("ttyUSB0", kUsbB + "/ttyUSB0", std::nullopt, "0");
    EXPECT_EQ(Listed(EnumeratePorts(tree.Sources())),
              (Listing{{L"USB Serial Port (COM4)", "/dev/ttyUSB0"}}));
    // The first adapter is back in its socket under a new kernel name, and its place gives it COM3
    // again.
    tree.AddTty("ttyUSB1", kUsbA + "/ttyUSB1", std::nullopt, "0");
    EXPECT_EQ(Listed(EnumeratePorts(tree.Sources())),
              (Listing{{L"USB Serial Port (COM3)", "/dev/ttyUSB1"},
                       {L"USB Serial Port (COM4)", "/dev/ttyUSB0"}}));
    EXPECT_EQ(DeviceForPortNumber(3, tree.Sources()), "/dev/ttyUSB1");

    // Two ports of one interface are two places.
    tree.AddTty("ttyUSB2", kUsbC + "/ttyUSB2", std::nullopt, "0");
    // Two ttys share one interface folder and differ only in port_number 0 and 1, so they get
    // distinct numbers: COM5 and COM6.
    tree.AddTty("ttyUSB3", kUsbC + "/ttyUSB3", std::nullopt, "1");
    const Listing all = Listed(EnumeratePorts(tree.Sources()));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2],
              (std::pair<std::wstring, std::string>{L"USB Serial Port (COM5)", "/dev/ttyUSB2"}));
    EXPECT_EQ(all[3],
              (std::pair<std::wstring, std::string>{L"USB Serial Port (COM6)", "/dev/ttyUSB3"}));
}

TEST(EnumeratePorts, UnreadableSourcesGiveNothing) {
    // When every source is unreadable, the result is an empty list rather than an error.
    EXPECT_TRUE(EnumeratePorts({"/nonexistent-sysfs", "/dev", "/nonexistent-aliases"}).empty());
}

class PortAliases : public ::testing::Test {
protected:
    // The alias folder is created on first use; each alias is a symlink named by its display text
    // and pointing at a device.
    void Link(const std::string& name, const std::string& target) {
        fs::create_directories(home.AliasFolder());
        fs::create_symlink(target, fs::path(home.AliasFolder()) / name);
    }
    // Takes the lock beside an alias, as the simulated reader does.
    UniqueFd Lock(const std::string& name) {
        UniqueFd lock(::open((home.AliasFolder() + "/" + name + ".lock").c_str(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        EXPECT_EQ(::flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
        return lock;
    }

    // Members are built in this order and destroyed in reverse, so the pseudo-terminal goes first
    // and the data home last.
    ScopedDataHome home;
    SysfsTree tree;
    PseudoTerminalPair terminal;
};

// Five entries are in the alias folder, but only the locked link to a live pseudo-terminal is
// listed. An empty alias folder in the sources means the default one.
TEST_F(PortAliases, ListsLinksToPresentTerminals) {
    char regular[] = "/tmp/orvane-regular-XXXXXX";
    const UniqueFd file(::mkstemp(regular));
    ASSERT_FALSE(terminal.device.empty());
    Link("Bridge (COM9)", terminal.device);
    const UniqueFd lock = Lock("Bridge (COM9)");
    Link("Null (COM8)", "/dev/null");
    Link("Dangling (COM10)", "/nonexistent/device");
    Link("Regular file (COM11)", regular);
    std::ofstream(home.AliasFolder() + "/Not a link (COM12)") << "x";

    // The default sources read the alias folder of XDG_DATA_HOME.
    EXPECT_EQ(Listed(EnumeratePorts({"/nonexistent-sysfs", "/dev", ""})),
              (Listing{{L"Bridge (COM9)", terminal.device}}));
    // The links left out, each with its reason; files that are no links are no aliases at all.
    std::vector<std::pair<std::string, std::string>> skipped;
    // The skipped aliases are sorted by name so the comparison does not depend on directory order.
    // The accepted bridge and the plain file are both absent from the list.
    for (const SkippedAlias& alias : SkippedPortAliases(home.AliasFolder())) {
        skipped.emplace_back(alias.name, alias.reason);
    }
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Dangling (COM10)", "its target /nonexistent/device does not exist"},
                  {"Null (COM8)", "its target /dev/null is not a serial (terminal) device"},
                  {"Regular file (COM11)",
                   "its target " + std::string(regular) + " is not a character device"}}));
    ::unlink(regular);
}

// A pseudo-terminal alias counts only while some process holds the flock on its ".lock" file. The
// lock file existing is not enough.
TEST_F(PortAliases, PseudoTerminalAliasCountsOnlyWhileItsLockIsHeld) {
    ASSERT_FALSE(terminal.device.empty());
    Link("Reader (COM7)", terminal.device);
    const PortSources sources = tree.Sources(home.AliasFolder());
    EXPECT_TRUE(EnumeratePorts(sources).empty()) << "no lock file";
    const std::vector<SkippedAlias> stale = SkippedPortAliases(home.AliasFolder());
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].name, "Reader (COM7)");
    EXPECT_NE(stale[0].reason.find("is a pseudo-terminal and no running program holds the lock"),
              std::string::npos)
        << stale[0].reason;
    {
        const UniqueFd lock = Lock("Reader (COM7)");
        EXPECT_EQ(Listed(EnumeratePorts(sources)), (Listing{{L"Reader (COM7)", terminal.device}}));
        EXPECT_EQ(DeviceForPortNumber(7, sources), terminal.device);
        // A second listing still sees the fixture's lock as held, so enumerating must test the
        // lock without keeping or breaking it.
        EXPECT_EQ(Listed(EnumeratePorts(sources)).size(), 1u) << "looking does not take the lock";
    }
    // The lock's descriptor closed at the end of the block, releasing the lock; the file stays
    // behind but no longer counts.
    EXPECT_TRUE(EnumeratePorts(sources).empty()) << "lock file left, nobody holds it";
    EXPECT_EQ(DeviceForPortNumber(7, sources), std::nullopt);
}

// The alias claims COM3. The kernel devices on sockets 1-2 and 1-3, which would otherwise be COM3
// and COM4, move up to COM4 and COM5.
TEST_F(PortAliases, AliasNumberWinsOverAKernelDevice) {
    tree.AddTty("ttyUSB0", kUsbA + "/ttyUSB0", std::nullopt, "0");
    tree.AddTty("ttyACM0", kUsbB);
    ASSERT_FALSE(terminal.device.empty());
    Link("Bridge (COM3)", terminal.device);
    const UniqueFd lock = Lock("Bridge (COM3)");
    const PortSources sources = tree.Sources(home.AliasFolder());
    // The kernel devices are numbered around the alias; COM3 opens the alias.
    EXPECT_EQ(Listed(EnumeratePorts(sources)),
              (Listing{{L"Bridge (COM3)", terminal.device},
                       {L"USB Serial Device (COM5)", "/dev/ttyACM0"},
                       {L"USB Serial Port (COM4)", "/dev/ttyUSB0"}}));
    EXPECT_EQ(DeviceForPortNumber(3, sources), terminal.device);

    // An alias that arrives later takes the number of a device already numbered.
    const PseudoTerminalPair other;
    Link("Other bridge (COM4)", other.device);
    const UniqueFd otherLock = Lock("Other bridge (COM4)");
    // Number 4 now resolves to the new alias instead of ttyUSB0, which held it before.
    EXPECT_EQ(DeviceForPortNumber(4, sources), other.device);
    // Four candidates but three entries are expected, so the new alias and the device it displaces
    // do not both appear.
    EXPECT_EQ(Listed(EnumeratePorts(sources)).size(), 3u);
}

// Texts are compared character by character after case folding, not by their numbers. So "COM10"
// sorts before "COM3" because '1' comes before '3', and texts equal after folding are not less in
// either order.
TEST(PortTextLess, IsCaseInsensitiveCharacterByCharacter) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool less;
    } cases[] = {
        {L"USB Serial Port (COM10)", L"USB Serial Port (COM3)", true},
        {L"USB Serial Port (COM3)", L"USB Serial Port (COM10)", false},
        {L"usb serial port (COM5)", L"USB Serial Port (COM6)", true},
        {L"USB Serial Port (COM6)", L"usb serial port (COM5)", false},
        {L"USB SERIAL", L"usb serial", false},
        {L"usb serial", L"USB SERIAL", false},
        {L"Communications Port (COM1)", L"USB Serial Port (COM1)", true},
        {L"COM", L"COM1", true},
        {L"\u00C9cran (COM2)", L"\u00E9cran (COM3)", true},
        {L"Z (COM1)", L"_ (COM1)", false},  // 'z' (0x7A) after '_' (0x5F) once folded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortTextLess(c.a, c.b), c.less) << EncodeUtf8(c.a) << " vs " << EncodeUtf8(c.b);
    }
}

// The two COM3 texts differ only in case and compare equal, so they must keep their input order
// (/dev/a before /dev/c). "(COM10)" sorts ahead of "(COM3)" character by character.
TEST(SortPortEntries, KeepsTheOrderOfEqualTexts) {
    std::vector<PortEntry> entries = {
        {L"USB Serial Port (COM3)", 3, "/dev/a"},
        {L"Bridge (COM7)", 7, "/dev/b"},
        {L"usb serial port (com3)", 3, "/dev/c"},
        {L"USB Serial Port (COM10)", 10, "/dev/d"},
    };
    SortPortEntries(entries);
    std::vector<std::string> order;
    for (const PortEntry& entry : entries) {
        order.push_back(entry.devicePath);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/dev/b", "/dev/d", "/dev/a", "/dev/c"}));
}

// An absolute XDG_DATA_HOME is used as given. A relative one is ignored and gives the same
// $HOME/.local/share fallback as an unset one. HOME is saved so it can be restored at the end.
TEST(DefaultAliasFolder, FollowsXdgDataHomeAndIgnoresARelativeOne) {
    ScopedDataHome home;
    EXPECT_EQ(DefaultAliasFolder(), home.Path() + "/orvane-setup/ports");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("HOME", "/home/technician", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(DefaultAliasFolder(), "/home/technician/.local/share/orvane-setup/ports");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultAliasFolder(), "/home/technician/.local/share/orvane-setup/ports");
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace orvane
