#pragma once
// Interrupts (SIGINT, SIGTERM, SIGHUP) end a command at its next check instead of killing the
// process, so that the port is always closed cleanly (its exclusive mode cleared).

namespace orvane::cli {

/// Installs the handlers, and ignores SIGPIPE so that a closed output shows as a failed write.
/// Call once, before the port opens.
void InstallInterruptHandlers();

/// True once an interrupt arrived. Safe from any thread.
bool InterruptRequested();

/// Ends the process by SIGPIPE, as a program writing into a closed pipe ends when it does not
/// ignore the signal (the shell shows status 141). Called once everything is closed.
[[noreturn]] void EndByClosedPipe();

}  // namespace orvane::cli
