// orvane-cli.exe against the simulated reader, reached through a COM port of the Wine prefix
// (tests/windows/with-reader-sim links it and names it in ORVANE_TEST_PORT). The program runs as
// a child process with its output in pipes, as a script would run it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/code_pages.h"
#include "foundation/hex_bytes.h"
#include "protocol/reader_message.h"
#include "protocol/reader_parameters.h"
#include "support/environment.h"
#include "support/registered_port_win32.h"
#include "support/temp_folder.h"
#include "support/wire_bytes.h"

namespace orvane {
namespace {

using Json = nlohmann::json;
using testing::Environment;
using testing::RegisteredPort;

// The simulator's log text (tests/tools/CMakeLists.txt): "Café" in Windows-1252.
constexpr char kLogBytes[] = "Caf\xE9";
// The simulator starts with its defaults, which are those "Set Defaults" writes, but this radio
// power (tests/tools/CMakeLists.txt).
constexpr int kStartRadioPower = 18;

// A Linux path as Wine's drive Z: shows it.
std::wstring WinePath(const std::string& linuxPath) {
    std::wstring path = L"Z:" + DecodeUtf8(linuxPath);
    for (wchar_t& character : path) {
        if (character == L'/') {
            character = L'\\';
        }
    }
    return path;
}

struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
    }
};

std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

// Text mode of the C runtime ends lines with "\r\n"; the tests compare lines.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

struct CliResult {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Where the program's standard output goes: a pipe the test reads, a pipe whose reader has
// gone, or a file it may only read (every write to it fails with access denied).
enum class Output { Pipe, ClosedPipe, ReadOnlyFile };

// Runs orvane-cli.exe with `arguments` (none of them holds a quote) and waits for its end.
CliResult RunCli(const std::vector<std::string>& arguments, Output output = Output::Pipe) {
    std::wstring commandLine = L"\"" + WinePath(ORVANE_CLI_PATH) + L"\"";
    for (const std::string& argument : arguments) {
        commandLine += L" \"" + DecodeUtf8(argument) + L"\"";
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite;
    EXPECT_TRUE(::CreatePipe(&outRead.value, &outWrite.value, &inherit, 0));
    EXPECT_TRUE(::CreatePipe(&errRead.value, &errWrite.value, &inherit, 0));
    ::SetHandleInformation(outRead.value, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.value, HANDLE_FLAG_INHERIT, 0);
    if (output == Output::ClosedPipe) {
        ::CloseHandle(outRead.value);
        outRead.value = nullptr;
    } else if (output == Output::ReadOnlyFile) {
        ::CloseHandle(outWrite.value);
        outWrite.value = ::CreateFileW(L"C:\\windows\\win.ini", GENERIC_READ, FILE_SHARE_READ,
                                       &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(outWrite.value, INVALID_HANDLE_VALUE);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite.value;
    startup.hStdError = errWrite.value;
    PROCESS_INFORMATION process{};
    CliResult result;
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW error " << ::GetLastError();
        result.status = ~0U;
        return result;
    }
    const Handle processHandle{process.hProcess};
    const Handle threadHandle{process.hThread};
    // Only the child holds the write ends now: the reads end when it does.
    ::CloseHandle(outWrite.value);
    outWrite.value = nullptr;
    ::CloseHandle(errWrite.value);
    errWrite.value = nullptr;
    auto err = std::async(std::launch::async, ReadAll, errRead.value);
    if (output == Output::Pipe) {
        result.out = WithoutCarriageReturns(ReadAll(outRead.value));
    }
    result.err = WithoutCarriageReturns(err.get());
    if (::WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 999);
        ADD_FAILURE() << "orvane-cli.exe did not end";
    }
    ::GetExitCodeProcess(process.hProcess, &result.status);
    return result;
}

// Every frame the simulator received, in order (its record, a Linux path).
std::vector<Json> Recorded() {
    std::vector<Json> frames;
    std::ifstream file("Z:" + Environment("ORVANE_TEST_RECORD"));
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            frames.push_back(Json::parse(line));
        }
    }
    return frames;
}

std::vector<std::string> RecordedSets() {
    std::vector<std::string> hex;
    for (const Json& frame : Recorded()) {
        if (frame.at("type") == static_cast<int>(MessageType::SetConfiguration)) {
            hex.push_back(frame.at("hex"));
        }
    }
    return hex;
}

