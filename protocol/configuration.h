#pragma once
// The payloads of the configuration messages: building a SetConfigurationMessage and reading a
// CurrentConfigurationMessage.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/reader_message.h"
#include "protocol/reader_parameters.h"

namespace orvane {

/// The values "Set Parameters" writes, as integers (only their low 8 or 16 bits go out); the
/// parameters that are not written go out with their default whatever this holds.
using ReaderParameters = ParameterValues;

/// What "Set Defaults" writes: every row's default.
inline constexpr ReaderParameters kDefaultParameters = kDefaultValues;
inline constexpr std::uint8_t kAntipassbackEnabledSent = 1;
inline constexpr std::uint16_t kAntipassbackPeriodSent =
    Describe(Parameter::AntipassbackPeriod).defaultValue;

/// A complete SetConfigurationMessage with its CRC: reservedB 1, antipassback on, every parameter
/// not written with its default (the antipassback period with 60 s).
SetConfigurationMessage BuildSetConfiguration(const ReaderParameters& parameters);

/// What "Set Defaults" writes, in words, from the table: "25 dBm, 1000 msec, 80 usec, 1600 usec,
/// 2 sec, antipassback on with 60 sec" (`antipassbackJoin` is the word before the period).
std::string DefaultsText(std::string_view antipassbackJoin = "with");

/// The fields of a SetConfigurationMessage payload (as the simulated reader applies them).
struct WrittenConfiguration {
    ParameterValues parameters;  // every parameter the payload carries, written or not
    std::uint8_t antipassbackEnabled;
};
WrittenConfiguration ReadSetConfiguration(const SetConfigurationMessage& message);

/// Every field of a CurrentConfigurationMessage payload.
struct CurrentConfiguration {
    std::uint8_t firmwareVersionMajor;
    std::uint8_t firmwareVersionMinor;
    std::uint16_t firmwareCrc;
    std::uint8_t moduleVersionMajor;
    std::uint8_t moduleVersionMinor;
    std::uint8_t reservedA;
    std::uint8_t reservedB;
    ParameterValues parameters;        // each within its field's width
    std::uint8_t antipassbackEnabled;  // 1 = on, anything else off
    std::uint8_t logText[25];          // raw bytes, see LogText()

    bool AntipassbackOn() const { return antipassbackEnabled == 1; }
    /// The text up to the first NUL (or all 25 bytes), Windows-1252, one character per byte.
    std::wstring LogText() const;
};
CurrentConfiguration ReadCurrentConfiguration(const CurrentConfigurationMessage& message);

/// The inverse, for the simulated reader: a complete CurrentConfigurationMessage with its CRC.
CurrentConfigurationMessage BuildCurrentConfiguration(const CurrentConfiguration& configuration);

/// "%02u.%02u" of a version, "0x%04X" of a CRC, as the dialog shows them.
std::wstring FormatVersion(std::uint8_t major, std::uint8_t minor);
std::wstring FormatFirmwareCrc(std::uint16_t crc);

}  // namespace orvane
