#pragma once
// What the link controller needs of the dialog's controls, keyed by the template's control ids.
// The dialog implements it with widgets; tests implement it with a recording fake. Every call is
// made on the dialog's thread.

#include <cstdint>
#include <string>

#include "link/control_ids.h"
#include "link/log_text.h"

namespace orvane {

class DialogControls {
public:
    virtual ~DialogControls() = default;

    virtual void EnableControl(int id, bool enabled) = 0;
    /// Check boxes 1006 and 1007.
    virtual void SetCheck(int id, bool checked) = 0;
    /// Plain text, never rich text. Not for the Log box: see ShowLog.
    virtual void SetText(int id, const std::wstring& text) = 0;
    virtual std::wstring GetText(int id) const = 0;
    /// `RangedCEdit::SetValue` of a ranged box: clamps into its range (with the beep) and moves its
    /// spin.
    virtual void SetRangedValue(int id, std::int32_t value) = 0;

    /// The Port combo box: the selected index (-1 for none), the number of entries, an entry's
    /// text, and selecting an entry (without the notice of a user's choice).
    virtual int PortSelection() const = 0;
    virtual int PortCount() const = 0;
    virtual std::wstring PortEntryText(int index) const = 0;
    virtual void SelectPort(int index) = 0;

    /// Start (or restart) the 100 ms tick; stop it.
    virtual void StartTickTimer() = 0;
    virtual void StopTickTimer() = 0;

    /// The refusal beep (700 Hz, 500 ms where audio exists); never blocks.
    virtual void Beep() = 0;

    /// A value the user entered in control `id` was refused: shows `message` (one plain-text
    /// sentence naming the box, its range and unit) in a modal warning box owned by the dialog,
    /// then puts the keyboard focus on that control with its text selected.
    virtual void ShowInvalidValue(int id, const std::wstring& message) = 0;

    /// Asks `question` (plain text) in a modal Yes/No message box owned by the dialog; true on
    /// the user's yes. The dialog's timer may tick while the box is shown.
    virtual bool Confirm(const std::wstring& question) = 0;
    /// Tells the user `message` (plain text, lines separated by "\n") in a modal box with OK,
    /// owned by the dialog. The dialog's timer may tick while the box is shown.
    virtual void Inform(const std::wstring& message) = 0;

    /// The id of the dialog's control that has the keyboard focus; 0 when none has it.
    virtual int FocusedControl() const = 0;
    /// Moves the keyboard focus from control `id`, which has it, to the next enabled tab stop
    /// after it in the dialog's tab order (wrapping), so that a control about to be disabled
    /// does not take the focus with it.
    virtual void FocusNextTabStop(int id) = 0;

    /// The Log box shows `log.Shown(fit)`, plain text. While the link is down the box is
    /// disabled and cannot be scrolled: a front-end that can measure text passes a `fit` that
    /// breaks the explanation's lines to the box's width.
    virtual void ShowLog(const LogText& log) = 0;
};

}  // namespace orvane