// The log text as the reader's code page (CP_THREAD_ACP) makes it, in UTF-8.
std::string LogShown() {
    wchar_t wide[16] = {};
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, kLogBytes,
                                             static_cast<int>(sizeof kLogBytes - 1), wide, 16);
    return EncodeUtf8(std::wstring(wide, static_cast<std::size_t>(length)));
}

// `set` with every written parameter at the value the simulator started with.
std::vector<std::string> SetStartValues(const std::string& port) {
    std::vector<std::string> arguments = {"set", "--port", port};
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (row.written) {
            const int value =
                row.parameter == Parameter::RadioPower ? kStartRadioPower : row.defaultValue;
            arguments.insert(arguments.end(),
                             {std::string("--") + row.option, std::to_string(value)});
        }
    }
    return arguments;
}

// One simulated reader serves every test, which may change its values: each test starts with
// the reader as it was started.
class CliWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(port.empty()) << "run through tests/windows/with-reader-sim";
        const CliResult reset = RunCli(SetStartValues(port));
        ASSERT_EQ(reset.status, 0u) << "the reader's values were not put back: " << reset.err;
    }
    std::string port = Environment("ORVANE_TEST_PORT");
};

TEST_F(CliWin32, PortsListsTheDeviceDatabaseAndGetTakesItsUsbSerialPort) {
    const std::string entry = "USB Serial Port (" + port + ")";
    const RegisteredPort registered(DecodeUtf8(entry));
    ASSERT_TRUE(registered.registered) << "SetupAPI error " << registered.error;

    const CliResult text = RunCli({"ports"});
    ASSERT_EQ(text.status, 0u) << text.err;
    // The device path as it is: its backslashes are the path's own.
    EXPECT_NE(text.out.find(entry + "\t" + R"(\\.\)" + port + "\n"), std::string::npos) << text.out;

    const CliResult json = RunCli({"ports", "--json"});
    ASSERT_EQ(json.status, 0u) << json.err;
    const Json list = Json::parse(json.out);
    const Json expected = {
        {"name", entry}, {"number", std::stoi(port.substr(3))}, {"device", "\\\\.\\" + port}};
    EXPECT_NE(std::find(list.begin(), list.end(), expected), list.end()) << json.out;

    // Without --port the first entry that contains "USB Serial Port".
    const CliResult get = RunCli({"get"});
    EXPECT_EQ(get.status, 0u) << get.err;
    EXPECT_NE(get.out.find("Radio Power: "), std::string::npos) << get.out;
}

TEST_F(CliWin32, GetShowsTheReadersStateWithItsTextInTheReadersCodePage) {
    const CliResult text = RunCli({"get", "--port", port});
    ASSERT_EQ(text.status, 0u) << text.err;
    EXPECT_NE(text.out.find("Firmware CRC: 0xBEEF\n"
                            "KT-330/340 Version: 02.07\n"
                            "Radio Power: " +
                            std::to_string(kStartRadioPower) + " dBm\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Log: " + LogShown() + "\n"), std::string::npos) << text.out;

    const CliResult json = RunCli({"get", "--json", "--port", port});
    ASSERT_EQ(json.status, 0u) << json.err;
    const Json fields = Json::parse(json.out);
    EXPECT_EQ(fields.at("firmwareCrc"), "0xBEEF");
    EXPECT_EQ(fields.at("radioPower"), kStartRadioPower);
    EXPECT_EQ(fields.at("logText"), LogShown());
    EXPECT_NE(LogShown(), "Caf") << "the last byte became a character";
}

TEST_F(CliWin32, SetWritesAndVerifiesAndDefaultsSendTheDialogsFrame) {
    const std::size_t setsBefore = RecordedSets().size();
    const CliResult set =
        RunCli({"set", "--port", port, "--radio-power", "21", "--pulse-width", "60"});
    ASSERT_EQ(set.status, 0u) << set.err;
    EXPECT_EQ(RecordedSets().size(), setsBefore + 1);
    const Json after = Json::parse(RunCli({"get", "--json", "--port", port}).out);
    EXPECT_EQ(after.at("radioPower"), 21);
    EXPECT_EQ(after.at("pulseWidth"), 60);

    const CliResult defaults = RunCli({"defaults", "--port", port});
    ASSERT_EQ(defaults.status, 0u) << defaults.err;
    const std::vector<std::string> sets = RecordedSets();
    ASSERT_EQ(sets.size(), setsBefore + 2);
    EXPECT_EQ(sets.back(), SpacedHex(testing::kSetDefaultsFrame));
}

