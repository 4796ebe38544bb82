#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "serial/synchronous_device.h"
#include "tools/cli/interrupt.h"

namespace orvane::cli {
namespace {

// Runs on a thread of its own: counts the interrupt and, once it is the one that ends the work,
// ends the ports' waits, so that the command ends at once and closes the port. A closed console
// window (or the end of the session) ends the work at once.
BOOL WINAPI OnConsoleControl(DWORD control) {
    CountInterrupt(control != CTRL_C_EVENT && control != CTRL_BREAK_EVENT);
    if (InterruptRequested()) {
        synchronous_device::InterruptWaits();
    }
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void EndByClosedPipe() {
    std::fflush(stderr);
    std::_Exit(141);  // the status a shell shows for a writer ended by a closed pipe
}

}  // namespace orvane::cli
