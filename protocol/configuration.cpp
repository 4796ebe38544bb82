#include "protocol/configuration.h"

#include <algorithm>
#include <cstring>

#include "foundation/code_pages.h"
#include "foundation/string.h"

namespace orvane {
namespace {

// Payload offsets of SetConfigurationMessage.
namespace set_offset {
constexpr std::size_t kRadioPower = 0;
constexpr std::size_t kReservedB = 1;
constexpr std::size_t kQueryPeriod = 2;
constexpr std::size_t kPulseWidth = 4;
constexpr std::size_t kPulsePeriod = 5;
constexpr std::size_t kBufferPeriod = 7;
constexpr std::size_t kAntipassbackEnabled = 8;
constexpr std::size_t kAntipassbackPeriod = 9;
}  // namespace set_offset

// Payload offsets of CurrentConfigurationMessage: the antipassback fields come before
// bufferPeriod here, after it in SetConfigurationMessage.
namespace current_offset {
constexpr std::size_t kFirmwareVersionMajor = 0;
constexpr std::size_t kFirmwareVersionMinor = 1;
constexpr std::size_t kFirmwareCrc = 2;
constexpr std::size_t kModuleVersionMajor = 4;
constexpr std::size_t kModuleVersionMinor = 5;
constexpr std::size_t kReservedA = 6;
constexpr std::size_t kRadioPower = 7;
constexpr std::size_t kReservedB = 8;
constexpr std::size_t kQueryPeriod = 9;
constexpr std::size_t kPulseWidth = 11;
constexpr std::size_t kPulsePeriod = 12;
constexpr std::size_t kAntipassbackEnabled = 14;
constexpr std::size_t kAntipassbackPeriod = 15;
constexpr std::size_t kBufferPeriod = 17;
constexpr std::size_t kLogText = 18;
}  // namespace current_offset

constexpr std::uint8_t kReservedBSent = 1;
constexpr std::size_t kLogTextSize = sizeof(CurrentConfiguration::logText);
static_assert(current_offset::kLogText + kLogTextSize == CurrentConfigurationMessage::kPayloadSize);

std::uint8_t Low8(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint16_t Low16(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

std::uint16_t Get16(const std::uint8_t* payload, std::size_t offset) {
    return static_cast<std::uint16_t>(payload[offset] << 8 | payload[offset + 1]);
}

void Put16(std::uint8_t* payload, std::size_t offset, std::uint16_t value) {
    payload[offset] = static_cast<std::uint8_t>(value >> 8);
    payload[offset + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

SetConfigurationMessage BuildSetConfiguration(const ReaderParameters& parameters) {
    SetConfigurationMessage message;
    std::uint8_t* payload = message.payload;
    payload[set_offset::kRadioPower] = Low8(parameters.radioPower);
    payload[set_offset::kReservedB] = kReservedBSent;
    Put16(payload, set_offset::kQueryPeriod, Low16(parameters.queryPeriod));
    payload[set_offset::kPulseWidth] = Low8(parameters.pulseWidth);
    Put16(payload, set_offset::kPulsePeriod, Low16(parameters.pulsePeriod));
    payload[set_offset::kBufferPeriod] = Low8(parameters.bufferPeriod);
    payload[set_offset::kAntipassbackEnabled] = kAntipassbackEnabledSent;
    Put16(payload, set_offset::kAntipassbackPeriod, kAntipassbackPeriodSent);
    UpdateCrc(message);
    return message;
}

WrittenConfiguration ReadSetConfiguration(const SetConfigurationMessage& message) {
    const std::uint8_t* payload = message.payload;
    WrittenConfiguration written{};
    written.radioPower = payload[set_offset::kRadioPower];
    written.queryPeriod = Get16(payload, set_offset::kQueryPeriod);
    written.pulseWidth = payload[set_offset::kPulseWidth];
    written.pulsePeriod = Get16(payload, set_offset::kPulsePeriod);
    written.bufferPeriod = payload[set_offset::kBufferPeriod];
    written.antipassbackEnabled = payload[set_offset::kAntipassbackEnabled];
    written.antipassbackPeriod = Get16(payload, set_offset::kAntipassbackPeriod);
    return written;
}

CurrentConfiguration ReadCurrentConfiguration(const CurrentConfigurationMessage& message) {
    using namespace current_offset;
    const std::uint8_t* payload = message.payload;
    CurrentConfiguration current{};
    current.firmwareVersionMajor = payload[kFirmwareVersionMajor];
    current.firmwareVersionMinor = payload[kFirmwareVersionMinor];
    current.firmwareCrc = Get16(payload, kFirmwareCrc);
    current.moduleVersionMajor = payload[kModuleVersionMajor];
    current.moduleVersionMinor = payload[kModuleVersionMinor];
    current.reservedA = payload[kReservedA];
    current.radioPower = payload[kRadioPower];
    current.reservedB = payload[kReservedB];
    current.queryPeriod = Get16(payload, kQueryPeriod);
    current.pulseWidth = payload[kPulseWidth];
    current.pulsePeriod = Get16(payload, kPulsePeriod);
    current.antipassbackEnabled = payload[kAntipassbackEnabled];
    current.antipassbackPeriod = Get16(payload, kAntipassbackPeriod);
    current.bufferPeriod = payload[kBufferPeriod];
    std::memcpy(current.logText, payload + kLogText, kLogTextSize);
    return current;
}

CurrentConfigurationMessage BuildCurrentConfiguration(const CurrentConfiguration& configuration) {
    using namespace current_offset;
    CurrentConfigurationMessage message;
    std::uint8_t* payload = message.payload;
    payload[kFirmwareVersionMajor] = configuration.firmwareVersionMajor;
    payload[kFirmwareVersionMinor] = configuration.firmwareVersionMinor;
    Put16(payload, kFirmwareCrc, configuration.firmwareCrc);
    payload[kModuleVersionMajor] = configuration.moduleVersionMajor;
    payload[kModuleVersionMinor] = configuration.moduleVersionMinor;
    payload[kReservedA] = configuration.reservedA;
    payload[kRadioPower] = configuration.radioPower;
    payload[kReservedB] = configuration.reservedB;
    Put16(payload, kQueryPeriod, configuration.queryPeriod);
    payload[kPulseWidth] = configuration.pulseWidth;
    Put16(payload, kPulsePeriod, configuration.pulsePeriod);
    payload[kAntipassbackEnabled] = configuration.antipassbackEnabled;
    Put16(payload, kAntipassbackPeriod, configuration.antipassbackPeriod);
    payload[kBufferPeriod] = configuration.bufferPeriod;
    std::memcpy(payload + kLogText, configuration.logText, kLogTextSize);
    UpdateCrc(message);
    return message;
}

std::wstring CurrentConfiguration::LogText() const {
    const std::uint8_t* end = std::find(logText, logText + kLogTextSize, std::uint8_t{0});
    return DecodeAnsi(logText, static_cast<std::size_t>(end - logText));
}

std::wstring FormatVersion(std::uint8_t major, std::uint8_t minor) {
    return FormatWide(L"%02u.%02u", static_cast<unsigned>(major), static_cast<unsigned>(minor));
}

std::wstring FormatFirmwareCrc(std::uint16_t crc) {
    return FormatWide(L"0x%04X", static_cast<unsigned>(crc));
}

}  // namespace orvane
