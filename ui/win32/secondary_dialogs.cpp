/*
 * Runs the About and re-program dialogs modally with one shared procedure. Each run passes a local
 * OwnedFont through DialogBoxParamW, so the font fitted at WM_INITDIALOG outlives the window and
 * is deleted when the run function returns.
 */
#include "ui/win32/secondary_dialogs.h"

#include "resources/dialog_templates.h"
#include "ui/win32/window_fonts.h"

namespace orvane {

INT_PTR CALLBACK PlainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The template font's cell height is the upper bound, so the fitted font is never larger
        // than it.
        if (auto* font = reinterpret_cast<OwnedFont*>(lParam)) {
            const auto current = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
            *font = ApplyFittedFont(window, CellHeightOf(current));
        }
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void RunAboutDialog(HINSTANCE instance, HWND owner) {
    OwnedFont font;
    DialogBoxParamW(instance, MAKEINTRESOURCEW(resources::kAboutDialogTemplate), owner,
                    PlainDialogProc, reinterpret_cast<LPARAM>(&font));
}

void RunReprogramDialog(HINSTANCE instance, HWND owner) {
    OwnedFont font;
    if (DialogBoxParamW(instance, MAKEINTRESOURCEW(resources::kReprogramDialogTemplate), owner,
                        PlainDialogProc, reinterpret_cast<LPARAM>(&font)) == -1) {
        MessageBoxW(owner, L"Dialog box could not be created!", L"Orvane Setup", MB_OK);
    }
}

}  // namespace orvane
