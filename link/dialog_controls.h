#pragma once
// What the link controller needs of the dialog's controls, keyed by the template's control ids.
// The dialog implements it with widgets; tests implement it with a recording fake. Every call is
// made on the dialog's thread.

#include <cstdint>
#include <string>

#include "resources/control_ids.h"

namespace orvane {

class DialogControls {
public:
    virtual ~DialogControls() = default;

    virtual void EnableControl(int id, bool enabled) = 0;
    /// Check boxes 1006 and 1007.
    virtual void SetCheck(int id, bool checked) = 0;
    /// Plain text, never rich text.
    virtual void SetText(int id, const std::wstring& text) = 0;
    virtual std::wstring GetText(int id) const = 0;
    /// `RangedCEdit::SetValue` of a ranged box: clamps into its range (with the beep) and moves its
    /// spin.
    virtual void SetRangedValue(int id, std::int32_t value) = 0;

    /// The Port combo box: the selected index (-1 for none) and an entry's text.
    virtual int PortSelection() const = 0;
    virtual std::wstring PortEntryText(int index) const = 0;

    /// Start (or restart) the 100 ms tick; stop it.
    virtual void StartTickTimer() = 0;
    virtual void StopTickTimer() = 0;

    /// The refusal beep (700 Hz, 500 ms where audio exists); never blocks.
    virtual void Beep() = 0;

    /// A value the user entered in control `id` was refused: shows `message` (one plain-text
    /// sentence naming the box, its range and unit) in a modal warning box owned by the dialog,
    /// then puts the keyboard focus on that control with its text selected.
    virtual void ShowInvalidValue(int id, const std::wstring& message) = 0;

    /// Why the last open of the selected port failed: the errno (0 when the port opened) and the
    /// device node it concerned (may be empty). Called when the reason changes.
    virtual void ShowOpenFailure(std::uint32_t error, const std::string& devicePath) = 0;
};

}  // namespace orvane
