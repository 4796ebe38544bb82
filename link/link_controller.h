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
    /// queued message. A port whose device is gone is closed first unless the link is Connected.
    /// Never throws but for the link mutex's Exception.
    void OnTimer();
    /// A new choice in the Port combo box: with a port open, stops the tick and opens the choice
    /// in its place without changing the link state; with none, opens it and moves to Open on
    /// success. Either way the tick is started again.
    void OnPortSelChange();
    /// "Set Parameters": queues a SetConfigurationMessage built from the five parameter boxes,
    /// sets `changesSent` and disables the button. From then on only a configuration that answers
    /// a poll written after that message fills the boxes; earlier answers show everything else.
    /// When a box is empty, holds no number or one outside its range (parameter_ranges.h) it
    /// traces each box that refused, has the dialog explain the first (ShowInvalidValue) and
    /// changes nothing.
    void OnSetParameters();
    /// "Set Defaults": traces the defaults' CRC with a dump of their payload and queues them;
    /// touches no flag and no control.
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
    /// contains "USB Serial Port" and opens it (OpenAtStartup). With none, nothing is selected or
    /// opened and the tick does not start.
    void OpenStartupPort();
    /// SerialPort::Open with the entry's text (result not looked at, state unchanged), then the
    /// tick starts.
    void OpenAtStartup(const std::wstring& portText);
    /// Where the no-port advice of the Log box says port aliases are read from (empty, the
    /// default: DefaultAliasFolder()).
    void SetAliasFolder(std::string folder) { aliasFolder = std::move(folder); }
    /// The end of the dialog's initialisation: both flags true.
    void FinishInitialization();

    /// The disconnected look: "Connected" cleared, every control but the Port list, Exit and
    /// "Connected" disabled, "Disconnected from Reader" in the Log box. Until the Log box gets
    /// another text, the explanation below it says why: the open failure of the selected port
    /// (ExplainOpenFailure) or, with no port chosen, the no-port hint (NoPortHint); it follows
    /// every change of either.
    void ShowDisconnected();
    /// Appends to the send queue (under the link mutex); the tick writes one message at a time.
    void QueueMessage(const ReaderMessage& message);

    LinkState GetLinkState() const { return linkState; }
    bool Dirty() const { return dirty; }
    bool ChangesSent() const { return changesSent; }
    SerialPort& Port() { return port; }
    /// How many queued messages the tick has handed to the port so far, written or not.
    std::uint64_t MessagesSent() const { return messagesSent; }

private:
    // The tick's steps.
    void CloseGonePort();
    void ReopenSelectedPort();
    void DrainReceivedBytes();
    void ProcessReceivedMessages();
    void CheckForLostLink();
    void PollIfDue();
    void SendOneMessage();

    bool OpenSelectedPort(const std::wstring& text);
    void ReportOpenResult(bool opened, std::uint32_t lastError);
    void ShowLog(std::wstring text);
    /// Why the link is down, for the lines below "Disconnected from Reader".
    std::wstring DisconnectedExplanation() const;
    void PollReader();
    void SetLinkState(LinkState newState);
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
    LinkState linkState = LinkState::Unopened;
    bool dirty = true;
    bool changesSent = false;
    std::uint64_t messagesQueued = 0;
    std::uint64_t messagesSent = 0;

    // The answer to "Set Parameters": the place of its message in the send queue's order until it
    // is written; then how many polls written before it are still unanswered (their answers hold
    // the reader's earlier values), and polls written since.
    enum class SetAnswer { None, Queued, Written };
    SetAnswer setAnswer = SetAnswer::None;
    std::uint64_t setMessageIndex = 0;
    unsigned staleAnswers = 0;
    unsigned pollsUnanswered = 0;  // polls written since the last configuration (or the Set)
};

}  // namespace orvane
