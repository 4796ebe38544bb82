// The programs against hostile surroundings, each made for real: a FIFO planted as a lock file or
// named as the trace file, an alias planted where a missing home used to lead, adapter names with
// digits of their own, control characters in arguments and in the environment, and simulator
// options beyond what it can do. Every run ends under the child runner's watchdog.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/unique_fd.h"
#include "support/child_program.h"
#include "support/data_home.h"
#include "support/pseudo_terminal.h"
#include "support/reader_sim_process.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace orvane {
namespace {

using orvane::testing::ProgramResult;
using orvane::testing::ReaderSimProcess;
using orvane::testing::ScopedDataHome;
using orvane::testing::TempFolder;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kCli = ORVANE_CLI_PATH;
const std::string kEnv = "/usr/bin/env";

ProgramResult RunChild(const std::string& program, const std::vector<std::string>& args) {
    ProgramResult result = orvane::testing::RunProgram(program, args, 20s);
    EXPECT_FALSE(result.overran) << program << " hung";
    return result;
}

// orvane-cli with changes to its environment ("NAME=value", or "-u" "NAME" to remove one).
ProgramResult CliWith(std::vector<std::string> environment, const std::vector<std::string>& args) {
    environment.push_back(kCli);
    environment.insert(environment.end(), args.begin(), args.end());
    return RunChild(kEnv, environment);
}

// A pseudo-terminal alias as a running simulator would leave it, with a FIFO as its lock file.
struct FifoLockedAlias {
    explicit FifoLockedAlias(const std::string& folder) {
        std::filesystem::create_directories(folder);
        const std::string alias = folder + "/USB Serial Port (COM4)";
        linked = ::symlink(terminal.device.c_str(), alias.c_str()) == 0 &&
                 ::mkfifo((alias + ".lock").c_str(), 0644) == 0;
    }
    orvane::testing::PseudoTerminalPair terminal;
    bool linked = false;
};

TEST(FifoLockFile, PortsAndGetEndAndSayWhy) {
    const ScopedDataHome home;
    const FifoLockedAlias planted(home.AliasFolder());
    ASSERT_TRUE(planted.linked);

    const ProgramResult ports = RunChild(kCli, {"ports"});
    EXPECT_EQ(ports.exitStatus, 0) << ports.err;
    EXPECT_NE(ports.err.find("\"USB Serial Port (COM4)\" is not listed"), std::string::npos)
        << ports.err;

    const ProgramResult get = RunChild(kCli, {"get"});
    EXPECT_EQ(get.exitStatus, 1);
    EXPECT_NE(get.err.find("no port contains \"USB Serial Port\""), std::string::npos) << get.err;
}

// The dialog lists the ports before its window shows; with the FIFO lock it must get there and
// end on SIGTERM as usual (it ignores SIGTERM while it is blocked).
#if defined(ORVANE_SETUP_PATH)
TEST(FifoLockFile, TheDialogStartsAndEndsOnSigterm) {
    const ScopedDataHome home;
    const FifoLockedAlias planted(home.AliasFolder());
    ASSERT_TRUE(planted.linked);
    ReaderSimProcess reader({"--record", "-"});
    orvane::testing::ChildProgram dialog(
        kEnv, {"QT_QPA_PLATFORM=offscreen", "ORVANE_TRACE=0", ORVANE_SETUP_PATH});
    // The reader's first poll: the dialog got through the port list and opened the reader.
    ASSERT_TRUE(reader.WaitForOutputLines(1)) << "the dialog never polled the reader";
    dialog.Signal(SIGTERM);
    const ProgramResult result = dialog.Wait(10s);
    EXPECT_FALSE(result.overran) << "the dialog did not end on SIGTERM";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}
#endif

// Adapters whose names carry digits of their own before the "(COMn)".
TEST(AdapterNames, ATrailingComNumberIsThePortNumber) {
    const ScopedDataHome home;
    const std::string name = "USB-SERIAL CH340 (COM5)";
    const ReaderSimProcess reader({"--alias", name});

    const ProgramResult ports = RunChild(kCli, {"ports", "--json"});
    ASSERT_EQ(ports.exitStatus, 0) << ports.err;
    const Json list = Json::parse(ports.out);
    const auto entry =
        std::find_if(list.begin(), list.end(), [&](const Json& e) { return e.at("name") == name; });
    ASSERT_NE(entry, list.end()) << ports.out;
    EXPECT_EQ(entry->at("number"), 5);

    for (const std::string& port : {name, std::string("COM5"), std::string("5")}) {
        const ProgramResult get = RunChild(kCli, {"get", "--port", port, "--json"});
        EXPECT_EQ(get.exitStatus, 0) << port << ": " << get.err;
        EXPECT_NE(get.out.find("\"firmwareVersion\""), std::string::npos) << port;
    }
}

TEST(NoHome, NoAliasesAndNothingOpened) {
    // A user without a password entry, HOME and XDG_DATA_HOME unset: the old fallback folder.
    const std::string planted = "/tmp/.local/share/orvane-setup/ports";
    if (std::filesystem::exists("/tmp/.local")) {
        GTEST_SKIP() << "/tmp/.local exists already; it is not this test's to use";
    }
    struct RemoveAfter {
        ~RemoveAfter() { std::filesystem::remove_all("/tmp/.local"); }
    } removeAfter;
    std::filesystem::create_directories(planted);
    std::filesystem::permissions("/tmp/.local", std::filesystem::perms(0755));
    orvane::testing::PseudoTerminalPair terminal;
    const std::string alias = planted + "/USB Serial Port (COM6)";
    ASSERT_EQ(::symlink(terminal.device.c_str(), alias.c_str()), 0);
    const UniqueFd lock(::open((alias + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(lock && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0);

    // No kernel ports either, so that a port not found brings the advice on finding one.
    TempFolder noDevices;
    std::filesystem::permissions(noDevices.Path(), std::filesystem::perms(0755));
    const std::string deviceRoot = "ORVANE_DEVICE_ROOT=" + noDevices.Path();
    const std::vector<std::string> stranger = {
        "-u",      "HOME",  "-u",      "XDG_DATA_HOME", "ORVANE_TRACE=1", deviceRoot, "setpriv",
        "--reuid", "61234", "--regid", "61234",         "--clear-groups", kCli};
    ProgramResult ports = RunChild(kEnv, [&] {
        auto args = stranger;
        args.push_back("ports");
        return args;
    }());
    if (ports.err.find("setpriv") != std::string::npos) {
        GTEST_SKIP() << "cannot run as another user here: " << ports.err;
    }
    EXPECT_EQ(ports.out.find(terminal.device), std::string::npos) << ports.out;
    EXPECT_NE(ports.err.find("No port aliases"), std::string::npos) << ports.err;

    auto getArgs = stranger;
    getArgs.insert(getArgs.end(), {"get", "--port", "USB Serial Port (COM6)"});
    const ProgramResult get = RunChild(kEnv, getArgs);
    EXPECT_EQ(get.exitStatus, 1) << get.err;
    EXPECT_TRUE(terminal.ReadAvailable().empty()) << "a frame went to the planted terminal";
    // The advice says why an alias cannot list the reader, not that aliases live in "".
    EXPECT_NE(get.err.find("No serial ports were found"), std::string::npos) << get.err;
    EXPECT_NE(get.err.find("cannot be listed: no port aliases are read"), std::string::npos)
        << get.err;
}

TEST(TraceFile, AFifoIsRefusedWithAMessage) {
    TempFolder folder;
    const std::string fifo = folder.Path("trace");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Without a reader a blocking open would wait for ever; with one the lines would go to it.
    for (const bool withReader : {false, true}) {
        UniqueFd held;
        if (withReader) held.Reset(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const ProgramResult result =
            CliWith({"ORVANE_TRACE=" + fifo}, {"get", "--port", "/dev/null"});
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("ORVANE_TRACE: trace lines are not written to " + fifo +
                                  ": it is not a regular file or a terminal."),
                  std::string::npos)
            << result.err;
    }
}

TEST(TraceFile, OutsideTextIsEscaped) {
    TempFolder folder;
    const std::string trace = folder.Path("trace.txt");
    const std::string hostile = folder.Path("port\x1b]0;owned\x07");
    const ProgramResult result = CliWith({"ORVANE_TRACE=" + trace}, {"get", "--port", hostile});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string lines = orvane::testing::ReadFileBytes(trace);
    EXPECT_NE(lines.find("port\\x1b]0;owned\\x07"), std::string::npos) << lines;
    EXPECT_EQ(lines.find('\x1b'), std::string::npos);
    EXPECT_EQ(lines.find('\x07'), std::string::npos);
}

TEST(DevicePaths, DevicesThatAreNoSerialLineAreRefused) {
    for (const std::string device : {"/dev/zero", "/dev/tty"}) {
        const ProgramResult result = RunChild(kCli, {"get", "--port", device});
        EXPECT_EQ(result.exitStatus, 1) << device;
        // One statement that names the device once.
        EXPECT_EQ(result.err.rfind("orvane-cli: " + device + " is not ", 0), 0u) << result.err;
        EXPECT_EQ(result.err.find(device), result.err.rfind(device)) << result.err;
    }
}

#if defined(ORVANE_SETUP_PATH)
TEST(DialogCommandLine, EscapesTheArgumentAndTheDisplay) {
    const ProgramResult argument = RunChild(ORVANE_SETUP_PATH, {"--x\x1b[2J\xc2\x9b"});
    EXPECT_EQ(argument.exitStatus, 2);
    EXPECT_NE(argument.err.find("unexpected argument '--x\\x1b[2J\\x9b'"), std::string::npos)
        << argument.err;

    const ProgramResult display = RunChild(kEnv, {"-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
                                                  "DISPLAY=:99\x1b[2J", ORVANE_SETUP_PATH});
    EXPECT_EQ(display.exitStatus, 1);
    EXPECT_NE(display.err.find("display :99\\x1b[2J"), std::string::npos) << display.err;

    for (const ProgramResult* result : {&argument, &display}) {
        EXPECT_EQ(result->err.find('\x1b'), std::string::npos);
    }
}
#endif

TEST(SimulatorOptions, BeyondTheirRangesAreRefusedByName) {
    const ScopedDataHome home;
    const struct {
        std::vector<std::string> args;
        const char* option;
    } cases[] = {
        {{"--silent-after", "1e300"}, "--silent-after"},
        {{"--silent-after", "nan"}, "--silent-after"},
        {{"--silent-for", "inf"}, "--silent-for"},
        {{"--unplug-after=-1"}, "--unplug-after"},
        {{"--replug-after", "1e19"}, "--replug-after"},
        {{"--burst", "4294967295"}, "--burst"},
        {{"--garbage", "100000"}, "--garbage"},
        {{"--split-delay", "4000000000"}, "--split-delay"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = RunChild(orvane::testing::ReaderSimPath(), c.args);
        EXPECT_NE(result.exitStatus, 0) << c.args.back();
        EXPECT_LT(result.exitStatus, 128) << "ended by a signal: " << c.args.back();
        EXPECT_NE(result.err.find(c.option), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("device:"), std::string::npos) << "it started: " << c.args.back();
    }
}

}  // namespace
}  // namespace orvane
