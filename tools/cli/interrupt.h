#pragma once
// Interrupts (SIGINT, SIGTERM, SIGHUP) end a command at its next check instead of killing the
// process, so that the port is always closed cleanly (its exclusive mode cleared). A command may
// let its first interrupt only stop taking new work (provision --watch): the work in progress
// then ends at the second.

namespace orvane::cli {

/// Installs the handlers, and ignores SIGPIPE so that a closed output shows as a failed write.
/// Call once, before the port opens.
void InstallInterruptHandlers();

/// How many interrupts end the work in progress: 1 (the default) or 2. A hang-up (SIGHUP, a
/// closed console window) ends it at once: nobody is left to interrupt again. Call before the
/// work starts.
void SetInterruptsThatEndWork(int count);

/// The interrupts that arrived so far. Safe from any thread.
int InterruptCount();

/// True once the interrupt that ends the work in progress arrived. Safe from any thread.
bool InterruptRequested();

/// Counts one interrupt; `endsWorkAtOnce` for a hang-up. Called by the platform's handler (a
/// signal handler on Linux: it only touches lock-free atomics).
void CountInterrupt(bool endsWorkAtOnce);

/// Ends the process by SIGPIPE, as a program writing into a closed pipe ends when it does not
/// ignore the signal (the shell shows status 141). Called once everything is closed.
[[noreturn]] void EndByClosedPipe();

}  // namespace orvane::cli
