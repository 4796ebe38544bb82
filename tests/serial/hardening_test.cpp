// Hostile surroundings made for real in a temporary folder: a FIFO planted as a lock file, aliases
// to devices that are no serial line, nodes that must never be opened for writing, a terminal whose
// settings must survive an open, and homes that are missing or relative.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_aliases.h"
#include "serial/port_enumeration.h"
#include "serial/serial_port.h"
#include "serial/synchronous_port.h"
#include "support/pseudo_terminal.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace orvane {
namespace {

using testing::PseudoTerminalPair;
using testing::TempFolder;
using testing::WaitUntil;

void MakeLink(const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

// A lock file that is a FIFO: opening it for reading without O_NONBLOCK waits for a writer.
TEST(HostileAliasFolder, AFifoAsLockFileDoesNotBlockTheListing) {
    TempFolder folder;
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    const std::string alias = folder.Path("USB Serial Port (COM7)");
    MakeLink(terminal.device, alias);
    ASSERT_EQ(::mkfifo((alias + ".lock").c_str(), 0644), 0);

    auto listing =
        std::async(std::launch::async, [&] { return SkippedPortAliases(folder.Path()); });
    const bool ended = WaitUntil(
        [&] { return listing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!ended) {
        // A writer lets a blocked open go on, so that the test can end and report.
        const int writer = ::open((alias + ".lock").c_str(), O_WRONLY | O_NONBLOCK);
        listing.wait();
        ::close(writer);
    }
    ASSERT_TRUE(ended) << "listing the aliases blocked on the FIFO";
    const std::vector<SkippedAlias> skipped = listing.get();
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].reason.find("lock"), std::string::npos) << skipped[0].reason;
    EXPECT_FALSE(LockHeld(alias + ".lock"));
}

TEST(HostileAliasFolder, AliasesToDevicesThatAreNoSerialLineAreNotListed) {
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "not a serial (terminal) device"},
        {"/dev/null", "not a serial (terminal) device"},
        {"/dev/tty", "controlling terminal or a console"},
        {"/dev/console", "controlling terminal or a console"},
        {"/dev/ptmx", "controlling terminal or a console"},
    };
    TempFolder folder;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MakeLink(cases[i].target, folder.Path("alias" + std::to_string(i)));
    }
    EXPECT_TRUE(ReadPortAliases(folder.Path()).empty());
    const std::vector<SkippedAlias> skipped = SkippedPortAliases(folder.Path());
    ASSERT_EQ(skipped.size(), std::size(cases));
    for (const SkippedAlias& alias : skipped) {
        const auto& c = cases[std::stoul(alias.name.substr(5))];
        EXPECT_NE(alias.reason.find(c.reason), std::string::npos)
            << c.target << ": " << alias.reason;
    }
}

// Watches one node for closes; tells whether it was ever open for writing.
class CloseWatch {
public:
    explicit CloseWatch(const std::string& path)
        : watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        added = watch && ::inotify_add_watch(watch.Get(), path.c_str(),
                                             IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0;
    }
    bool Added() const { return added; }
    // The close masks seen so far.
    std::vector<std::uint32_t> Closes() {
        std::vector<std::uint32_t> masks;
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(watch.Get(), buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                masks.push_back(event->mask);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return masks;
    }

private:
    UniqueFd watch;
    bool added = false;
};

// Each node is looked at read-only and refused before any open for writing, which inotify would
// report as IN_CLOSE_WRITE. Device nodes are made with mknod (which needs root).
TEST(RefusedNodes, AreNeverOpenedForWriting) {
    const struct {
        const char* name;
        mode_t type;
        dev_t device;
        int error;
    } cases[] = {
        {"file", S_IFREG, 0, ENOTTY},
        {"fifo", S_IFIFO, 0, ENOTTY},
        {"zero", S_IFCHR, makedev(1, 5), ENOTTY},
        {"console", S_IFCHR, makedev(5, 1), ENOTTY},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        if (::mknod(path.c_str(), c.type | 0666, c.device) != 0) {
            EXPECT_EQ(errno, EPERM);
            std::printf("skipped %s: mknod needs root\n", c.name);
            continue;
        }
        CloseWatch watch(path);
        ASSERT_TRUE(watch.Added());
        SynchronousPort port;
        std::uint32_t error = 0;
        EXPECT_FALSE(port.OpenDevice(path, error));
        if (c.device != makedev(5, 1)) {
            EXPECT_EQ(error, static_cast<std::uint32_t>(c.error)) << std::strerror(error);
        }
        for (const std::uint32_t mask : watch.Closes()) {
            EXPECT_EQ(mask & IN_CLOSE_WRITE, 0u) << "opened for writing";
        }
    }
}

struct Settings {
    tcflag_t input, output, control, local;
    speed_t speed;
    bool operator==(const Settings&) const = default;
};

Settings ReadSettings(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, ::cfgetospeed(&t)};
}

