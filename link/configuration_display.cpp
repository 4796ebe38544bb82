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

// The connected look, for every message received. "Set Parameters" is left as it is; a parameter
// the dialog does not write shows the reader's value in its box but cannot be stepped.
constexpr std::array kConnectedDisabled =
    JoinControls(std::array{kAntiPassbackCheck, kReprogramButton}, kFixedSpins);
constexpr std::array kConnectedEnabled =
    JoinControls(std::array{kSetDefaultsButton, kPauseButton, kClearButton, kFirmwareCrcEdit,
                            kFirmwareVersionEdit, kLogEdit, kModuleVersionEdit},
                 kParameterBoxes, kSteppedSpins);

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
    DisableControls(kConnectedDisabled);
    for (const int id : kConnectedEnabled) controls.EnableControl(id, true);
    ShowLog(L"Connected to Reader");
}

void LinkController::ShowConfiguration(const CurrentConfigurationMessage& message) {
    const CurrentConfiguration configuration = ReadCurrentConfiguration(message);
    readerAntipassback.emplace(configuration.AntipassbackOn(),
                               configuration.parameters[Parameter::AntipassbackPeriod]);
    controls.SetText(kFirmwareVersionEdit, FormatVersion(configuration.firmwareVersionMajor,
                                                         configuration.firmwareVersionMinor));
    controls.SetText(kFirmwareCrcEdit, FormatFirmwareCrc(configuration.firmwareCrc));
    controls.SetText(kModuleVersionEdit, FormatVersion(configuration.moduleVersionMajor,
                                                       configuration.moduleVersionMinor));
    const bool writeAwaited = setAnswer == SetAnswer::Written;
    const bool answersWrite = AnswersPollAfterSet();
    if (writeAwaited && answersWrite) {
        std::wstring kept = KeptValuesMessage(writtenValues, configuration);
        if (!kept.empty()) Tell(std::move(kept));
    }
    if (answersWrite && CanApplyReaderValues()) ApplyReaderValues(configuration);
    ShowLog(configuration.LogText());
}

// A box the user stepped since the last write keeps the user's value, which is then still to be
// written.
void LinkController::ApplyReaderValues(const CurrentConfiguration& configuration) {
    for (const Parameter parameter : kFillOrder) {
        const ParameterRange& range = RangeOf(parameter);
        if (editedSinceWrite.contains(range.editId)) {
            Trace(true, L"Keeping the edit of %s made since the write.", range.label);
            continue;
        }
        controls.SetRangedValue(range.editId, configuration.parameters[parameter]);
    }
    controls.SetCheck(kAntiPassbackCheck, configuration.AntipassbackOn());
    controls.EnableControl(kSetDefaultsButton, true);
    if (!editedSinceWrite.empty()) {
        editedSinceWrite.clear();
        changesSent = false;
        controls.EnableControl(kSetParametersButton, true);
        return;
    }
    Trace(true, L"Clearing dirty flag");
    DisableControls(std::array{kSetParametersButton});
    dirty = false;
}

std::wstring KeptValuesMessage(const ReaderParameters& written,
                               const CurrentConfiguration& reader) {
    std::wstring lines;
    for (const Parameter parameter : kFillOrder) {
        const ParameterRange& range = RangeOf(parameter);
        const std::int32_t kept = reader.parameters[parameter];
        if (!range.written || kept == written[parameter]) continue;
        lines += FormatWide(L"\n%s %d %s (written: %d %s)", range.label, static_cast<int>(kept),
                            range.unit, static_cast<int>(written[parameter]), range.unit);
    }
    const unsigned period = static_cast<unsigned>(reader.parameters[Parameter::AntipassbackPeriod]);
    if (!reader.AntipassbackOn() || period != kAntipassbackPeriodSent) {
        lines += FormatWide(L"\nAntiPassback %s with %u sec (written: on with %u sec)",
                            reader.AntipassbackOn() ? L"on" : L"off", period,
                            static_cast<unsigned>(kAntipassbackPeriodSent));
    }
    return lines.empty() ? std::wstring{} : link_texts::kValuesKept + lines;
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
    if (QueueWrite(BuildSetConfiguration(parameters), parameters)) {
        DisableControls(std::array{kSetParametersButton});
    }
    ShowPendingMessages();
}

