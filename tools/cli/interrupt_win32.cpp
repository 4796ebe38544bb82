#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "serial/synchronous_device.h"
#include "tools/cli/interrupt.h"

namespace orvane::cli {
namespace {

std::atomic<int> interrupts{0};
std::atomic<int> interruptsThatEndWork{1};
std::atomic<bool> hungUp{false};

// Runs on a thread of its own: counts the interrupt and, once it is the one that ends the work,
// ends the ports' waits, so that the command ends at once and closes the port. A closed console
// window (or the end of the session) ends the work at once.
BOOL WINAPI OnConsoleControl(DWORD control) {
    if (control != CTRL_C_EVENT && control != CTRL_BREAK_EVENT) {
        hungUp.store(true);
    }
    interrupts.fetch_add(1);
    if (InterruptRequested()) {
        synchronous_device::InterruptWaits();
    }
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void SetInterruptsThatEndWork(int count) { interruptsThatEndWork.store(count); }

int InterruptCount() { return interrupts.load(); }

bool InterruptRequested() {
    return hungUp.load() || interrupts.load() >= interruptsThatEndWork.load();
}

void EndByClosedPipe() {
    std::fflush(stderr);
    std::_Exit(141);  // the status a shell shows for a writer ended by a closed pipe
}

}  // namespace orvane::cli
