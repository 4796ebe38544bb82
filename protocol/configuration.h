#pragma once
// The payloads of the configuration messages: building a SetConfigurationMessage and reading a
// CurrentConfigurationMessage.

#include <cstdint>
#include <string>

#include "protocol/reader_message.h"

namespace orvane {

/// The five parameters "Set Parameters" writes, as integers (only their low 8 or 16 bits go out).
struct ReaderParameters {
    std::int32_t radioPower;    // dBm, 8 bits
    std::int32_t queryPeriod;   // msec ("Timed Interval"), 16 bits
    std::int32_t pulseWidth;    // usec, 8 bits
    std::int32_t pulsePeriod;   // usec, 16 bits
    std::int32_t bufferPeriod;  // sec, 8 bits
};

/// What "Set Defaults" writes: 25 dBm, 1000 msec, 80 usec, 1600 usec, 2 sec.
inline constexpr ReaderParameters kDefaultParameters{25, 1000, 80, 1600, 2};
inline constexpr std::uint8_t kAntipassbackEnabledSent = 1;
inline constexpr std::uint16_t kAntipassbackPeriodSent = 60;

/// A complete SetConfigurationMessage with its CRC: reservedB 1, antipassback on with 60 s.
SetConfigurationMessage BuildSetConfiguration(const ReaderParameters& parameters);

/// The fields of a SetConfigurationMessage payload (as the simulated reader applies them).
struct WrittenConfiguration {
    std::uint8_t radioPower;
    std::uint16_t queryPeriod;
    std::uint8_t pulseWidth;
    std::uint16_t pulsePeriod;
    std::uint8_t bufferPeriod;
    std::uint8_t antipassbackEnabled;
    std::uint16_t antipassbackPeriod;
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
    std::uint8_t radioPower;
    std::uint8_t reservedB;
    std::uint16_t queryPeriod;
    std::uint8_t pulseWidth;
    std::uint16_t pulsePeriod;
    std::uint8_t antipassbackEnabled;  // 1 = on, anything else off
    std::uint16_t antipassbackPeriod;
    std::uint8_t bufferPeriod;
    std::uint8_t logText[25];  // raw bytes, see LogText()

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
