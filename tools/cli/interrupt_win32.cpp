#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "serial/synchronous_device.h"
#include "tools/cli/interrupt.h"

namespace orvane::cli {
namespace {

std::atomic<bool> interruptRequested{false};

// Runs on a thread of its own: sets the flag and ends the port's wait, so that the command ends
// at once and closes the port. Ctrl-C, Ctrl-Break and a closed console window all end a command.
BOOL WINAPI OnConsoleControl(DWORD) {
    interruptRequested.store(true);
    synchronous_device::InterruptWaits();
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool InterruptRequested() { return interruptRequested.load(); }

void EndByClosedPipe() {
    std::fflush(stderr);
    std::_Exit(141);  // the status a shell shows for a writer ended by a closed pipe
}

}  // namespace orvane::cli
