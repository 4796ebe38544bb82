#pragma once
// Which port entries stand for a reader's adapter, for the choices made without the user: the port
// the dialog opens at start (and `orvane-cli get` without --port), and the ports `orvane-cli
// provision --all` and `--watch` take.

#include <string>
#include <string_view>

namespace orvane {

/// What the start-up choice looks for in an entry's text.
inline constexpr std::wstring_view kStartupPortText = L"USB Serial Port";

/// True for the entry opened at start: a local port whose text contains kStartupPortText (a
/// network port's "Name (URL)" never is one, whatever its name says).
bool IsStartupPort(std::wstring_view entryText);

/// True for the entries taken as readers' adapters when the user names none: those of
/// IsStartupPort, and the local ports whose text contains "USB Serial Device" (a CDC adapter).
bool IsReaderPort(std::wstring_view entryText);

}  // namespace orvane
