#include "link/link_controller.h"

#include <array>
#include <utility>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/elapsed_clock.h"
#include "serial/network_ports.h"
#include "serial/open_failure.h"

namespace orvane {
namespace {

// Controls the disconnected look disables: every push button but Exit, the AntiPassback check box,
// every edit box including the Log box, and every spin.
constexpr std::array kDisconnectedDisabled{
    kAntiPassbackCheck,
    kReprogramButton,
    kSetParametersButton,
    kSetDefaultsButton,
    kPauseButton,
    kClearButton,
    kPulseWidthEdit,
    kFirmwareCrcEdit,
    kFirmwareVersionEdit,
    kPulsePeriodEdit,
    kRadioPowerEdit,
    kLogEdit,
    kAntipassbackPeriodEdit,
    kModuleVersionEdit,
    kQueryPeriodEdit,
    kBufferPeriodEdit,
    kBufferPeriodSpin,
    kPulseWidthSpin,
    kPulsePeriodSpin,
    kAntipassbackPeriodSpin,
    kRadioPowerSpin,
    kQueryPeriodSpin,
};

constexpr const wchar_t* kStartupPortText = L"USB Serial Port";

// The "Sending ..." formats, by the message's index in ReaderMessage.
constexpr std::array<const wchar_t*, std::variant_size_v<ReaderMessage>> kSendingFormats{
    L"Sending GetConfigurationMessage",
    L"Sending SetConfigurationMessage",
    L"Sending CurrentConfigurationMessage",
};

}  // namespace

const wchar_t* LinkStateName(LinkState state) {
    switch (state) {
        case LinkState::Unopened:
            return L"Unopened";
        case LinkState::Open:
            return L"Open";
        case LinkState::Connected:
            return L"Connected";
    }
    return L"?";
}

LinkController::LinkController(DialogControls& dialogControls, Clock clockSource)
    : controls(dialogControls),
      clock(clockSource ? std::move(clockSource) : Clock{&ElapsedMilliseconds}) {}

LinkController::~LinkController() {
    {
        MutexGuard guard(mutex);
        sendQueue.clear();
        receiveQueue.clear();
    }
    port.Close();
}

void LinkController::OnTimer() {
    Tick();
    ShowPendingMessages();
}

void LinkController::Tick() {
    CloseGonePort();
    if (!port.IsOpen()) {
        ReopenSelectedPort();
        // A Connected link whose new port did not open must still time out, or it would stay
        // "Connected" with no port for ever.
        if (!port.IsOpen()) CheckForLostLink();
        return;
    }
    if (!parser) parser.emplace();
    DrainReceivedBytes();
    ProcessReceivedMessages();
    PollIfDue();
    SendOneMessage();
}

// A port whose device went away stays open on a dead descriptor, and while the link is not
// Connected no time-out would ever close it. Closing it lets the re-open step find the device
// again. A Connected link is lost at once rather than ten seconds later.
void LinkController::CloseGonePort() {
    if (!port.IsOpen() || !port.DeviceGone()) return;
    Trace(true, L"Serial port device gone, closing: %s", DecodeUtf8(port.DevicePath()).c_str());
    if (linkState == LinkState::Connected) {
        Trace(true, L"Lost connection @  %u: the port's device is gone", clock());
        LoseLink(LostReason::DeviceGone);
        return;
    }
    port.Close();
    DropQueuedMessages();
    ForgetPollsInFlight();
    ForgetReader();
}

void LinkController::ReopenSelectedPort() {
    Trace(false, L"Attempting to re-open serial port.");
    const int selection = controls.PortSelection();
    if (selection < 0) return;
    const std::wstring text = controls.PortEntryText(selection);
    if (!text.empty()) OpenSelectedPort(text);
}

void LinkController::DrainReceivedBytes() {
    std::uint8_t byte = 0;
    while (port.GetState() == SerialPort::State::Opened && port.Ring().Get(byte)) {
        std::optional<ReaderMessage> message = parser->Feed(byte);
        if (!message) continue;
        {
            MutexGuard guard(mutex);
            receiveQueue.push_back(*message);
            lastReceiveTime = clock();
        }
        SetLinkState(LinkState::Connected);
    }
}

void LinkController::ProcessReceivedMessages() {
    while (std::optional<ReaderMessage> message = TakeFront(receiveQueue)) {
        ApplyReceivedMessage(*message);
    }
    CheckForLostLink();
}

void LinkController::CheckForLostLink() {
    const std::uint32_t now = clock();
    std::uint32_t received = 0;
    {
        MutexGuard guard(mutex);
        received = lastReceiveTime;
    }
    const std::uint32_t silence = now - received;
    if (silence <= kLinkTimeout || linkState != LinkState::Connected) return;
    const float seconds = static_cast<float>(silence) / 1000.0f;
    Trace(true, L"Lost connection @  %u after %.2f seconds", clock(), static_cast<double>(seconds));
    LoseLink(LostReason::Silent);
}

void LinkController::LoseLink(LostReason reason) {
    lostReason = reason;
    ShowDisconnected();
    if (port.IsOpen()) port.Close();
    DropQueuedMessages();
    ForgetPollsInFlight();
    setAnswer = SetAnswer::None;
    // The next reader found may be another one on the same port: its first configuration fills
    // every box, as at start-up, and edits not yet sent are given up.
    FinishInitialization();
    ForgetReader();
    SetLinkState(LinkState::Unopened);
}

void LinkController::ForgetReader() {
    ++readerEpoch;
    readerAntipassback.reset();
    editedSinceWrite.clear();
}

void LinkController::PollIfDue() {
    if (clock() - lastPollTime <= kPollInterval) return;
    PollReader();
    lastPollTime = clock();
}

void LinkController::SendOneMessage() {
    const std::optional<ReaderMessage> message = TakeFront(sendQueue);
    if (!message) return;
    const std::span<const std::uint8_t> bytes = FrameBytes(*message);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    TraceBytes(false, kSendingFormats[message->index()], count, bytes.data());
    // A failed write is not retried: the next poll asks again. A failed write of the user's is
    // said, and its answer no longer awaited.
    const bool written = port.Write(bytes.data(), count);
    NoteMessageWritten(*message);
    if (!written && std::holds_alternative<SetConfigurationMessage>(*message)) {
        setAnswer = SetAnswer::None;
        Tell(link_texts::kWriteFailed);
    }
    ++messagesSent;
}

// Counts the polls written and notes when the message of "Set Parameters" went out, for
// AnswersPollAfterSet.
void LinkController::NoteMessageWritten(const ReaderMessage& message) {
    if (std::holds_alternative<GetConfigurationMessage>(message)) ++pollsUnanswered;
    if (setAnswer != SetAnswer::Queued || messagesSent != setMessageIndex) return;
    setAnswer = SetAnswer::Written;
    staleAnswers = pollsUnanswered;
    pollsUnanswered = 0;
}

// Whatever is still queued was meant for the reader on the port that closed; written to the next
// port it could reach another reader.
void LinkController::DropQueuedMessages() {
    std::size_t dropped = 0;
    {
        MutexGuard guard(mutex);
        dropped = sendQueue.size();
        sendQueue.clear();
    }
    if (dropped == 0) return;
    messagesQueued -= dropped;
    Trace(true, L"Port closed: dropped %u queued message(s) not yet written.",
          static_cast<unsigned>(dropped));
    if (setAnswer != SetAnswer::Queued) return;
    setAnswer = SetAnswer::None;
    Tell(link_texts::kWriteDropped);
}

void LinkController::ForgetPollsInFlight() {
    staleAnswers = 0;
    pollsUnanswered = 0;
}

std::optional<ReaderMessage> LinkController::TakeFront(std::deque<ReaderMessage>& queue) {
    MutexGuard guard(mutex);
    if (queue.empty()) return std::nullopt;
    ReaderMessage front = queue.front();
    queue.pop_front();
    return front;
}

void LinkController::OnPortSelChange() {
    const int selection = controls.PortSelection();
    const std::wstring text = selection >= 0 ? controls.PortEntryText(selection) : std::wstring{};
    ForgetReader();
    lostReason = LostReason::None;
    if (port.IsOpen()) {
        controls.StopTickTimer();
        DropQueuedMessages();  // meant for the reader on the port being replaced
        std::uint32_t lastError = 0;
        const bool opened = port.Open(text, lastError);
        ForgetPollsInFlight();
        ReportOpenResult(opened, lastError);
    } else {
        OpenSelectedPort(text);
    }
    controls.StartTickTimer();
    ShowPendingMessages();
}

bool LinkController::OpenSelectedPort(const std::wstring& text) {
    std::uint32_t lastError = 0;
    const bool opened = port.Open(text, lastError);
    ReportOpenResult(opened, lastError);
    if (!opened) return false;
    Trace(false, L"Serial Port opened.");
    SetLinkState(LinkState::Open);
    return true;
}

void LinkController::OpenStartupPort() {
    const int count = controls.PortCount();
    for (int index = 0; index < count; ++index) {
        const std::wstring text = controls.PortEntryText(index);
        // A network port's name is the user's own and may hold the words of a local port.
        if (text.find(kStartupPortText) == std::wstring::npos || NetworkUrlOfPortText(text)) {
            continue;
        }
        controls.SelectPort(index);
        OpenAtStartup(text);
        return;
    }
}

void LinkController::OpenAtStartup(const std::wstring& portText) {
    std::uint32_t lastError = 0;
    const bool opened = port.Open(portText, lastError);
    ReportOpenResult(opened, lastError);
    controls.StartTickTimer();
}

// Shows why the port did not open (or that it did) below "Disconnected from Reader", once per
// change of reason.
void LinkController::ReportOpenResult(bool opened, std::uint32_t lastError) {
    std::pair<std::uint32_t, std::string> result{0, port.DevicePath()};
    if (!opened) result = {lastError, port.AttemptedPath()};
    // Once the port opens again, that its device went away no longer explains anything.
    const bool goneExplained = opened && lostReason == LostReason::DeviceGone;
    if (goneExplained) lostReason = LostReason::None;
    if (reportedOpenResult == result && !goneExplained) return;
    reportedOpenResult = result;
    if (logText == kDisconnectedText) ShowLog(logText);
}

void LinkController::ShowLog(std::wstring text) {
    logText = std::move(text);
    const bool explained = logText == kDisconnectedText;
    controls.ShowLog({logText, explained ? DisconnectedExplanation() : std::wstring()});
}

std::wstring LinkController::DisconnectedExplanation() const {
    if (reportedOpenResult && reportedOpenResult->first != 0) {
        return ExplainOpenFailure(reportedOpenResult->first, reportedOpenResult->second);
    }
    if (lostReason == LostReason::Silent) return link_texts::kSilentExplanation;
    if (lostReason == LostReason::DeviceGone) return link_texts::kDeviceGoneExplanation;
    if (controls.PortSelection() >= 0) return {};
    return NoPortHint(aliasFolder);
}

void LinkController::QueueMessage(const ReaderMessage& message) {
    MutexGuard guard(mutex);
    sendQueue.push_back(message);
    ++messagesQueued;
}

void LinkController::PollReader() { QueueMessage(GetConfigurationMessage{}); }

void LinkController::SetLinkState(LinkState newState) {
    if (linkState == newState) return;
    Trace(true, L"%s -> %s", LinkStateName(linkState), LinkStateName(newState));
    linkState = newState;
    if (newState == LinkState::Connected) lostReason = LostReason::None;
}

void LinkController::DisableControls(std::span<const ControlId> ids) {
    const int focused = controls.FocusedControl();
    bool focusedAmongThem = false;
    for (const int id : ids) {
        if (id == focused) {
            focusedAmongThem = true;
            continue;
        }
        controls.EnableControl(id, false);
    }
    if (!focusedAmongThem) return;
    controls.FocusNextTabStop(focused);
    controls.EnableControl(focused, false);
}

void LinkController::Tell(std::wstring message) { pendingMessages.push_back(std::move(message)); }

void LinkController::ShowPendingMessages() {
    if (informing) return;
    informing = true;
    while (!pendingMessages.empty()) {
        const std::wstring message = std::move(pendingMessages.front());
        pendingMessages.pop_front();
        Trace(true, L"Telling the user: %s", message.c_str());
        controls.Inform(message);
    }
    informing = false;
}

void LinkController::ShowDisconnected() {
    controls.SetCheck(kConnectedCheck, false);
    DisableControls(kDisconnectedDisabled);
    ShowLog(kDisconnectedText);
}

void LinkController::FinishInitialization() {
    dirty = true;
    changesSent = true;
    editedSinceWrite.clear();
}

}  // namespace orvane
