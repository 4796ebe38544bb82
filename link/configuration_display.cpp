// What the dialog shows of each received message, and the two write commands.

#include <algorithm>
#include <array>
#include <variant>

#include "diagnostics/trace.h"
#include "foundation/string.h"
#include "link/link_controller.h"
#include "link/parameter_ranges.h"
#include "link/ranged_box.h"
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

// The order "Set Parameters" reads (and traces) the boxes in: every written parameter once.
constexpr std::array kSetParametersReadOrder{Parameter::QueryPeriod, Parameter::RadioPower,
                                             Parameter::PulseWidth, Parameter::PulsePeriod,
                                             Parameter::BufferPeriod};
static_assert(std::is_permutation(kSetParametersReadOrder.begin(), kSetParametersReadOrder.end(),
                                  kWrittenParameters.begin(), kWrittenParameters.end()),
              "\"Set Parameters\" reads every box it writes, once");

// The order the reader's values fill the boxes in: every parameter once.
constexpr std::array kFillOrder{Parameter::RadioPower,  Parameter::BufferPeriod,
                                Parameter::PulseWidth,  Parameter::PulsePeriod,
                                Parameter::QueryPeriod, Parameter::AntipassbackPeriod};
static_assert(std::is_permutation(kFillOrder.begin(), kFillOrder.end(), kAllParameters.begin(),
                                  kAllParameters.end()),
              "every box takes the reader's value");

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
    ShowLog(L"Connected to Reader");
}

void LinkController::ShowConfiguration(const CurrentConfigurationMessage& message) {
    const CurrentConfiguration configuration = ReadCurrentConfiguration(message);
    controls.SetText(kFirmwareVersionEdit, FormatVersion(configuration.firmwareVersionMajor,
                                                         configuration.firmwareVersionMinor));
    controls.SetText(kFirmwareCrcEdit, FormatFirmwareCrc(configuration.firmwareCrc));
    controls.SetText(kModuleVersionEdit, FormatVersion(configuration.moduleVersionMajor,
                                                       configuration.moduleVersionMinor));
    if (AnswersPollAfterSet() && CanApplyReaderValues()) ApplyReaderValues(configuration);
    ShowLog(configuration.LogText());
}

void LinkController::ApplyReaderValues(const CurrentConfiguration& configuration) {
    for (const Parameter parameter : kFillOrder) {
        controls.SetRangedValue(RangeOf(parameter).editId, configuration.parameters[parameter]);
    }
    controls.SetCheck(kAntiPassbackCheck, configuration.AntipassbackOn());
    Trace(true, L"Clearing dirty flag");
    controls.EnableControl(kSetParametersButton, false);
    controls.EnableControl(kSetDefaultsButton, true);
    dirty = false;
}

// An answer to a poll written before the Set message holds the reader's earlier values; the reader
// answers polls in order, so the first configuration after the stale ones, when a poll has gone
// out since the Set, is the first that can hold the new values.
bool LinkController::AnswersPollAfterSet() {
    const bool answersPoll = pollsUnanswered > 0;
    switch (setAnswer) {
        case SetAnswer::None:
            pollsUnanswered = 0;
            return true;
        case SetAnswer::Queued:
            pollsUnanswered = 0;
            return false;
        case SetAnswer::Written:
            if (staleAnswers > 0) {
                --staleAnswers;
                return false;
            }
            if (!answersPoll) return false;  // sent by the reader on its own
            pollsUnanswered = 0;
            setAnswer = SetAnswer::None;
            return true;
    }
    return true;
}

// Reads every box before deciding, so that the trace names each box that refused; the dialog
// explains the first.
void LinkController::OnSetParameters() {
    ReaderParameters parameters = kDefaultParameters;
    std::optional<int> refused;
    for (const Parameter parameter : kSetParametersReadOrder) {
        const int box = RangeOf(parameter).editId;
        const std::optional<std::int32_t> value = ReadEditInteger(box);
        if (value) parameters[parameter] = *value;
        if (!value && !refused) refused = box;
    }
    if (refused) {
        const ParameterRange& range = *FindParameterRange(*refused);
        controls.ShowInvalidValue(
            *refused, FormatWide(L"%s must be a whole number from %d to %d %s.", range.label,
                                 range.minimum, range.maximum, range.unit));
        return;
    }
    QueueMessage(BuildSetConfiguration(parameters));
    setAnswer = SetAnswer::Queued;
    setMessageIndex = messagesQueued - 1;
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

void LinkController::OnSpinStep(int spinId, std::int32_t position, std::int32_t delta) {
    const ParameterRange* range = FindParameterRange(spinId);
    if (range == nullptr || range->spinId != spinId) return;
    // Both numbers as unsigned 32-bit values: -1 shows as 4294967295.
    const auto from = static_cast<std::uint32_t>(position);
    const std::uint32_t to = from + static_cast<std::uint32_t>(delta);
    Trace(true, L"Changing %s from %u to %u %s.", range->traceName, from, to, range->unit);
    controls.SetRangedValue(range->editId, SteppedValue(position, delta));
    OnParameterEdited();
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
