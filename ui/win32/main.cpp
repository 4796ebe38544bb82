// orvane-setup.exe: the set-up dialog, run modally from start to end.

#include <windows.h>

#include <commctrl.h>

#include <utility>

#include "diagnostics/logger.h"
#include "serial/port_enumeration.h"
#include "ui/win32/main_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The report hooks go in before anything else runs.
    orvane::InstallReportHooks();
    // The up-down class must be registered before the dialog, whose template holds spin controls,
    // is created.
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    orvane::MainDialogOptions options;
    options.ports = [] { return orvane::EnumeratePorts(); };
    orvane::MainDialog dialog(instance, std::move(options));
    // Blocks until the dialog ends; its result is not used, and the exit code is always 0.
    dialog.DoModal();
    return 0;
}
