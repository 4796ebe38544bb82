#pragma once
// The rhythm of the link to the reader, shared by the dialog's link, the command line, their help
// texts and the tests: a tick every 100 ms, a poll on the first tick after more than 1000 ms since
// the last one (so every 1100 ms), and a connected reader silent for more than 10 s is lost.

#include <cstdint>

namespace orvane {

inline constexpr std::uint32_t kTickPeriod = 100;     // ms
inline constexpr std::uint32_t kPollInterval = 1000;  // ms; a poll needs more than this
inline constexpr std::uint32_t kLinkTimeout = 10000;  // ms of silence tolerated while Connected

/// The time between two polls as the tick makes it: the first whole tick past kPollInterval.
inline constexpr std::uint32_t kEffectivePollPeriod =
    (kPollInterval / kTickPeriod + 1) * kTickPeriod;
static_assert(kEffectivePollPeriod == 1100);

}  // namespace orvane
