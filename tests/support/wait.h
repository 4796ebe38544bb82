#pragma once
// Waiting for a condition instead of for time to pass.

#include <chrono>
#include <functional>

namespace orvane::testing {

/// A deadline that only a hung run reaches: tests wait for events, never for a set time.
inline constexpr std::chrono::seconds kGenerousDeadline{10};

/// How often `WaitUntil` checks its condition unless told otherwise.
inline constexpr std::chrono::microseconds kWaitStep{2000};

/// Checks `condition` every `step` until it holds or `timeout` has passed; its result. A caller
/// asserts the result with a message that says what it waited for, so a hang fails by name
/// instead of by the test runner's time-out.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kGenerousDeadline,
               std::chrono::microseconds step = kWaitStep);

}  // namespace orvane::testing
