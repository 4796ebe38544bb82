#include "ui/win32/secondary_dialogs.h"

#include "resources/dialog_templates.h"

namespace orvane {

INT_PTR CALLBACK PlainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void RunAboutDialog(HINSTANCE instance, HWND owner) {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(resources::kAboutDialogTemplate), owner,
                    PlainDialogProc, 0);
}

void RunReprogramDialog(HINSTANCE instance, HWND owner) {
    if (DialogBoxParamW(instance, MAKEINTRESOURCEW(resources::kReprogramDialogTemplate), owner,
                        PlainDialogProc, 0) == -1) {
        MessageBoxW(owner, L"Dialog box could not be created!", L"Orvane Setup", MB_OK);
    }
}

}  // namespace orvane
