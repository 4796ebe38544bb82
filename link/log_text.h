#pragma once
// What the Log box says. The link decides it; a front-end shows it.

#include <functional>
#include <string>

namespace orvane {

/// The Log box's first line while the link is down.
inline constexpr const wchar_t* kDisconnectedText = L"Disconnected from Reader";

/// One content of the Log box: `text` (what the link or the reader says) and, while the link is
/// down, `explanation`: lines of our own saying why and what to do (empty when there is nothing to
/// explain). Both are plain text with lines separated by "\n".
struct LogText {
    std::wstring text;
    std::wstring explanation;

    /// Turns the explanation's lines into lines that fit the box; the identity when empty.
    using Fit = std::function<std::wstring(const std::wstring&)>;
    /// The box's whole text: `text`, then, when there is an explanation, a blank line and the
    /// explanation passed through `fit`.
    std::wstring Shown(const Fit& fit = {}) const;

    bool operator==(const LogText&) const = default;
};

/// Below "Disconnected from Reader" while no port is chosen: what to do instead, on this platform.
/// `aliasFolder` is where port aliases are read from (empty: DefaultAliasFolder()). Empty where
/// the platform has no such advice.
std::wstring NoPortHint(const std::string& aliasFolder);

}  // namespace orvane