// Between two answers the port's reads time out with nothing, many times.
TEST_F(CliWin32, MonitorReadsOnAcrossTheQuietBetweenPolls) {
    const CliResult monitor = RunCli({"monitor", "--count", "3", "--json", "--port", port});
    ASSERT_EQ(monitor.status, 0u) << monitor.err;
    std::vector<Json> frames;
    std::istringstream lines(monitor.out);
    for (std::string line; std::getline(lines, line);) {
        frames.push_back(Json::parse(line));
    }
    ASSERT_EQ(frames.size(), 3u) << monitor.out;
    for (const Json& frame : frames) {
        EXPECT_EQ(frame.at("name"), "CurrentConfigurationMessage");
        EXPECT_TRUE(frame.at("fields").contains("radioPower")) << frame;
    }
}

TEST_F(CliWin32, RefusalsSayWhyWithTheirExitStatus) {
    struct Case {
        std::vector<std::string> arguments;
        DWORD status;
        std::vector<std::string> said;  // in standard error
    };
    const std::vector<Case> cases = {
        {{"set", "--port", port, "--radio-power", "999"}, 2, {"--radio-power"}},
        {{"get", "--port", port, "--no-such-option"}, 2, {"--no-such-option"}},
        {{"set", "--port", port}, 2, {}},
        {{"get", "--port", "COM199"}, 1, {"There is no port COM199", "Device Manager"}},
    };
    const std::size_t framesBefore = Recorded().size();
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments.back() << ": " << result.err;
        EXPECT_EQ(result.err.rfind("orvane-cli: ", 0), 0u) << result.err;
        for (const std::string& text : c.said) {
            EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(Recorded().size(), framesBefore) << "a refused command reached the reader";
}

// Two readers on two COM ports, set up at once from one profile, with a record; then audited.
// A pipe whose reader has gone ends the program quietly, as a pipeline's writer; any other failed
// write is said, whatever the runtime made of it.
TEST_F(CliWin32, AClosedPipeEndsQuietlyAndAnyOtherFailedWriteIsSaid) {
    const CliResult closed = RunCli({"get", "--port", port}, Output::ClosedPipe);
    EXPECT_EQ(closed.status, 141u) << closed.err;
    EXPECT_EQ(closed.err, "");
    const CliResult refused = RunCli({"get", "--port", port}, Output::ReadOnlyFile);
    EXPECT_EQ(refused.status, 1u) << refused.err;
    EXPECT_EQ(refused.err, "orvane-cli: cannot write to standard output.\n");
}

TEST_F(CliWin32, ProvisionSetsUpTwoReadersAtOnceAndCheckFindsThemMatching) {
    std::vector<std::string> ports;
    std::istringstream names(Environment("ORVANE_TEST_PORTS"));
    for (std::string name; names >> name;) {
        ports.push_back(name);
    }
    ASSERT_EQ(ports.size(), 2u) << "run with ORVANE_TEST_READERS=2";
    std::vector<std::string> records;
    std::istringstream recordNames(Environment("ORVANE_TEST_RECORDS"));
    for (std::string name; recordNames >> name;) {
        records.push_back(name);
    }
    const auto setsOf = [](const std::string& record) {
        std::vector<std::string> sets;
        std::ifstream file("Z:" + record);
        for (std::string line; std::getline(file, line);) {
            const Json frame = Json::parse(line);
            if (frame.at("type") == static_cast<int>(MessageType::SetConfiguration))
                sets.push_back(frame.at("hex"));
        }
        return sets;
    };
    const std::size_t setsBefore = setsOf(records[1]).size();
    const std::string folder =
        Environment("ORVANE_TEST_RECORD").substr(0, Environment("ORVANE_TEST_RECORD").rfind('/'));
    std::ofstream("Z:" + folder + "/profile.json") << R"({"radioPower": 22, "bufferPeriod": 7})";
    const std::string profile = EncodeUtf8(WinePath(folder + "/profile.json"));
    const std::string record = EncodeUtf8(WinePath(folder + "/commissioning.csv"));

    const CliResult provision = RunCli({"provision", "--from", profile, "--port", ports[0],
                                        "--port", ports[1], "--record", record, "--json"});
    ASSERT_EQ(provision.status, 0u) << provision.out << provision.err;
    std::istringstream lines(provision.out);
    std::vector<Json> objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(Json::parse(line));
    }
    ASSERT_EQ(objects.size(), 3u) << provision.out;
    EXPECT_EQ(objects[2].at("summary").at("setUp"), 2);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(objects[index].at("result"), "ok") << objects[index];
        EXPECT_EQ(objects[index].at("after").at("radioPower"), 22);
        EXPECT_EQ(objects[index].at("after").at("bufferPeriod"), 7);
    }
    // One write each, the same frame to both.
    EXPECT_EQ(setsOf(records[1]).size(), setsBefore + 1);
    EXPECT_EQ(setsOf(records[0]).back(), setsOf(records[1]).back());

    std::ifstream csv("Z:" + folder + "/commissioning.csv", std::ios::binary);
    std::vector<std::string> rows;
    for (std::string row; std::getline(csv, row);) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("time,port,device,result,reason,", 0), 0u) << rows[0];
    EXPECT_NE(rows[1].find(",ok,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(",ok,"), std::string::npos) << rows[2];

    const CliResult check =
        RunCli({"check", "--from", profile, "--port", ports[0], "--port", ports[1]});
    EXPECT_EQ(check.status, 0u) << check.out << check.err;
    EXPECT_NE(check.out.find("2 match the profile"), std::string::npos) << check.out;
}

// The first reader behind ser2net on this machine (with-reader-sim, ORVANE_TEST_SER2NET=1): the
// same commands through Winsock, over RFC 2217 and raw TCP.
TEST_F(CliWin32, GetAndProvisionThroughSer2net) {
    const std::string rfc2217 = Environment("ORVANE_TEST_RFC2217_URL");
    const std::string raw = Environment("ORVANE_TEST_SOCKET_URL");
    ASSERT_FALSE(rfc2217.empty() || raw.empty()) << "run with ORVANE_TEST_SER2NET=1";
    for (const std::string& url : {rfc2217, raw}) {
        const CliResult get = RunCli({"get", "--port", url});
        ASSERT_EQ(get.status, 0u) << url << ": " << get.err;
        EXPECT_NE(get.out.find("Radio Power: " + std::to_string(kStartRadioPower) + " dBm\n"),
                  std::string::npos)
            << get.out;
    }
    const std::string folder =
        Environment("ORVANE_TEST_RECORD").substr(0, Environment("ORVANE_TEST_RECORD").rfind('/'));
    std::ofstream("Z:" + folder + "/network-profile.json") << R"({"radioPower": 21})";
    const std::string profile = EncodeUtf8(WinePath(folder + "/network-profile.json"));
    const CliResult provision =
        RunCli({"provision", "--from", profile, "--port", rfc2217, "--json"});
    ASSERT_EQ(provision.status, 0u) << provision.out << provision.err;
    const Json first = Json::parse(provision.out.substr(0, provision.out.find('\n')));
    EXPECT_EQ(first.at("result"), "ok") << first;
    EXPECT_EQ(first.at("after").at("radioPower"), 21) << first;

    const CliResult malformed = RunCli({"get", "--port", "rfc2217://reader"});
    EXPECT_EQ(malformed.status, 2u) << malformed.err;
    EXPECT_NE(malformed.err.find("socket://HOST:PORT"), std::string::npos) << malformed.err;
}

// The record's path is checked before the port opens: the profile named as the record, or a
// folder, is refused and left as it was. Rows follow a last line without its end on a line of
// their own, and the device shows as its path, with single backslashes.
TEST_F(CliWin32, ProvisionRefusesWhatIsNoRecordAndKeepsRowsWhole) {
    const testing::TempFolder folder;
    const std::string profile = folder.Path("profile.json");
    testing::WriteFileBytes(std::filesystem::path(DecodeUtf8(profile)), R"({"radioPower": 21})");
    const std::size_t framesBefore = Recorded().size();
    const std::pair<std::string, std::string> refusals[] = {
        {profile, "is not a commissioning record"},
        {folder.Path(), "is not a regular file"},
    };
    for (const auto& [record, complaint] : refusals) {
        const CliResult refused =
            RunCli({"provision", "--from", profile, "--port", port, "--record", record});
        EXPECT_EQ(refused.status, 2u) << record << refused.err;
        EXPECT_NE(refused.err.find(complaint), std::string::npos) << refused.err;
    }
    EXPECT_EQ(testing::ReadFileBytes(std::filesystem::path(DecodeUtf8(profile))),
              R"({"radioPower": 21})");
    EXPECT_EQ(Recorded().size(), framesBefore) << "a refused run reached the reader";

    const std::string record = folder.Path("commissioning.csv");
    const std::filesystem::path recordFile(DecodeUtf8(record));
    const std::vector<std::string> provision = {"provision", "--from",   profile, "--port",
                                                port,        "--record", record};
    ASSERT_EQ(RunCli(provision).status, 0u);
    std::string text = testing::ReadFileBytes(recordFile);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    testing::WriteFileBytes(recordFile, text.substr(0, text.size() - 2));
    const CliResult second = RunCli(provision);
    EXPECT_EQ(second.status, 0u) << second.err;
    text = testing::ReadFileBytes(recordFile);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end = 0; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(text.size(), lines[0].size() + lines[1].size() + lines[2].size() + 6) << text;
    EXPECT_EQ(lines[1].substr(0, 2), "20") << lines[1];
    EXPECT_EQ(lines[2].substr(0, 2), "20") << lines[2];
    EXPECT_NE(lines[2].find(",\\\\.\\COM"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("\\\\\\"), std::string::npos) << lines[2];
}

// The arguments come from the system in UTF-16: a file name and a port text outside the ANSI code
// page reach the program whole.
TEST_F(CliWin32, ArgumentsOutsideTheAnsiCodePageArriveWhole) {
    const testing::TempFolder folder;
    const std::string backup = folder.Path(EncodeUtf8(L"b\u0436ckup \u00c4.json"));
    const CliResult saved = RunCli({"get", "--json", "--port", port});
    ASSERT_EQ(saved.status, 0u) << saved.err;
    testing::WriteFileBytes(std::filesystem::path(DecodeUtf8(backup)), saved.out);
    const CliResult restored = RunCli({"set", "--port", port, "--from", backup});
    EXPECT_EQ(restored.status, 0u) << restored.err;

    const std::string entry = "USB Serial Port \xC3\x84\xD0\xB6 (" + port + ")";
    const RegisteredPort registered(DecodeUtf8(entry));
    ASSERT_TRUE(registered.registered) << "SetupAPI error " << registered.error;
    const CliResult get = RunCli({"get", "--port", entry});
    EXPECT_EQ(get.status, 0u) << get.err;
    EXPECT_NE(get.out.find("Radio Power: "), std::string::npos) << get.out;
}

// Paths as they are (single backslashes), and a port that will not open named once.
TEST_F(CliWin32, MessagesShowPathsAsTheyAreAndNameThePortOnce) {
    const testing::TempFolder folder;
    const std::string missing = folder.Path("missing.json");
    ASSERT_NE(missing.find('\\'), std::string::npos) << missing;
    const CliResult unread = RunCli({"set", "--port", port, "--from", missing});
    EXPECT_EQ(unread.status, 2u) << unread.err;
    EXPECT_EQ(unread.err.rfind("orvane-cli: cannot read \"" + missing + "\": ", 0), 0u)
        << unread.err;

    const CliResult closed = RunCli({"get", "--port", "\\\\.\\COM199"});
    EXPECT_EQ(closed.status, 1u) << closed.err;
    EXPECT_EQ(closed.err.rfind("orvane-cli: \\\\.\\COM199 could not be opened: ", 0), 0u)
        << closed.err;
    EXPECT_EQ(closed.err.find("cannot open"), std::string::npos) << closed.err;

    // The progress line and the summary of a run show the device path as it was given.
    const std::string profile = folder.Path("profile.json");
    testing::WriteFileBytes(std::filesystem::path(DecodeUtf8(profile)), R"({"radioPower": 20})");
    const CliResult run = RunCli({"provision", "--from", profile, "--port", "\\\\.\\COM199"});
    EXPECT_EQ(run.status, 1u) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("\\\\.\\COM199: reading\n\\\\.\\COM199: failed: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("  \\\\.\\COM199: failed: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\\\\\\\\"), std::string::npos) << run.out;
}

// Only a COM device is opened: a path to a file is refused before it is opened for writing.
TEST_F(CliWin32, APathThatIsNoComPortIsRefused) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::string file = "\\\\.\\" + EncodeUtf8(windows) + "\\win.ini";
    const CliResult result = RunCli({"get", "--port", file});
    EXPECT_EQ(result.status, 1u) << result.err;
    EXPECT_NE(result.err.find("is not a serial device"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace orvane
