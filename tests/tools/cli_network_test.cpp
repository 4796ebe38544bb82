// orvane-cli with network ports: the built program against the simulated reader behind a real
// ser2net on 127.0.0.1, and against a listener that never negotiates.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/reader_sim_process.h"
#include "support/ser2net_fixture.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::ProgramResult;
using testing::ReaderSimProcess;
using testing::Ser2netServer;
using testing::WaitUntil;
using Mode = Ser2netServer::Mode;

// Runs the built orvane-cli as a child process against a simulated reader behind a ser2net server,
// in both RFC 2217 and raw socket modes, and against loopback ports that refuse connections or
// never negotiate. Each test gets a fresh fixture whose profile sets radio power to 20, so
// provisioning can be told apart from the simulator's starting 18. Cli runs a command to
// completion, while ChildProgram starts one in the background so a test can stop the server or
// send SIGINT mid-wait. Outcomes are judged by exit status and by substrings of the output.
const std::string kCli = ORVANE_CLI_PATH;

// An empty part always matches, since find returns 0 for it.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliNetworkTest : public ::testing::Test {
protected:
    // profile is built from folder, so it must stay declared after folder: members initialize in
    // declaration order.
    CliNetworkTest() : profile(folder.Path("profile.json")) {
        std::ofstream(profile) << R"({"radioPower": 20})";
    }

    // EXPECT rather than ASSERT, so a hung run is reported but the caller still checks the result
    // it got.
    static ProgramResult Cli(const std::vector<std::string>& args) {
        ProgramResult result = testing::RunProgram(kCli, args, 30s);
        EXPECT_FALSE(result.overran) << "orvane-cli hung";
        return result;
    }

    testing::ScopedDataHome home;
    testing::TempFolder folder;
    std::string profile;
};

TEST_F(CliNetworkTest, GetAndProvisionWorkThroughBothModes) {
    ReaderSimProcess sim({"--radio-power", "18"});
    Ser2netServer server(sim.Device());
    // The same get runs through both transports of one server, and each must read the simulator's
    // starting 18 dBm.
    for (const Mode mode : {Mode::Rfc2217, Mode::Raw}) {
        SCOPED_TRACE(server.Url(mode));
        const ProgramResult got = Cli({"get", "--port", server.Url(mode)});
        EXPECT_EQ(got.exitStatus, 0) << got.err;
        EXPECT_TRUE(Contains(got.out, "Radio Power: 18 dBm")) << got.out;
    }
    // Provisioning goes through RFC 2217 and is read back through raw mode, so the 20 dBm from the
    // profile shows the write reached the reader. The record must name the port used.
    const std::string record = folder.Path("record.csv");
    const ProgramResult provisioned =
        Cli({"provision", "--from", profile, "--accept-antipassback", "--port",
             server.Url(Mode::Rfc2217), "--record", record});
    EXPECT_EQ(provisioned.exitStatus, 0) << provisioned.out << provisioned.err;
    EXPECT_TRUE(Contains(testing::ReadFileBytes(record), server.Url(Mode::Rfc2217)));
    const ProgramResult after = Cli({"get", "--port", server.Url(Mode::Raw)});
    EXPECT_TRUE(Contains(after.out, "Radio Power: 20 dBm")) << after.out;
}

// The reader is silent, so the command keeps polling through the server; the server stops while
// it waits: the command ends at once with the reader gone, long before its time-out.
TEST_F(CliNetworkTest, AServerStoppedInTheMiddleIsTheReaderGoingAway) {
    const std::vector<std::vector<std::string>> commands = {
        {"get", "--timeout", "60000"},
        {"provision", "--from", profile, "--timeout", "60000"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        // Each command gets its own simulator and server, because the server is stopped partway
        // through. With --record -, the first output line shows that a poll came through.
        ReaderSimProcess sim({"--record", "-"});
        ASSERT_TRUE(sim.SetSilent(true));
        Ser2netServer server(sim.Device());
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--port", server.Url(Mode::Rfc2217)});
        ChildProgram cli(kCli, args);
        ASSERT_TRUE(sim.WaitForOutputLines(1)) << "no poll came through the server";
        // Stopping only after a poll puts the command in its polling wait, not in connecting. The
        // 60000 time-out means only the loss of the server can end it within 30s.
        server.Stop();
        const ProgramResult result = cli.Wait(30s);
        ASSERT_FALSE(result.overran);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(Contains(result.out + result.err, "the reader went away"))
            << result.out << result.err;
    }
}

TEST_F(CliNetworkTest, PortNamesThatCannotBeOpenedSayWhy) {
    const testing::SilentListener silent;
    // A free loopback port with nothing listening, so the connection is refused.
    const std::string closed = "socket://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said;
    };
    // Malformed names exit 2 (port 99999 is out of range; tcp is not an accepted scheme), while
    // failures at run time exit 1. The 500 ms time-out keeps the unanswered negotiation short.
    const std::vector<Case> cases = {
        {{"get", "--port", "rfc2217://reader:99999"},
         2,
         {"\"rfc2217://reader:99999\" is not a network port name", "rfc2217://HOST:PORT",
          "socket://HOST:PORT"}},
        {{"provision", "--from", profile, "--port", "socket//x", "--port", "tcp://reader:1"},
         2,
         {"\"tcp://reader:1\" is not a network port name"}},
        {{"get", "--port", closed}, 1, {closed + ": the server refused the connection"}},
        {{"get", "--timeout", "500", "--port", silent.Url("rfc2217")},
         1,
         {"did not confirm the COM-PORT option (RFC 2217) within the time-out"}},
    };
    for (const Case& expected : cases) {
        // The last argument of each case is its port name.
        SCOPED_TRACE(expected.args.back());
        const ProgramResult result = Cli(expected.args);
        EXPECT_EQ(result.exitStatus, expected.status) << result.err;
        for (const std::string& part : expected.said) {
            EXPECT_TRUE(Contains(result.err, part)) << result.err;
        }
    }
}

TEST_F(CliNetworkTest, CtrlCEndsTheWaitForANegotiationThatNeverComes) {
    const testing::SilentListener silent;
    // The 60000 time-out means only the signal can end the run within the 10s wait.
    ChildProgram cli(kCli, {"get", "--timeout", "60000", "--port", silent.Url("rfc2217")});
    // Signalling only once the listener holds the connection puts SIGINT inside the negotiation
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return silent.ConnectionWaiting(); }));
    cli.Signal(SIGINT);
    const ProgramResult result = cli.Wait(10s);
    ASSERT_FALSE(result.overran);
    // 130 is 128 plus SIGINT's number 2, the usual exit status for a process ended by Ctrl-C.
    EXPECT_EQ(result.exitStatus, 130) << result.err;
    EXPECT_TRUE(Contains(result.err, "interrupted")) << result.err;
}

}  // namespace
}  // namespace orvane
