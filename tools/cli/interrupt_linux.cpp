#include "tools/cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>

namespace orvane::cli {
namespace {

std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) { interruptRequested.store(true); }

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep ends early and the loop looks at the flag
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return interruptRequested.load(); }

void EndByClosedPipe() {
    std::fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // only if the signal could not end the process
}

}  // namespace orvane::cli
