#pragma once
// A ranged edit box of the main dialog: an Edit control subclassed so that losing the focus sends
// WM_APP + 1 to the dialog, paired with its up-down control. The dialog hands it the box's colour
// requests (WM_CTLCOLOREDIT, and WM_CTLCOLORSTATIC while the box is disabled). What it shows is
// what the ranged-box rules of link/ranged_box.h decide: pale green when the number typed lies in
// range, light red when not, the default colours when the box is empty; every request also moves
// the spin to the typed number. SetValue writes a number, clamped into the range with a beep.

#include <windows.h>

#include <cstdint>
#include <functional>

#include "link/parameter_ranges.h"

namespace orvane {

class RangedEdit {
public:
    static constexpr COLORREF kInRange = RGB(152, 251, 152);
    static constexpr COLORREF kOutOfRange = RGB(240, 128, 128);
    static constexpr UINT kFocusLost = WM_APP + 1;

    /// Subclasses `edit`; `beep` is called for a clamped value.
    RangedEdit(HWND edit, HWND spin, const ParameterRange& range, std::function<void()> beep);
    ~RangedEdit();  // removes the subclass, deletes the brushes
    RangedEdit(const RangedEdit&) = delete;
    RangedEdit& operator=(const RangedEdit&) = delete;

    /// The first call gives the spin its range, acceleration (one step per press) and this box as
    /// buddy. A value other than the one shown is clamped into the range (beeping when it had to
    /// be) and moves the spin; the box then shows the value in plain decimal.
    void SetValue(std::int32_t value);
    /// The answer to the box's colour request: the brush, or null for the default colours.
    HBRUSH CtlColor(HDC dc);

    HWND Edit() const { return edit; }
    HWND Spin() const { return spin; }
    const ParameterRange& Range() const { return range; }

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void ConfigureSpin();

    HWND edit;
    HWND spin;
    const ParameterRange& range;
    std::function<void()> beep;
    bool spinConfigured = false;
    HBRUSH inRangeBrush;
    HBRUSH outOfRangeBrush;
};

/// The text of a window.
std::wstring WindowText(HWND window);

}  // namespace orvane
