#pragma once
// A link controller with recording fake controls and a fake clock, its port open on a real
// pseudo-terminal whose other end the test holds: what the controller writes is read back from
// that end, and received frames are put into the port's ring as the receive thread would.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "protocol/configuration.h"
#include "support/fake_dialog_controls.h"
#include "support/reader_sim_process.h"
#include "support/trace_capture.h"

namespace orvane::testing {

using Bytes = std::vector<std::uint8_t>;

/// A pseudo-terminal: the test keeps the controlling side, the port opens the terminal side.
class PtyPair {
public:
    PtyPair() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        terminalPath = name;
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& TerminalPath() const { return terminalPath; }

    /// Everything the terminal side has written so far (a pseudo-terminal hands it over at once).
    Bytes ReadAvailable() {
        Bytes bytes;
        std::uint8_t buffer[256];
        for (;;) {
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        return bytes;
    }

    /// Hangs the terminal up, as an unplugged adapter does.
    void CloseMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }

private:
    int master = -1;
    std::string terminalPath;
};

/// Splits bytes into frames by the payload length in their headers.
inline std::vector<Bytes> SplitFrames(const Bytes& bytes) {
    std::vector<Bytes> frames;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t size = 8 + (bytes[at + 2] << 8 | bytes[at + 3]);
        const std::size_t end = std::min(bytes.size(), at + size);
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    if (at < bytes.size())
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return frames;
}

inline Bytes BytesOf(const ReaderMessage& message) {
    const auto span = FrameBytes(message);
    return Bytes(span.begin(), span.end());
}

inline const Bytes kPollFrame{0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};

/// A reader's configuration with a value in every field.
inline CurrentConfiguration SampleConfiguration() {
    CurrentConfiguration configuration{};
    configuration.firmwareVersionMajor = 1;
    configuration.firmwareVersionMinor = 5;
    configuration.firmwareCrc = 0xBEEF;
    configuration.moduleVersionMajor = 2;
    configuration.moduleVersionMinor = 7;
    configuration.radioPower = 18;
    configuration.reservedB = 1;
    configuration.queryPeriod = 1500;
    configuration.pulseWidth = 40;
    configuration.pulsePeriod = 2000;
    configuration.antipassbackEnabled = 1;
    configuration.antipassbackPeriod = 120;
    configuration.bufferPeriod = 5;
    std::memcpy(configuration.logText, "Reader one", 10);
    return configuration;
}

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { OpenLikeStartup(); }

    /// The port opened directly, as the start-up choice of the port list does: state unchanged.
    void OpenLikeStartup() {
        std::uint32_t error = 0;
        ASSERT_TRUE(link.Port().OpenDevice(pty.TerminalPath(), error)) << "errno " << error;
    }

    void TickAt(std::uint32_t time) {
        now = time;
        link.OnTimer();
    }
    void Tick() { TickAt(now + kTickPeriod); }

    /// The frame's bytes reach the port's ring, as the receive thread would put them.
    void Arrive(const ReaderMessage& message) {
        const Bytes bytes = BytesOf(message);
        link.Port().Ring().Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    void ArriveConfiguration(const CurrentConfiguration& configuration) {
        Arrive(BuildCurrentConfiguration(configuration));
    }

    std::vector<Bytes> SentFrames() { return SplitFrames(pty.ReadAvailable()); }

    ScopedDataHome dataHome;  // no port list outside the test's own folder
    PtyPair pty;
    TraceCapture trace;
    FakeDialogControls controls;
    std::uint32_t now = 0;
    LinkController link{controls, [this] { return now; }};
};

}  // namespace orvane::testing
