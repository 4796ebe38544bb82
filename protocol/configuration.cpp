/*
 * Encodes and decodes the reader's configuration payloads. Each field is a PayloadField (an offset
 * and a width) that Put and Get write and read big-endian. Ranged parameters take their offsets
 * from kParameterDescriptions (set for the set payload, current for the current one), and the
 * other fields take theirs from the constants here. Compile-time checks confirm that both layouts
 * cover each payload byte exactly once. The build functions call UpdateCrc only after filling the
 * payload, and text helpers format versions, the CRC and the default values.
 */
#include "protocol/configuration.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/code_pages.h"
#include "foundation/string.h"

namespace orvane {
namespace {

// The fields of the payloads that are not ranged parameters (those sit where
// kParameterDescriptions says).
constexpr PayloadField kSetReservedB{1, 1};
constexpr PayloadField kSetAntipassbackEnabled{8, 1};

constexpr PayloadField kFirmwareVersionMajor{0, 1};
constexpr PayloadField kFirmwareVersionMinor{1, 1};
constexpr PayloadField kFirmwareCrc{2, 2};
constexpr PayloadField kModuleVersionMajor{4, 1};
constexpr PayloadField kModuleVersionMinor{5, 1};
constexpr PayloadField kReservedA{6, 1};
constexpr PayloadField kCurrentReservedB{8, 1};
constexpr PayloadField kCurrentAntipassbackEnabled{14, 1};
// Spans the whole logText array; the check below requires it to end inside the current payload.
constexpr PayloadField kLogText{18, sizeof(CurrentConfiguration::logText)};

// Always written into reserved B of a set payload, whatever the caller passes.
constexpr std::uint8_t kReservedBSent = 1;

// Every byte of a payload belongs to exactly one field.
template <std::size_t N>
constexpr bool CoversEachByteOnce(std::size_t payloadSize, const std::array<PayloadField, N>& fixed,
                                  PayloadField ParameterDescription::*layout) {
    // Counts the claims on each byte; the bound on owners.size() keeps an oversized field from
    // indexing past the array.
    std::array<int, kMaxPayloadLength> owners{};
    const auto claim = [&](const PayloadField& field) {
        for (std::size_t at = field.offset; at < field.End() && at < owners.size(); ++at) {
            ++owners[at];
        }
        return field.End() <= payloadSize;
    };
    bool inside = true;
    // claim runs before && so that every field is counted, even after one has already failed.
    for (const PayloadField& field : fixed) inside = claim(field) && inside;
    for (const ParameterDescription& row : kParameterDescriptions) {
        inside = claim(row.*layout) && inside;
    }
    // A byte with no owner or with two owners fails; two one-byte fields at offset 8 give
    // owners[8] == 2.
    for (std::size_t at = 0; at < payloadSize; ++at) {
        if (owners[at] != 1) return false;
    }
    return inside;
}
// A change to the payload size, or to a field's offset or width, that leaves a gap or an overlap
// stops the build here.
static_assert(CoversEachByteOnce(SetConfigurationMessage::kPayloadSize,
                                 std::array{kSetReservedB, kSetAntipassbackEnabled},
                                 &ParameterDescription::set));
static_assert(CoversEachByteOnce(CurrentConfigurationMessage::kPayloadSize,
                                 std::array{kFirmwareVersionMajor, kFirmwareVersionMinor,
                                            kFirmwareCrc, kModuleVersionMajor, kModuleVersionMinor,
                                            kReservedA, kCurrentReservedB,
                                            kCurrentAntipassbackEnabled, kLogText},
                                 &ParameterDescription::current));

// Big-endian, the low bits of `value` that fit the field.
void Put(std::uint8_t* payload, PayloadField field, std::uint32_t value) {
    // Walks back from the last byte: 0x1234 in a 2-byte field gives 0x12 then 0x34, and in a
    // 1-byte field only 0x34.
    for (std::size_t at = field.End(); at-- > field.offset; value >>= 8) {
        payload[at] = static_cast<std::uint8_t>(value & 0xFF);
    }
}

std::uint32_t Get(const std::uint8_t* payload, PayloadField field) {
    std::uint32_t value = 0;
    // Shifts in one byte at a time, most significant first, so bytes 0x12, 0x34 read as 0x1234.
    for (std::size_t at = field.offset; at < field.End(); ++at) value = value << 8 | payload[at];
    return value;
}

std::uint8_t Get8(const std::uint8_t* payload, PayloadField field) {
    return static_cast<std::uint8_t>(Get(payload, field));
}

}  // namespace

SetConfigurationMessage BuildSetConfiguration(const ReaderParameters& parameters) {
    SetConfigurationMessage message;
    std::uint8_t* payload = message.payload;
    for (const ParameterDescription& row : kParameterDescriptions) {
        // A parameter the message does not write carries its description's default, whatever the
        // parameters hold for it.
        const std::int32_t value = row.written ? parameters[row.parameter] : row.defaultValue;
        Put(payload, row.set, static_cast<std::uint32_t>(value));
    }
    Put(payload, kSetReservedB, kReservedBSent);
    Put(payload, kSetAntipassbackEnabled, kAntipassbackEnabledSent);
    // Runs last, after every field has been written.
    UpdateCrc(message);
    return message;
}

WrittenConfiguration ReadSetConfiguration(const SetConfigurationMessage& message) {
    const std::uint8_t* payload = message.payload;
    WrittenConfiguration written{};
    for (const ParameterDescription& row : kParameterDescriptions) {
        // Reads every parameter back, written or not, so an unwritten one reads as the default put
        // there.
        written.parameters[row.parameter] = static_cast<std::int32_t>(Get(payload, row.set));
    }
    written.antipassbackEnabled = Get8(payload, kSetAntipassbackEnabled);
    return written;
}

CurrentConfiguration ReadCurrentConfiguration(const CurrentConfigurationMessage& message) {
    const std::uint8_t* payload = message.payload;
    CurrentConfiguration current{};
    current.firmwareVersionMajor = Get8(payload, kFirmwareVersionMajor);
    current.firmwareVersionMinor = Get8(payload, kFirmwareVersionMinor);
    current.firmwareCrc = static_cast<std::uint16_t>(Get(payload, kFirmwareCrc));
    current.moduleVersionMajor = Get8(payload, kModuleVersionMajor);
    current.moduleVersionMinor = Get8(payload, kModuleVersionMinor);
    current.reservedA = Get8(payload, kReservedA);
    current.reservedB = Get8(payload, kCurrentReservedB);
    for (const ParameterDescription& row : kParameterDescriptions) {
        current.parameters[row.parameter] = static_cast<std::int32_t>(Get(payload, row.current));
    }
    current.antipassbackEnabled = Get8(payload, kCurrentAntipassbackEnabled);
    // Copies the whole field, terminator or not; LogText() stops at the first zero.
    std::memcpy(current.logText, payload + kLogText.offset, kLogText.width);
    return current;
}

CurrentConfigurationMessage BuildCurrentConfiguration(const CurrentConfiguration& configuration) {
    CurrentConfigurationMessage message;
    std::uint8_t* payload = message.payload;
    Put(payload, kFirmwareVersionMajor, configuration.firmwareVersionMajor);
    Put(payload, kFirmwareVersionMinor, configuration.firmwareVersionMinor);
    Put(payload, kFirmwareCrc, configuration.firmwareCrc);
    Put(payload, kModuleVersionMajor, configuration.moduleVersionMajor);
    Put(payload, kModuleVersionMinor, configuration.moduleVersionMinor);
    Put(payload, kReservedA, configuration.reservedA);
    Put(payload, kCurrentReservedB, configuration.reservedB);
    for (const ParameterDescription& row : kParameterDescriptions) {
        Put(payload, row.current,
            static_cast<std::uint32_t>(configuration.parameters[row.parameter]));
    }
    Put(payload, kCurrentAntipassbackEnabled, configuration.antipassbackEnabled);
    std::memcpy(payload + kLogText.offset, configuration.logText, kLogText.width);
    UpdateCrc(message);
    return message;
}

std::wstring CurrentConfiguration::LogText() const {
    // The text ends at the first zero byte, or at the field's end when there is none, and is then
    // decoded as ANSI.
    const std::uint8_t* end = std::find(logText, logText + kLogText.width, std::uint8_t{0});
    return DecodeAnsi(logText, static_cast<std::size_t>(end - logText));
}

std::wstring FormatVersion(std::uint8_t major, std::uint8_t minor) {
    // Each part is two digits with zero padding: 1 and 5 give "01.05".
    return FormatWide(L"%02u.%02u", static_cast<unsigned>(major), static_cast<unsigned>(minor));
}

std::wstring FormatFirmwareCrc(std::uint16_t crc) {
    // 42 shows as "0x002A".
    return FormatWide(L"0x%04X", static_cast<unsigned>(crc));
}

}  // namespace orvane

namespace orvane {

std::string DefaultsText(std::string_view antipassbackJoin) {
    std::string written;
    std::string fixed;
    for (const ParameterDescription& row : kParameterDescriptions) {
        // Each value is the default number, a space, and the unit encoded as UTF-8.
        const std::string value = std::to_string(row.defaultValue) + " " + EncodeUtf8(row.unit);
        if (row.written) {
            written += value + ", ";
        } else {
            // Each fixed parameter is preceded by antipassbackJoin, so the fixed ones follow
            // "antipassback on" in the result.
            fixed += " " + std::string(antipassbackJoin) + " " + value;
        }
    }
    // With written defaults A and B and one fixed C, the result reads "A, B, antipassback on
    // <join> C".
    return written + "antipassback on" + fixed;
}

}  // namespace orvane
