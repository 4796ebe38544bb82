#include "tools/cli/reader_steps.h"

#include <variant>

#include "tools/cli/parameters.h"

namespace orvane::cli {

WaitEnd AwaitConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                           const std::function<bool(const CurrentConfiguration&)>& accept,
                           std::optional<CurrentConfiguration>& last) {
    return session.PollUntil(Clock::now() + timeout, [&](const ReaderMessage& message) {
        const auto* received = std::get_if<CurrentConfigurationMessage>(&message);
        if (received == nullptr) {
            return true;
        }
        last = ReadCurrentConfiguration(*received);
        return !accept(*last);
    });
}

WaitEnd ReadConfiguration(ReaderSession& session, std::chrono::milliseconds timeout,
                          std::optional<CurrentConfiguration>& received) {
    return AwaitConfiguration(
        session, timeout, [](const CurrentConfiguration&) { return true; }, received);
}

WaitEnd WriteAndAwaitShown(ReaderSession& session, const ReaderParameters& written,
                           std::chrono::milliseconds timeout,
                           std::optional<CurrentConfiguration>& last) {
    if (!session.Send(BuildSetConfiguration(written))) {
        return WaitEnd::WriteFailed;
    }
    return AwaitConfiguration(
        session, timeout,
        [&](const CurrentConfiguration& reported) { return ShowsWritten(reported, written); },
        last);
}

std::optional<std::string> AntipassbackChange(const CurrentConfiguration& current) {
    const std::int32_t period = current.parameters[Parameter::AntipassbackPeriod];
    if (current.AntipassbackOn() && period == kAntipassbackPeriodSent) {
        return std::nullopt;
    }
    return std::string("the write also sets antipassback on with a period of ") +
           std::to_string(kAntipassbackPeriodSent) + " sec (the reader has " +
           (current.AntipassbackOn() ? "on" : "off") + " with " + std::to_string(period) +
           " sec now), as the dialog's \"Set Parameters\" does.";
}

}  // namespace orvane::cli
