// What the dialog shows of each received message, and the two write commands.

#include <array>
#include <variant>

#include "diagnostics/trace.h"
#include "link/link_controller.h"
#include "link/parameter_ranges.h"
#include "protocol/configuration.h"

namespace orvane {
namespace {

// The connected look, for every message received. "Set Parameters" is left as it is.
constexpr std::array kConnectedDisabled{kAntiPassbackCheck, kReprogramButton,
                                        kAntipassbackPeriodSpin};
constexpr std::array kConnectedEnabled{
    kSetDefaultsButton,      kPauseButton,       kClearButton,
    kPulseWidthEdit,         kFirmwareCrcEdit,   kFirmwareVersionEdit,
    kPulsePeriodEdit,        kRadioPowerEdit,    kLogEdit,
    kAntipassbackPeriodEdit, kModuleVersionEdit, kQueryPeriodEdit,
    kBufferPeriodEdit,       kBufferPeriodSpin,  kPulseWidthSpin,
    kPulsePeriodSpin,        kRadioPowerSpin,    kQueryPeriodSpin,
};

constexpr const wchar_t* kSetDefaultsFormat =
    L"Set Default Parameters CRC should be:0x%04X on %u bytes.";

}  // namespace

void LinkController::ApplyReceivedMessage(const ReaderMessage& message) {
    ShowConnected();
    const auto* configuration = std::get_if<CurrentConfigurationMessage>(&message);
    if (configuration == nullptr) {
        Trace(true, L"Unexcepted message type, expecting CurrentConfiguration.");
        return;
    }
    ShowConfiguration(*configuration);
}

void LinkController::ShowConnected() {
    controls.SetCheck(kConnectedCheck, true);
    for (const int id : kConnectedDisabled) controls.EnableControl(id, false);
    for (const int id : kConnectedEnabled) controls.EnableControl(id, true);
    controls.SetText(kLogEdit, L"Connected to Reader");
}

void LinkController::ShowConfiguration(const CurrentConfigurationMessage& message) {
    const CurrentConfiguration configuration = ReadCurrentConfiguration(message);
    controls.SetText(kFirmwareVersionEdit, FormatVersion(configuration.firmwareVersionMajor,
                                                         configuration.firmwareVersionMinor));
    controls.SetText(kFirmwareCrcEdit, FormatFirmwareCrc(configuration.firmwareCrc));
    controls.SetText(kModuleVersionEdit, FormatVersion(configuration.moduleVersionMajor,
                                                       configuration.moduleVersionMinor));
    if (CanApplyReaderValues()) ApplyReaderValues(configuration);
    controls.SetText(kLogEdit, configuration.LogText());
}

void LinkController::ApplyReaderValues(const CurrentConfiguration& configuration) {
    controls.SetRangedValue(kRadioPowerEdit, configuration.radioPower);
    controls.SetRangedValue(kBufferPeriodEdit, configuration.bufferPeriod);
    controls.SetRangedValue(kPulseWidthEdit, configuration.pulseWidth);
    controls.SetRangedValue(kPulsePeriodEdit, configuration.pulsePeriod);
    controls.SetRangedValue(kQueryPeriodEdit, configuration.queryPeriod);
    controls.SetCheck(kAntiPassbackCheck, configuration.AntipassbackOn());
    controls.SetRangedValue(kAntipassbackPeriodEdit, configuration.antipassbackPeriod);
    Trace(true, L"Clearing dirty flag");
    controls.EnableControl(kSetParametersButton, false);
    controls.EnableControl(kSetDefaultsButton, true);
    dirty = false;
}

// Reads every box before deciding, so that the trace names each box that refused.
void LinkController::OnSetParameters() {
    const std::optional<std::int32_t> queryPeriod = ReadEditInteger(kQueryPeriodEdit);
    const std::optional<std::int32_t> radioPower = ReadEditInteger(kRadioPowerEdit);
    const std::optional<std::int32_t> pulseWidth = ReadEditInteger(kPulseWidthEdit);
    const std::optional<std::int32_t> pulsePeriod = ReadEditInteger(kPulsePeriodEdit);
    const std::optional<std::int32_t> bufferPeriod = ReadEditInteger(kBufferPeriodEdit);
    if (!queryPeriod || !radioPower || !pulseWidth || !pulsePeriod || !bufferPeriod) {
        controls.Beep();
        return;
    }
    QueueMessage(BuildSetConfiguration(
        ReaderParameters{*radioPower, *queryPeriod, *pulseWidth, *pulsePeriod, *bufferPeriod}));
    changesSent = true;
    controls.EnableControl(kSetParametersButton, false);
}

std::optional<std::int32_t> LinkController::ReadEditInteger(int control) {
    const ParameterRange& range = *FindParameterRange(control);
    const std::wstring text = controls.GetText(control);
    const std::optional<std::int64_t> number = ParseBoxNumber(text);
    if (text.empty()) {
        Trace(true, L"Set Parameters refused: %s is empty.", range.label);
        return std::nullopt;
    }
    if (!number) {
        Trace(true, L"Set Parameters refused: %s \"%s\" is not a number.", range.label,
              text.c_str());
        return std::nullopt;
    }
    if (!range.Contains(*number)) {
        Trace(true, L"Set Parameters refused: %s \"%s\" is outside %d to %d %s.", range.label,
              text.c_str(), range.minimum, range.maximum, range.unit);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

void LinkController::OnSetDefaults() {
    const SetConfigurationMessage message = BuildSetConfiguration(kDefaultParameters);
    const unsigned crc = message.header.Crc();
    const unsigned length = message.header.PayloadLength();
    Trace(true, kSetDefaultsFormat, crc, length);
    TraceBytes(true, kSetDefaultsFormat, length, message.payload, crc, length);
    QueueMessage(message);
}

void LinkController::OnParameterEdited() {
    if (dirty) return;
    Trace(true, L"Setting dirty flag");
    dirty = true;
    changesSent = false;
    controls.EnableControl(kSetParametersButton, true);
    controls.EnableControl(kSetDefaultsButton, true);
}

}  // namespace orvane
