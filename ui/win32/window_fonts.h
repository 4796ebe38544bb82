#pragma once
// The font a dialog's controls use: scaled with the display's dpi and then fitted so that every
// label, check box, button and group-box title is read whole (FittingFontSize, measured here with
// GDI). Window thread only.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "link/text_fitting.h"

namespace orvane {

struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

/// The dpi the window is drawn at (the system's: the process is system-DPI aware).
int WindowDpi(HWND window);

/// `cellHeight96` pixels at 96 dpi in the window's dpi: 16 is 24 at 144 dpi.
int ScaledCellHeight(HWND window, int cellHeight96);

/// The dialog face ("MS Shell Dlg", normal weight) with a cell height of `cellHeight` pixels.
OwnedFont CreateDialogFont(int cellHeight);

/// The cell height (ascent plus descent) of `font`.
int CellHeightOf(HFONT font);

/// The text of every label, check box, push button and group box among the dialog's children,
/// with the part of the control left for it at the window's dpi.
std::vector<TextSpace> ChildTextSpaces(HWND dialog);

/// Measures in the dialog face at a cell height.
TextMeasure DialogFaceMeasure();

/// The dialog face at the largest cell height not above `largestCellHeight` at which every text of
/// the dialog's children fits; set on the dialog and each child. Null when no font can be made
/// (the controls keep theirs).
OwnedFont ApplyFittedFont(HWND dialog, int largestCellHeight);

/// The width in pixels of `text` on one line in `font`.
int TextWidthIn(HFONT font, const std::wstring& text);

}  // namespace orvane
