#pragma once
// The link to the reader and the configuration display: the 100 ms tick that opens and re-opens
// the port, turns received bytes into messages, shows them, polls the reader, sends queued
// messages and tracks the link state; and the two write commands. Plain C++; it reaches the
// dialog's controls only through DialogControls and reads time through an injectable clock.
//
// Every member runs on the dialog's thread; only the port's receive thread runs beside it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "foundation/mutex.h"
#include "link/dialog_controls.h"
#include "protocol/configuration.h"
#include "protocol/frame_parser.h"
#include "protocol/link_timing.h"
#include "protocol/reader_message.h"
#include "serial/serial_port.h"

namespace orvane {

/// The question asked before a write that changes the reader's antipassback (every write sets it
/// on with 60 sec): "AntiPassback is off with 120 sec on the reader; this write sets it on with 60
/// sec. Write anyway?"; empty when the reader already has it on with 60 sec.
std::wstring AntipassbackQuestion(bool enabledOnReader, unsigned periodOnReader);

/// The texts the link tells the user in a message box (DialogControls::Inform) or below
/// "Disconnected from Reader", shared by both front-ends.
namespace link_texts {
/// A write refused because the link is down (no port open, or not Connected).
inline constexpr const wchar_t* kWriteRefusedNotConnected =
    L"Nothing was written: the reader is not connected.\nWrite again once \"Connected\" is "
    L"ticked and the reader's values are shown.";
/// A write refused because the reader's port went away (unplugged).
inline constexpr const wchar_t* kWriteRefusedDeviceGone =
    L"Nothing was written: the reader's port went away (unplugged, or its adapter lost "
    L"power).\nPlug the reader in again and write once \"Connected\" is ticked.";
/// A write refused because no configuration of this reader has been received yet.
inline constexpr const wchar_t* kWriteRefusedNotRead =
    L"Nothing was written: the reader's values have not been read yet.\nWrite again once they "
    L"are shown.";
/// A yes to the antipassback question that came after the link was lost or the port changed.
inline constexpr const wchar_t* kWriteRefusedLinkChanged =
    L"Nothing was written: the link to the reader was lost (or another port was chosen) while "
    L"you were asked.\nWrite again once \"Connected\" is ticked and the reader's values are "
    L"shown.";
/// A queued write dropped because its port closed before it went out.
inline constexpr const wchar_t* kWriteDropped =
    L"Nothing was written: the reader's port closed before the write went out.\nWrite again once "
    L"\"Connected\" is ticked and the reader's values are shown.";
/// A write the port failed to send.
inline constexpr const wchar_t* kWriteFailed =
    L"The write did not reach the reader: the port failed to send it.\nCheck the cable, then "
    L"write again once \"Connected\" is ticked.";
/// The first line of the message naming the values a reader kept after a write; one line per
/// value follows.
inline constexpr const wchar_t* kValuesKept =
    L"The reader did not take every value written; it kept these:";
/// Below "Disconnected from Reader" after the reader fell silent.
inline constexpr const wchar_t* kSilentExplanation =
    L"The reader stopped answering: nothing came from it for 10 seconds.\nCheck that the reader "
    L"has power and that its cable is plugged in at both ends.\nThe port is opened again until "
    L"the reader answers.";
/// Below "Disconnected from Reader" after the reader's port went away.
inline constexpr const wchar_t* kDeviceGoneExplanation =
    L"The reader's port went away (unplugged, or its adapter lost power).\nPlug the reader in "
    L"again; the port is opened again by itself.";
}  // namespace link_texts

/// The values a reader kept after a write of `written` (with antipassback on with 60 sec): the
/// line link_texts::kValuesKept, then one line per value ("Radio Power 18 dBm (written: 25
/// dBm)"); empty when `reader` shows every written value.
std::wstring KeptValuesMessage(const ReaderParameters& written, const CurrentConfiguration& reader);

enum class LinkState { Unopened = 0, Open = 1, Connected = 2 };
/// "Unopened", "Open", "Connected".
const wchar_t* LinkStateName(LinkState state);

inline constexpr unsigned kTimerId = 1000;

class LinkController {
public:
    using Clock = std::function<std::uint32_t()>;

    /// `clock` defaults to ElapsedMilliseconds. Throws the mutex's Exception when the link mutex
    /// cannot be made.
    explicit LinkController(DialogControls& controls, Clock clock = {});
    ~LinkController();  // drops both queues, then closes the port
    LinkController(const LinkController&) = delete;
    LinkController& operator=(const LinkController&) = delete;

    // Handlers of the dialog's events.

