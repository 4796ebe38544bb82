/*
 * Measures the texts of a dialog's controls with GDI and gives the dialog one font fitted to them.
 * ChildTextSpaces walks the dialog's children, keeps labels, check boxes, push buttons and group
 * boxes that have text, and subtracts each kind's margins scaled to the dpi. DialogFaceMeasure
 * gives FittingFontSize a measurer that caches one font per cell height in a memory device
 * context. ApplyFittedFont combines both and sends the chosen font to the dialog and each child.
 * The caller owns the returned font and must keep it while the controls use it.
 */
#include "ui/win32/window_fonts.h"

#include <map>
#include <optional>

namespace orvane {
namespace {

// What the common controls leave around a text, in pixels at 96 dpi: a push button's frame and
// focus rectangle on each side; a check box's box and the gap after it; a group-box title's
// indent from the frame's left end and the frame's right end.
constexpr int kPushButtonMargin = 4;
constexpr int kCheckBoxLead = 13 + 6;
constexpr int kGroupTitleMargin = 9;

std::wstring ClassOf(HWND window) {
    // A class name longer than 63 characters is truncated; the names compared here are short.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The part of `control` left for its text, or an empty space for controls without one of ours.
std::optional<TextSpace> TextSpaceOf(HWND control, int dpi) {
    // MulDiv rounds to the nearest pixel: a 4-pixel margin is 6 at 144 dpi.
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    RECT rect{};
    GetClientRect(control, &rect);
    const std::wstring windowClass = ClassOf(control);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    TextSpace space{TextOf(control), rect.right, rect.bottom, false};
    // A control without text has nothing to fit.
    if (space.text.empty()) return std::nullopt;
    if (lstrcmpiW(windowClass.c_str(), L"Static") == 0) {
        const DWORD kind = style & SS_TYPEMASK;
        // Only text statics count; the other static kinds are left out.
        if (kind != SS_LEFT && kind != SS_RIGHT && kind != SS_CENTER) return std::nullopt;
        space.wraps = true;
        return space;
    }
    if (lstrcmpiW(windowClass.c_str(), L"Button") != 0) return std::nullopt;
    switch (style & BS_TYPEMASK) {
        case BS_GROUPBOX:
            // At 96 dpi a group box 200 pixels wide leaves 182 for its title.
            space.width -= 2 * scaled(kGroupTitleMargin);
            return space;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            space.width -= scaled(kCheckBoxLead);
            return space;
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            space.width -= 2 * scaled(kPushButtonMargin);
            space.height -= scaled(kPushButtonMargin);
            return space;
        default:
            return std::nullopt;
    }
}

// A memory device context with a font per cell height, made on first use.
class FaceMeasure {
public:
    FaceMeasure() : dc(CreateCompatibleDC(nullptr)) {}
    ~FaceMeasure() { DeleteDC(dc); }
    FaceMeasure(const FaceMeasure&) = delete;
    FaceMeasure& operator=(const FaceMeasure&) = delete;

    TextExtent Measure(const std::wstring& text, int cellHeight) {
        // The map's operator[] adds an empty entry on first use; the check makes the font then,
        // and retries on a later call if it was not made.
        OwnedFont& font = fonts[cellHeight];
        if (!font) font = CreateDialogFont(cellHeight);
        const HGDIOBJ previous = SelectObject(dc, font.get());
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // Putting the previous object back means the cached font is not selected in the device
        // context when the map deletes it.
        SelectObject(dc, previous);
        return {static_cast<int>(size.cx), static_cast<int>(metrics.tmHeight)};
    }

private:
    HDC dc;
    std::map<int, OwnedFont> fonts;
};

}  // namespace

int WindowDpi(HWND window) {
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    // A failed or zero reading falls back to 96.
    return dpi > 0 ? dpi : 96;
}

int ScaledCellHeight(HWND window, int cellHeight96) {
    // With a cell height of 16, a window at 120 dpi gets 20.
    return MulDiv(cellHeight96, WindowDpi(window), 96);
}

OwnedFont CreateDialogFont(int cellHeight) {
    return OwnedFont(CreateFontW(cellHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, 0, L"MS Shell Dlg"));
}

int CellHeightOf(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return static_cast<int>(metrics.tmHeight);
}

int TextWidthIn(HFONT font, const std::wstring& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return static_cast<int>(size.cx);
}

std::vector<TextSpace> ChildTextSpaces(HWND dialog) {
    const int dpi = WindowDpi(dialog);
    std::vector<TextSpace> spaces;
    // Only direct children are visited; controls inside a child window are not measured.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (auto space = TextSpaceOf(child, dpi)) spaces.push_back(std::move(*space));
    }
    return spaces;
}

TextMeasure DialogFaceMeasure() {
    // A shared pointer lets copies of the returned function share one device context and font
    // cache, released with the last copy.
    auto measure = std::make_shared<FaceMeasure>();
    return [measure](const std::wstring& text, int cellHeight) {
        return measure->Measure(text, cellHeight);
    };
}

OwnedFont ApplyFittedFont(HWND dialog, int largestCellHeight) {
    const int cellHeight =
        FittingFontSize(ChildTextSpaces(dialog), largestCellHeight, DialogFaceMeasure());
    OwnedFont font = CreateDialogFont(cellHeight);
    // Without a font, nothing is sent, so the controls keep the font they had.
    if (!font) return font;
    const auto handle = reinterpret_cast<WPARAM>(font.get());
    // The TRUE lParam asks each window to redraw with the new font.
    SendMessageW(dialog, WM_SETFONT, handle, TRUE);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, handle, TRUE);
    }
    return font;
}

}  // namespace orvane
