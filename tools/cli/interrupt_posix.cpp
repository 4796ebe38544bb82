#include "tools/cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>

namespace orvane::cli {
namespace {

std::atomic<int> interrupts{0};
std::atomic<int> interruptsThatEndWork{1};
std::atomic<bool> hungUp{false};
static_assert(std::atomic<int>::is_always_lock_free, "changed from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "changed from a signal handler");

void OnInterrupt(int signalNumber) {
    if (signalNumber == SIGHUP) {
        hungUp.store(true);
    }
    interrupts.fetch_add(1);
}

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

void SetInterruptsThatEndWork(int count) { interruptsThatEndWork.store(count); }

int InterruptCount() { return interrupts.load(); }

bool InterruptRequested() {
    return hungUp.load() || interrupts.load() >= interruptsThatEndWork.load();
}

void EndByClosedPipe() {
    std::fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // only if the signal could not end the process
}

}  // namespace orvane::cli
