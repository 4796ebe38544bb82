#include "ui/win32/ranged_edit.h"

#include <commctrl.h>

#include <string>

#include "foundation/string.h"

namespace orvane {

std::wstring WindowText(HWND window) {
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
    SetWindowSubclass(edit, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

RangedEdit::~RangedEdit() {
    RemoveWindowSubclass(edit, SubclassProc, 1);
    DeleteObject(inRangeBrush);
    DeleteObject(outOfRangeBrush);
}

LRESULT CALLBACK RangedEdit::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR) {
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_KILLFOCUS) {
        if (HWND parent = GetParent(window)) SendMessageW(parent, kFocusLost, 0, 0);
    }
    return result;
}

void RangedEdit::ConfigureSpin() {
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(range.minimum), range.maximum);
    UDACCEL accel{0, static_cast<UINT>(range.step)};
    SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    spinConfigured = true;
}

std::int32_t RangedEdit::ShownNumber() const {
    const std::optional<std::int64_t> number = ParseBoxNumber(WindowText(edit));
    return number ? static_cast<std::int32_t>(*number) : 0;
}

void RangedEdit::SetValue(std::int32_t value) {
    if (!spinConfigured) ConfigureSpin();
    if (ShownNumber() != value) {
        if (value > range.maximum) {
            beep();
            value = range.maximum;
        } else if (value < range.minimum) {
            beep();
            value = range.minimum;
        }
        SendMessageW(spin, UDM_SETPOS32, 0, value);
    }
    SetWindowTextW(
        edit,
        FormatWide(L"%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(value))).c_str());
}

HBRUSH RangedEdit::CtlColor(HDC dc) {
    const std::wstring text = WindowText(edit);
    if (text.empty()) return nullptr;
    const std::optional<std::int64_t> number = ParseBoxNumber(text);
    const auto typed = static_cast<std::int32_t>(number.value_or(0));
    SendMessageW(spin, UDM_SETPOS32, 0, typed);
    const bool inRange = number && range.Contains(*number);
    SetBkColor(dc, inRange ? kInRange : kOutOfRange);
    return inRange ? inRangeBrush : outOfRangeBrush;
}

}  // namespace orvane