    /// The 100 ms tick. With the port closed it tries to open the selected Port entry (when there
    /// is a non-empty selection); when that fails it runs only the lost-link check (a Connected
    /// link whose new choice of port did not open still times out) and ends. Otherwise it feeds
    /// every byte the ring holds to the frame parser (each good frame queued, stamped and making
    /// the link Connected), shows every received message, declares the link lost after more than
    /// kLinkTimeout ms of silence while Connected (disconnected look, port closed, Unopened, both
    /// display flags set as at start-up so that the next reader found fills every box), queues a
    /// poll when more than kPollInterval ms passed since the last one, and writes at most one
    /// queued message.
    /// A port whose device is gone is closed first; a Connected link is then lost at once, as
    /// after the time-out, with the device's loss as the reason. Messages for the user that
    /// arose in the tick (a write dropped or failed, values the reader kept) are shown at its
    /// end, never inside another message box. Never throws but for the link mutex's Exception.
    void OnTimer();
    /// A new choice in the Port combo box: with a port open, stops the tick and opens the choice
    /// in its place without changing the link state; with none, opens it and moves to Open on
    /// success. Either way the tick is started again. What was known of the reader on the old
    /// port (its antipassback, a pending question's answer) no longer applies.
    void OnPortSelChange();
    /// "Set Parameters": queues a SetConfigurationMessage built from the five parameter boxes,
    /// sets `changesSent` and disables the button (handing the focus on first). From then on only a
    /// configuration that answers a poll written after that message fills the boxes; earlier
    /// answers show everything else. When a box is empty, holds no number or one outside its range
    /// (parameter_ranges.h) it traces each box that refused, has the dialog explain the first
    /// (ShowInvalidValue) and changes nothing. Both writes are refused with a message (Inform,
    /// link_texts) and nothing queued when the link is not Connected, its port is not open or its
    /// device is gone (the link is then lost at once), or no configuration of this reader was
    /// received yet. Both writes set antipassback on with 60 sec: when the last configuration
    /// received says the reader has it otherwise, the dialog first asks (Confirm with
    /// AntipassbackQuestion); on a no nothing is queued or changed; on a yes after the link was
    /// lost or the port changed while the box was shown, the write is refused with a message. When
    /// the configuration that answers the first poll after the write does not show the values
    /// written, the user is told which values the reader kept (KeptValuesMessage).
    void OnSetParameters();
    /// "Set Defaults": traces the defaults' CRC with a dump of their payload and queues them. As
    /// after "Set Parameters", the first configuration that answers a poll written after them
    /// fills every box with what the reader then holds (`dirty` and `changesSent` set).
    /// After either write, a box the user stepped with its spin before that answer keeps the
    /// user's value: the answer fills the others, and the edit stays to be written (`dirty`,
    /// "Set Parameters" enabled).
    void OnSetDefaults();
    /// The flag step of a spin press: the first edit after the display cleared `dirty` traces
    /// "Setting dirty flag", sets `dirty`, clears `changesSent` and enables buttons 11 and 13.
    void OnParameterEdited();
    /// A press of the spin `spinId` (a parameter's, or nothing happens) at `position` asking to
    /// move by `delta`: traces "Changing <name> from %u to %u <unit>." with the position and the
    /// sum (both as unsigned 32-bit numbers, before any clamping), has the box show
    /// SteppedValue(position, delta) through SetRangedValue, then OnParameterEdited. The front-end
    /// lets the spin apply the step.
    void OnSpinStep(int spinId, std::int32_t position, std::int32_t delta);

    /// The start-up choice of the port list, once it is filled: selects the first entry whose text
    /// contains "USB Serial Port" and is no network port's (NetworkUrlOfPortText) and opens it
    /// (OpenAtStartup). With none, nothing is selected or
    /// opened and the tick does not start.
    void OpenStartupPort();
    /// SerialPort::Open with the entry's text (result not looked at, state unchanged), then the
    /// tick starts.
    void OpenAtStartup(const std::wstring& portText);
    /// Where the no-port advice of the Log box says port aliases are read from (empty, the
    /// default: DefaultAliasFolder()).
    void SetAliasFolder(std::string folder) { aliasFolder = std::move(folder); }
    /// The end of the dialog's initialisation: both flags true, and no box kept from the next
    /// configuration's values.
    void FinishInitialization();

    /// The disconnected look: "Connected" cleared, every control but the Port list, Exit and
    /// "Connected" disabled (a disabled control that had the focus hands it on first),
    /// "Disconnected from Reader" in the Log box. Until the Log box gets another text, the
    /// explanation below it says why: the open failure of the selected port (ExplainOpenFailure),
    /// else why the link was lost (the reader fell silent, its port went away), else, with no
    /// port chosen, the no-port hint (NoPortHint); it follows every change of these.
    void ShowDisconnected();
    /// Appends to the send queue (under the link mutex); the tick writes one message at a time.
    /// What is still queued when the port closes (lost link, device gone, another port chosen)
    /// is dropped, with a trace line: it was meant for the reader on that port.
    void QueueMessage(const ReaderMessage& message);

    LinkState GetLinkState() const { return linkState; }
    bool Dirty() const { return dirty; }
    bool ChangesSent() const { return changesSent; }
    SerialPort& Port() { return port; }
    /// How many queued messages the tick has handed to the port so far, written or not.
    std::uint64_t MessagesSent() const { return messagesSent; }

private:
    enum class LostReason { None, Silent, DeviceGone };

