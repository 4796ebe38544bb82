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

/// What to do when no reader port is found, on this platform: plug the reader in, and on Windows
/// install its adapter's driver and find its COM number in Device Manager; on Linux, where port
/// aliases live (`aliasFolder`, empty: DefaultAliasFolder()). Lines separated by "\n".
std::wstring NoReaderAdvice(const std::string& aliasFolder);

/// The forms a port may be named in on this platform's command line, for help texts:
/// "a port number (7 or COM7), or a device path (/dev/...)" on Linux, "\\.\COM7" on Windows.
std::wstring PortFormsText();

/// Below "Disconnected from Reader" while no port is chosen: what to do instead, on this platform.
/// `aliasFolder` is where port aliases are read from on Linux (empty: DefaultAliasFolder()); on
/// Windows the hint names the adapter's driver and its COM number in Device Manager instead.
std::wstring NoPortHint(const std::string& aliasFolder);

}  // namespace orvane
