#pragma once
// Text from outside (reader text, port names, arguments, environment values) made safe to write
// where a terminal may show it.

#include <string>
#include <string_view>

namespace orvane {

/// `text` in which no character can steer a terminal: C0 controls, DEL and C1 controls become
/// `\xNN`, and a backslash becomes `\\` so that the escapes stay unambiguous.
std::wstring EscapeControls(std::wstring_view text);

/// The same for UTF-8 text, giving UTF-8 (invalid bytes become replacement characters).
std::string EscapeControlsUtf8(std::string_view text);

/// A trace line for a terminal or a file: every control but the line breaks ("\n", and "\r"
/// right before one) becomes `\xNN`. Backslashes stay as they are: trace lines are read by
/// people, and Windows device paths are full of them.
std::wstring EscapeTraceLine(std::wstring_view line);

}  // namespace orvane
