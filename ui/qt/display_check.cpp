/*
 * Tells, from environment variables and the X socket folder, whether the platform Qt would use can
 * reach a display. QT_QPA_PLATFORM is split into platform names, with xcb and then wayland when it
 * names none. The names are checked in order, and the first reachable one ends the check with an
 * empty answer, as does any name other than xcb or wayland. Otherwise the first reason found
 * becomes a single message line.
 */
#include "ui/qt/display_check.h"

#include <sys/stat.h>

#include <cctype>
#include <sstream>
#include <vector>

#include "foundation/terminal_text.h"

namespace orvane {
namespace {

std::string Read(const EnvironmentReader& environment, const char* name) {
    const char* value = environment(name);
    // An unset variable reads as empty, so unset and empty are treated alike.
    return value != nullptr ? value : "";
}

std::vector<std::string> Platforms(const std::string& list) {
    std::vector<std::string> platforms;
    std::istringstream stream(list);
    for (std::string name; std::getline(stream, name, ';');) {
        // Empty entries between semicolons are skipped and any ":arg" suffix is cut off:
        // "xcb:foo;;wayland" gives xcb and wayland.
        if (!name.empty()) platforms.push_back(name.substr(0, name.find(':')));  // "xcb:arg"
    }
    return platforms;
}

// The display number of a local X display (":0", ":1.0", "unix:2"); -1 for any other.
int LocalDisplayNumber(const std::string& display) {
    std::string rest = display;
    // Erasing four characters keeps the colon: "unix:2" becomes ":2".
    if (rest.rfind("unix:", 0) == 0) rest.erase(0, 4);
    if (rest.empty() || rest[0] != ':' || rest.size() < 2 ||
        !std::isdigit(static_cast<unsigned char>(rest[1]))) {
        return -1;
    }
    // stoi stops at the first non-digit: ":1.0" gives 1.
    return std::stoi(rest.substr(1));
}

// Empty when X11 is reachable, else what is missing.
std::string MissingX11(const std::string& display, const std::string& socketFolder) {
    if (display.empty()) return "DISPLAY is not set";
    const int number = LocalDisplayNumber(display);
    // A display of any other form, such as "host:0", is not checked here and counts as reachable.
    if (number < 0) return {};
    const std::string socket = socketFolder + "/X" + std::to_string(number);
    struct stat status {};
    // Only the socket path's existence is tested.
    if (::stat(socket.c_str(), &status) == 0) return {};
    return "no X server runs on display " + EscapeControlsUtf8(display) + " (" + socket +
           " is missing)";
}

}  // namespace

std::string MissingDisplay(const EnvironmentReader& environment,
                           const std::string& x11SocketFolder) {
    std::vector<std::string> platforms = Platforms(Read(environment, "QT_QPA_PLATFORM"));
    if (platforms.empty()) platforms = {"xcb", "wayland"};
    std::string missing;
    for (const std::string& platform : platforms) {
        if (platform == "xcb") {
            const std::string why = MissingX11(Read(environment, "DISPLAY"), x11SocketFolder);
            if (why.empty()) return {};
            // Only the first reason is kept: when xcb and wayland both fail, the DISPLAY reason is
            // the one reported.
            if (missing.empty()) missing = why;
        } else if (platform == "wayland") {
            if (!Read(environment, "WAYLAND_DISPLAY").empty()) return {};
            if (missing.empty()) missing = "WAYLAND_DISPLAY is not set";
        } else {
            return {};  // offscreen, vnc, eglfs, ...: nothing to check here
        }
    }
    return "orvane-setup: no display to show the window on: " + missing +
           ". Start it from a desktop session (or under xvfb-run).";
}

}  // namespace orvane
