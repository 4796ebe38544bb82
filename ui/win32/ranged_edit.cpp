/*
 * Keeps an Edit control and its up-down control in step with one parameter range. The constructor
 * subclasses the edit so that losing the focus notifies the parent with kFocusLost. SetValue lets
 * WriteRangedBox decide the text, beep and spin position. CtlColor asks LookOfRangedBox for the
 * colour and spin position on each colour request. The spin is set up on the first SetValue, and
 * the brushes live as long as the object.
 */
#include "ui/win32/ranged_edit.h"

#include <commctrl.h>

#include <string>

#include "link/ranged_box.h"

namespace orvane {

std::wstring WindowText(HWND window) {
    // One extra character leaves room for the terminating null that GetWindowTextW writes; the
    // resize then trims to the count it copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

RangedEdit::RangedEdit(HWND editWindow, HWND spinWindow, const ParameterRange& parameter,
                       std::function<void()> beepOnClamp)
    : edit(editWindow),
      spin(spinWindow),
      range(parameter),
      beep(std::move(beepOnClamp)),
      inRangeBrush(CreateSolidBrush(kInRange)),
      outOfRangeBrush(CreateSolidBrush(kOutOfRange)) {
    // Subclass id 1 must match the one RemoveWindowSubclass uses in the destructor.
    SetWindowSubclass(edit, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

RangedEdit::~RangedEdit() {
    RemoveWindowSubclass(edit, SubclassProc, 1);
    DeleteObject(inRangeBrush);
    DeleteObject(outOfRangeBrush);
}

LRESULT CALLBACK RangedEdit::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR) {
    // The edit finishes its own handling of the message before the parent is told.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_KILLFOCUS) {
        if (HWND parent = GetParent(window)) SendMessageW(parent, kFocusLost, 0, 0);
    }
    return result;
}

void RangedEdit::ConfigureSpin() {
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(range.minimum), range.maximum);
    // With nSec 0 the increment holds from the first press, so each press moves one step.
    UDACCEL accel{0, static_cast<UINT>(range.step)};
    SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    spinConfigured = true;
}

void RangedEdit::SetValue(std::int32_t value) {
    if (!spinConfigured) ConfigureSpin();
    const RangedBoxWrite write =
        WriteRangedBox(WindowText(edit), value, range.minimum, range.maximum);
    if (write.beep) beep();
    // The spin is moved only when the write asks for it.
    if (write.moveSpin) SendMessageW(spin, UDM_SETPOS32, 0, write.value);
    SetWindowTextW(edit, write.text.c_str());
}

HBRUSH RangedEdit::CtlColor(HDC dc) {
    const RangedBoxLook look = LookOfRangedBox(WindowText(edit), range.minimum, range.maximum);
    if (look.spinPosition) SendMessageW(spin, UDM_SETPOS32, 0, *look.spinPosition);
    switch (look.color) {
        case BoxColor::InRange:
            SetBkColor(dc, kInRange);
            return inRangeBrush;
        case BoxColor::OutOfRange:
            SetBkColor(dc, kOutOfRange);
            return outOfRangeBrush;
        case BoxColor::Default:
            break;
    }
    // Null asks for the default colours, the case of an empty box.
    return nullptr;
}

}  // namespace orvane