    void Tick();
    // The tick's steps.
    void CloseGonePort();
    void ReopenSelectedPort();
    void DrainReceivedBytes();
    void ProcessReceivedMessages();
    void CheckForLostLink();
    /// The lost link: the disconnected look with `reason` below it, port closed, queues and
    /// what was known of the reader dropped, Unopened.
    void LoseLink(LostReason reason);
    /// The port or the reader behind it changed: what was known of the reader no longer applies.
    void ForgetReader();
    void PollIfDue();
    void SendOneMessage();

    bool OpenSelectedPort(const std::wstring& text);
    void ReportOpenResult(bool opened, std::uint32_t lastError);
    void ShowLog(std::wstring text);
    /// Why the link is down, for the lines below "Disconnected from Reader".
    std::wstring DisconnectedExplanation() const;
    void PollReader();
    void SetLinkState(LinkState newState);
    /// Disables `ids`; a control among them that has the focus hands it on (FocusNextTabStop)
    /// once the others are disabled, so that the focus lands on a control that stays enabled.
    void DisableControls(std::span<const ControlId> ids);
    /// Shows `message` at the end of the current handler (ShowPendingMessages).
    void Tell(std::wstring message);
    /// Shows the messages told so far, one box after another; nothing while a box is shown (a
    /// tick inside it adds to the queue, which the outer call empties).
    void ShowPendingMessages();
    /// Why a write cannot go now (empty when it can); a device found gone loses the link.
    std::wstring WriteRefusal();
    std::optional<ReaderMessage> TakeFront(std::deque<ReaderMessage>& queue);

    // The configuration display.
    void ApplyReceivedMessage(const ReaderMessage& message);
    void ShowConnected();
    void ShowConfiguration(const CurrentConfigurationMessage& message);
    void ApplyReaderValues(const CurrentConfiguration& configuration);
    bool CanApplyReaderValues() const { return dirty && changesSent; }
    /// Whether a received configuration answers a poll written after "Set Parameters" was (or
    /// when none is waiting: true). Counts the answers on the way.
    bool AnswersPollAfterSet();
    /// Polls in flight on a port that was closed or replaced are never answered.
    void ForgetPollsInFlight();
    /// The number in a parameter box, or empty (with the refusal traced) when the box is empty,
    /// holds no number or holds one outside the box's range.
    std::optional<std::int32_t> ReadEditInteger(int control);
    void NoteMessageWritten(const ReaderMessage& message);
    /// From now on only a configuration that answers a poll written after the message just
    /// queued fills the boxes.
    void AwaitAnswerToLastQueued(const ReaderParameters& written);
    void DropQueuedMessages();
    /// True when the reader's antipassback stays as it is or the user agreed to the change.
    bool ConfirmAntipassbackChange();
    /// The refusal, the question and the queueing both writes share; true when `message` was
    /// queued.
    bool QueueWrite(const SetConfigurationMessage& message, const ReaderParameters& written);

    DialogControls& controls;
    Clock clock;

    Mutex mutex;  // guards sendQueue, receiveQueue and lastReceiveTime
    std::deque<ReaderMessage> sendQueue;
    std::deque<ReaderMessage> receiveQueue;
    std::uint32_t lastPollTime = 0;
    std::uint32_t lastReceiveTime = 0;
    std::optional<FrameParser> parser;  // made on the first tick that finds the port open

    // The last open's result: the error (0 when the port opened) and the device node.
    std::optional<std::pair<std::uint32_t, std::string>> reportedOpenResult;
    std::wstring logText;  // the Log box's text, without the explanation
    std::string aliasFolder;

    SerialPort port;
    // Antipassback as the last configuration received reports it: enabled, period.
    std::optional<std::pair<bool, unsigned>> readerAntipassback;
    LinkState linkState = LinkState::Unopened;
    LostReason lostReason = LostReason::None;  // why the link was last lost, until it connects
    std::uint64_t readerEpoch = 0;  // counts changes of port or reader: an answer is for one
    std::deque<std::wstring> pendingMessages;
    bool informing = false;  // a message box of ours is shown
    bool dirty = true;
    bool changesSent = false;
    std::uint64_t messagesQueued = 0;  // less those dropped: the index of the next one sent
    std::uint64_t messagesSent = 0;

    // The answer to "Set Parameters": the place of its message in the send queue's order until it
    // is written; then how many polls written before it are still unanswered (their answers hold
    // the reader's earlier values), and polls written since.
    enum class SetAnswer { None, Queued, Written };
    SetAnswer setAnswer = SetAnswer::None;
    std::uint64_t setMessageIndex = 0;
    unsigned staleAnswers = 0;
    unsigned pollsUnanswered = 0;      // polls written since the last configuration (or the Set)
    ReaderParameters writtenValues{};  // what the awaited write sets
    std::set<int> editedSinceWrite;    // boxes the user stepped since the last write
};

}  // namespace orvane
