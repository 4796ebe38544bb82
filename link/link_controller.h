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

#include "foundation/mutex.h"
#include "link/dialog_controls.h"
#include "protocol/frame_parser.h"
#include "protocol/reader_message.h"
#include "serial/serial_port.h"

namespace orvane {

enum class LinkState { Unopened = 0, Open = 1, Connected = 2 };
/// "Unopened", "Open", "Connected".
const wchar_t* LinkStateName(LinkState state);

inline constexpr unsigned kTimerId = 1000;
inline constexpr std::uint32_t kTickPeriod = 100;    // ms
inline constexpr std::uint32_t kPollInterval = 1000;  // ms
inline constexpr std::uint32_t kLinkTimeout = 10000;  // ms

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
    void OnTimer();
    void OnPortSelChange();
    void OnSetParameters();
    void OnSetDefaults();
    /// The flag step of a spin press: the first edit after the display cleared `dirty` traces
    /// "Setting dirty flag", sets `dirty`, clears `changesSent` and enables buttons 11 and 13.
    void OnParameterEdited();

    /// The start-up choice of the port list: SerialPort::Open with the entry's text (result not
    /// looked at, state unchanged), then the tick starts.
    void OpenAtStartup(const std::wstring& portText);
    /// The end of the dialog's initialisation: both flags true.
    void FinishInitialization();

    void ShowDisconnected();
    void QueueMessage(const ReaderMessage& message);

    LinkState GetLinkState() const { return linkState; }
    bool Dirty() const { return dirty; }
    bool ChangesSent() const { return changesSent; }
    SerialPort& Port() { return port; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    SerialPort port;
    LinkState linkState = LinkState::Unopened;
    bool dirty = true;
    bool changesSent = false;
};

}  // namespace orvane
