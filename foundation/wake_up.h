#pragma once
// A wake-up for a thread that waits in poll(): an eventfd that stays readable from Signal until
// Clear, so a wait does not consume the signal. Linux only (wake_up_linux.cpp).

namespace orvane {

/// A new wake-up descriptor, non-blocking and closed on exec; -1 with `errno` set when none can be
/// made. The caller owns it.
int MakeWakeUp();

/// Makes `descriptor` readable; false when the write failed.
bool SignalWakeUp(int descriptor);

/// Makes `descriptor` unreadable again; true also when it was not signalled.
bool ClearWakeUp(int descriptor);

}  // namespace orvane
