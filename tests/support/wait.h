#pragma once
// Waiting for a condition instead of for time to pass.

#include <chrono>
#include <functional>

namespace orvane::testing {

/// A deadline that only a hung run reaches: tests wait for events, never for a set time.
inline constexpr std::chrono::seconds kGenerousDeadline{10};

/// Checks `condition` every few milliseconds until it holds or `timeout` has passed; its result.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kGenerousDeadline);

}  // namespace orvane::testing
