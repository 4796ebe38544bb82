/*
 * Checks both configuration payloads against their byte layouts: parameters are packed into the
 * 11-byte set payload and read back, and each field of the 43-byte current payload is read from
 * its offset and then packed again into an identical frame. Builders and readers are tested as
 * pairs. The rebuilt frame is also run through FrameParser, so its header and CRC must be
 * accepted.
 */
#include "protocol/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

#include "frame_test_support.h"
#include "support/parameter_values.h"

namespace orvane {
namespace {

using testing::Bytes;
using testing::FrameOf;
using testing::ValuesOf;

// Copies all kPayloadSize bytes whatever the header's length says, so bytes the builder leaves
// alone are compared too.
Bytes PayloadOf(const SetConfigurationMessage& message) {
    return {message.payload, message.payload + SetConfigurationMessage::kPayloadSize};
}

// Nineteen bytes are the 8-byte header and the 11-byte payload.
TEST(BuildSetConfiguration, DefaultsGoOutAsTheKnownNineteenBytes) {
    EXPECT_EQ(FrameOf(BuildSetConfiguration(kDefaultParameters)), testing::kSetDefaultsFrame);
}

// The first case traces the layout: radio power 25 is the single byte 0x19, then a fixed 0x01,
// query period 60000 as 0xEA 0x60, pulse width 20 as 0x14, pulse period 200 as 0x00 0xC8 and
// buffer period 0 as 0x00. Antipassback then goes out as enabled 0x01 with period 0x00 0x3C (60)
// whatever was asked. The second case keeps only the low bits: 0x1FF gives 0xFF, 0x12345 gives
// 0x23 0x45 and -1 gives 0xFF.
TEST(BuildSetConfiguration, TakesTheLowBitsHighByteFirstAndFixesAntipassback) {
    const std::vector<std::pair<ReaderParameters, Bytes>> cases = {
        {ValuesOf({{Parameter::RadioPower, 25},
                   {Parameter::QueryPeriod, 60000},
                   {Parameter::PulseWidth, 20},
                   {Parameter::PulsePeriod, 200},
                   {Parameter::BufferPeriod, 0},
                   {Parameter::AntipassbackPeriod, 600}}),
         {0x19, 0x01, 0xEA, 0x60, 0x14, 0x00, 0xC8, 0x00, 0x01, 0x00, 0x3C}},
        {ValuesOf({{Parameter::RadioPower, 0x1FF},
                   {Parameter::QueryPeriod, 0x12345},
                   {Parameter::PulseWidth, 0x150},
                   {Parameter::PulsePeriod, 0x1ABCD},
                   {Parameter::BufferPeriod, -1},
                   {Parameter::AntipassbackPeriod, 0x1FFFF}}),
         {0xFF, 0x01, 0x23, 0x45, 0x50, 0xAB, 0xCD, 0xFF, 0x01, 0x00, 0x3C}},
    };
    for (const auto& [parameters, payload] : cases) {
        const SetConfigurationMessage message = BuildSetConfiguration(parameters);
        EXPECT_EQ(PayloadOf(message), payload);
        // The header CRC covers the 11 payload bytes only.
        EXPECT_EQ(message.header.Crc(), Crc16(payload.data(), payload.size()));
        EXPECT_EQ(message.header.PayloadLength(), 11);
    }
}

TEST(ReadSetConfiguration, ReadsBackWhatWasBuilt) {
    const WrittenConfiguration written = ReadSetConfiguration(
        BuildSetConfiguration(ValuesOf({{Parameter::RadioPower, 2},
                                        {Parameter::QueryPeriod, 250},
                                        {Parameter::PulseWidth, 200},
                                        {Parameter::PulsePeriod, 20000},
                                        {Parameter::BufferPeriod, 60},
                                        {Parameter::AntipassbackPeriod, 10}})));
    // The antipassback period comes back as 60, not the 10 given, because the builder writes a
    // fixed period.
    EXPECT_EQ(written.parameters, ValuesOf({{Parameter::RadioPower, 2},
                                            {Parameter::QueryPeriod, 250},
                                            {Parameter::PulseWidth, 200},
                                            {Parameter::PulsePeriod, 20000},
                                            {Parameter::BufferPeriod, 60},
                                            {Parameter::AntipassbackPeriod, 60}}));
    EXPECT_EQ(written.antipassbackEnabled, 1);
}

// Every field distinct, so that a field read from a neighbour's offset shows.
CurrentConfigurationMessage FixtureMessage() {
    // The 18 fixed bytes in order: firmware version 0x01 0x05, firmware CRC 0xAB 0xCD, module
    // version 0x02 0x07, reservedA 0xEE, radio power 0x19, reservedB 0x33, query period 0x03 0xE8,
    // pulse width 0x50, pulse period 0x06 0x40, antipassback flag 0x01, antipassback period 0x01
    // 0x2C and buffer period 0x07.
    const Bytes head = {0x01, 0x05, 0xAB, 0xCD, 0x02, 0x07, 0xEE, 0x19, 0x33,
                        0x03, 0xE8, 0x50, 0x06, 0x40, 0x01, 0x01, 0x2C, 0x07};
    CurrentConfigurationMessage message;
    std::copy(head.begin(), head.end(), message.payload);
    // The 25-byte log text brings the payload to 43 bytes. The letters after the NUL must not show
    // up in LogText.
    std::memcpy(message.payload + head.size(), "Hello\0ZZZZZZZZZZZZZZZZZZZ", 25);
    // Without a matching CRC, the parser in the inverse test would drop the frame.
    UpdateCrc(message);
    return message;
}

TEST(ReadCurrentConfiguration, ReadsEveryFieldFromItsOffset) {
    const CurrentConfiguration current = ReadCurrentConfiguration(FixtureMessage());
    EXPECT_EQ(current.firmwareVersionMajor, 0x01);
    EXPECT_EQ(current.firmwareVersionMinor, 0x05);
    EXPECT_EQ(current.firmwareCrc, 0xABCD);
    EXPECT_EQ(current.moduleVersionMajor, 0x02);
    EXPECT_EQ(current.moduleVersionMinor, 0x07);
    EXPECT_EQ(current.reservedA, 0xEE);
    EXPECT_EQ(current.reservedB, 0x33);
    // Two-byte fields are read high byte first: 0x03 0xE8 gives 1000, 0x06 0x40 gives 1600 and
    // 0x01 0x2C gives 300.
    EXPECT_EQ(current.parameters, ValuesOf({{Parameter::RadioPower, 25},
                                            {Parameter::QueryPeriod, 1000},
                                            {Parameter::PulseWidth, 80},
                                            {Parameter::PulsePeriod, 1600},
                                            {Parameter::BufferPeriod, 7},
                                            {Parameter::AntipassbackPeriod, 300}}));
    EXPECT_TRUE(current.AntipassbackOn());
    EXPECT_EQ(current.LogText(), L"Hello");
}

TEST(BuildCurrentConfiguration, IsTheInverseAndItsFrameIsAccepted) {
    const CurrentConfigurationMessage fixture = FixtureMessage();
    const Bytes frame = FrameOf(BuildCurrentConfiguration(ReadCurrentConfiguration(fixture)));
    // Whole frames are compared, so the header, the CRC and the reserved bytes all have to survive
    // the round trip.
    EXPECT_EQ(frame, FrameOf(fixture));

    FrameParser parser;
    const auto received = testing::FeedAll(parser, frame);
    // Exactly one frame out, equal to the input, means the header and CRC passed the parser's
    // checks.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], frame);
}

TEST(CurrentConfiguration, AntipassbackIsOnOnlyForOne) {
    // Non-zero values other than 1 also read as off.
    for (const std::uint8_t value : std::initializer_list<std::uint8_t>{0x00, 0x02, 0xFF}) {
        CurrentConfiguration current{};
        current.antipassbackEnabled = value;
        EXPECT_FALSE(current.AntipassbackOn()) << int{value};
    }
}

TEST(CurrentConfiguration, LogTextEndsAtTheFirstNulOrTheField) {
    const std::vector<std::pair<Bytes, std::wstring>> cases = {
        {Bytes(25, 'A'), std::wstring(25, L'A')},
        {{0x00, 'A', 'B'}, L""},
        {{'A', 'B', 0x00, 'C', 'D'}, L"AB"},
        // Windows-1252: one character per byte, its undefined bytes kept as C1 controls.
        {{0x80, 0x81, 0xE9, 0x9D}, L"\u20AC\u0081\u00E9\u009D"},
    };
    for (const auto& [bytes, text] : cases) {
        // The structure is value-initialised, so bytes past the copied ones are NUL. The first
        // case has no NUL within the 25-byte field and must stop at the field's end.
        CurrentConfiguration current{};
        std::copy(bytes.begin(), bytes.end(), current.logText);
        EXPECT_EQ(current.LogText(), text);
    }
}

TEST(Formatting, VersionsAndFirmwareCrcAsTheDialogShowsThem) {
    // Each part is padded to two digits but never cut, so 255 keeps all three.
    EXPECT_EQ(FormatVersion(1, 5), L"01.05");
    EXPECT_EQ(FormatVersion(12, 255), L"12.255");
    EXPECT_EQ(FormatFirmwareCrc(0x00AB), L"0x00AB");
    EXPECT_EQ(FormatFirmwareCrc(0xBEEF), L"0xBEEF");
}

}  // namespace
}  // namespace orvane
