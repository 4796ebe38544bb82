#include "tools/cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "serial/synchronous_device.h"

namespace orvane::cli {
namespace {

// A wait that begins just after the signal would miss it: InterruptWaits ends that one too.
void OnInterrupt(int signalNumber) {
    CountInterrupt(signalNumber == SIGHUP);
    if (InterruptRequested()) {
        synchronous_device::InterruptWaits();
    }
}

}  // namespace

void InstallInterruptHandlers() {
    synchronous_device::PrepareInterruptWaits();
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep ends early and the loop looks at the flag
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

void EndByClosedPipe() {
    std::fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // only if the signal could not end the process
}

}  // namespace orvane::cli
