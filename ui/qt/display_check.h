#pragma once
// Whether the window system the Qt application would connect to is there, told before the
// application object exists: without a display Qt ends the program with an abort.

#include <functional>
#include <string>

namespace orvane {

/// Reads one environment variable; null when it is not set.
using EnvironmentReader = std::function<const char*(const char* name)>;

/// Empty when a window can be shown: QT_QPA_PLATFORM names a platform other than xcb and wayland
/// (offscreen, vnc, ...), or the one it names (both when unset) is reachable: X11 when DISPLAY is
/// set and, for a local display (":N"), its socket exists in `x11SocketFolder`; Wayland when
/// WAYLAND_DISPLAY is set. Otherwise one line (no newline) that says what is missing.
std::string MissingDisplay(const EnvironmentReader& environment,
                           const std::string& x11SocketFolder = "/tmp/.X11-unix");

}  // namespace orvane
