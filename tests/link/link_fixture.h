#pragma once
// A link controller in the link harness (fake controls, fake clock), its port open on a real
// pseudo-terminal whose other end the test holds: what the controller writes is read back from
// that end, and received frames are put into the port's ring as the receive thread would.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "protocol/configuration.h"
#include "support/fake_dialog_controls.h"
#include "support/link_harness.h"
#include "support/pseudo_terminal.h"
#include "support/wire_bytes.h"

namespace orvane::testing {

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

/// A reader's configuration with a value in every field.
inline CurrentConfiguration SampleConfiguration() {
    CurrentConfiguration configuration{};
    configuration.firmwareVersionMajor = 1;
    configuration.firmwareVersionMinor = 5;
    configuration.firmwareCrc = 0xBEEF;
    configuration.moduleVersionMajor = 2;
    configuration.moduleVersionMinor = 7;
    configuration.parameters[Parameter::RadioPower] = 18;
    configuration.reservedB = 1;
    configuration.parameters[Parameter::QueryPeriod] = 1500;
    configuration.parameters[Parameter::PulseWidth] = 40;
    configuration.parameters[Parameter::PulsePeriod] = 2000;
    configuration.antipassbackEnabled = 1;
    configuration.parameters[Parameter::AntipassbackPeriod] = 120;
    configuration.parameters[Parameter::BufferPeriod] = 5;
    std::memcpy(configuration.logText, "Reader one", 10);
    return configuration;
}

class LinkFixture : public ::testing::Test, protected LinkHarness<FakeDialogControls> {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty.device.empty()) << "no pseudo-terminal";
        OpenLikeStartup();
    }

    /// The port opened directly, as the start-up choice of the port list does: state unchanged.
    void OpenLikeStartup() {
        std::uint32_t error = 0;
        ASSERT_TRUE(link.Port().OpenDevice(pty.device, error)) << "errno " << error;
    }

    /// The frame's bytes reach the port's ring, as the receive thread would put them.
    void Arrive(const ReaderMessage& message) {
        const Bytes bytes = FrameOf(message);
        link.Port().Ring().Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    void ArriveConfiguration(const CurrentConfiguration& configuration) {
        Arrive(BuildCurrentConfiguration(configuration));
    }

    std::vector<Bytes> SentFrames() { return SplitFrames(pty.ReadAvailable()); }

    PseudoTerminalPair pty;
};

}  // namespace orvane::testing