// A fresh pseudo-terminal is cooked with echo; the port makes it raw while open and must leave it
// as it found it. Both ports close through the same line code; each is checked.
template <typename Port>
void ExpectSettingsRestored() {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    const Settings found = ReadSettings(terminal.master.Get());
    ASSERT_NE(found.local & ECHO, 0u);
    Port port;
    std::uint32_t error = 0;
    ASSERT_TRUE(port.OpenDevice(terminal.device, error)) << error;
    const Settings whileOpen = ReadSettings(terminal.master.Get());
    EXPECT_EQ(whileOpen.local & (ECHO | ICANON), 0u) << "the port did not make the line raw";
    port.Close();
    EXPECT_EQ(ReadSettings(terminal.master.Get()), found);
}

TEST(LineSettings, AreRestoredWhenTheSerialPortCloses) { ExpectSettingsRestored<SerialPort>(); }

TEST(LineSettings, AreRestoredWhenTheSynchronousPortCloses) {
    ExpectSettingsRestored<SynchronousPort>();
}

// /dev/tty stands for the caller's controlling terminal: a child with the test's pseudo-terminal
// as its controlling terminal must be refused it, and the terminal keep its settings.
TEST(LineSettings, TheControllingTerminalIsRefusedAndKeepsItsSettings) {
    PseudoTerminalPair terminal;
    ASSERT_FALSE(terminal.device.empty());
    const Settings found = ReadSettings(terminal.master.Get());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 refused with ENOTTY, 1 opened, 2 refused otherwise, 3 no terminal.
        if (::setsid() < 0) ::_exit(3);
        const int controlling = ::open(terminal.device.c_str(), O_RDWR);
        if (controlling < 0 || ::isatty(controlling) == 0) ::_exit(3);
        SynchronousPort port;
        std::uint32_t error = 0;
        const bool opened = port.OpenDevice("/dev/tty", error);
        ::_exit(opened ? 1 : error == ENOTTY ? 0 : 2);
    }
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: /dev/tty was opened; 2: refused for another reason";
    EXPECT_EQ(ReadSettings(terminal.master.Get()), found);
}

// Sets or removes environment variables for the life of the object.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1)
                       : ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Only absolute folders make a data home; a relative one would follow the working folder.
TEST(AliasFolder, ComesOnlyFromAbsoluteFolders) {
    // Empty when the user has no password entry with an absolute home.
    const std::string passwordHome = [] {
        ScopedEnvironment environment;
        environment.Set("XDG_DATA_HOME", nullptr);
        environment.Set("HOME", nullptr);
        return DefaultAliasFolder();
    }();
    const struct {
        const char* dataHome;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/data", "/home/u", "/data/orvane-setup/ports"},
        {"data", "/home/u", "/home/u/.local/share/orvane-setup/ports"},
        {nullptr, "/home/u", "/home/u/.local/share/orvane-setup/ports"},
        {"", "/home/u", "/home/u/.local/share/orvane-setup/ports"},
        {"data", "home", passwordHome},
        {nullptr, "", passwordHome},
    };
    EXPECT_TRUE(passwordHome.empty() || passwordHome.front() == '/') << passwordHome;
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.Set("XDG_DATA_HOME", c.dataHome);
        environment.Set("HOME", c.home);
        EXPECT_EQ(DefaultAliasFolder(), c.folder)
            << (c.dataHome ? c.dataHome : "(unset)") << " " << c.home;
    }
}

}  // namespace
}  // namespace orvane