void LinkController::AwaitAnswerToLastQueued(const ReaderParameters& written) {
    setAnswer = SetAnswer::Queued;
    setMessageIndex = messagesQueued - 1;
    changesSent = true;
    writtenValues = written;
    editedSinceWrite.clear();
}

std::wstring LinkController::WriteRefusal() {
    CloseGonePort();  // a Connected link whose device is gone is lost now
    if (linkState != LinkState::Connected || !port.IsOpen()) {
        return lostReason == LostReason::DeviceGone ? link_texts::kWriteRefusedDeviceGone
                                                    : link_texts::kWriteRefusedNotConnected;
    }
    if (!readerAntipassback) return link_texts::kWriteRefusedNotRead;
    return {};
}

bool LinkController::QueueWrite(const SetConfigurationMessage& message,
                                const ReaderParameters& written) {
    if (const std::wstring refusal = WriteRefusal(); !refusal.empty()) {
        Trace(true, L"Write refused: %s", refusal.c_str());
        Tell(refusal);
        return false;
    }
    if (!ConfirmAntipassbackChange()) return false;
    QueueMessage(message);
    AwaitAnswerToLastQueued(written);
    return true;
}

// The box is a modal loop in which the timer ticks on: the link may be lost (and the queue
// dropped) before the user answers, and a yes must not then reach whichever reader comes next.
bool LinkController::ConfirmAntipassbackChange() {
    if (!readerAntipassback) return true;
    const std::wstring question =
        AntipassbackQuestion(readerAntipassback->first, readerAntipassback->second);
    if (question.empty()) return true;
    const std::uint64_t askedAbout = readerEpoch;
    if (!controls.Confirm(question)) {
        Trace(true, L"Write cancelled by the user: the reader's antipassback stays.");
        return false;
    }
    // The answer was about the reader on the port when the box opened, and about no other.
    if (askedAbout == readerEpoch && WriteRefusal().empty()) return true;
    Trace(true, L"Write cancelled: the link was lost while the user was asked.");
    Tell(link_texts::kWriteRefusedLinkChanged);
    return false;
}

std::wstring AntipassbackQuestion(bool enabledOnReader, unsigned periodOnReader) {
    if (enabledOnReader && periodOnReader == kAntipassbackPeriodSent) return {};
    return FormatWide(
        L"AntiPassback is %s with %u sec on the reader; this write sets it on with "
        L"%u sec. Write anyway?",
        enabledOnReader ? L"on" : L"off", periodOnReader,
        static_cast<unsigned>(kAntipassbackPeriodSent));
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
    if (QueueWrite(message, kDefaultParameters)) {
        const unsigned crc = message.header.Crc();
        const unsigned length = message.header.PayloadLength();
        Trace(true, kSetDefaultsFormat, crc, length);
        TraceBytes(true, kSetDefaultsFormat, length, message.payload, crc, length);
        // The boxes then show the defaults as the reader holds them, whatever they showed before.
        dirty = true;
    }
    ShowPendingMessages();
}

void LinkController::OnSpinStep(int spinId, std::int32_t position, std::int32_t delta) {
    const ParameterRange* range = FindParameterRange(spinId);
    if (range == nullptr || range->spinId != spinId) return;
    // Both numbers as unsigned 32-bit values: -1 shows as 4294967295.
    const auto from = static_cast<std::uint32_t>(position);
    const std::uint32_t to = from + static_cast<std::uint32_t>(delta);
    Trace(true, L"Changing %s from %u to %u %s.", range->traceName, from, to, range->unit);
    controls.SetRangedValue(range->editId, SteppedValue(position, delta));
    editedSinceWrite.insert(range->editId);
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
