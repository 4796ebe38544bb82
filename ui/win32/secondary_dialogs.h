#pragma once
// The About box (template 100) and the re-program dialog (template 138), both modal; OK, Cancel,
// Esc and the close box end them, and nothing else of theirs acts.

#include <windows.h>

namespace orvane {

/// Runs the About box over `owner`; its result is not used.
void RunAboutDialog(HINSTANCE instance, HWND owner);
/// Runs the re-program dialog over `owner`; tells the user when it cannot be created. Nothing in
/// the program opens it: the Re-program Reader button stays disabled.
void RunReprogramDialog(HINSTANCE instance, HWND owner);
/// The procedure both use: OK and Cancel end the dialog with their id. When `lParam` of
/// WM_INITDIALOG points to an OwnedFont (which must outlive the window), the template's font is
/// fitted to the dialog's texts (ApplyFittedFont) and kept there.
INT_PTR CALLBACK PlainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace orvane
