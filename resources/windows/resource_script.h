#pragma once
// The Windows resources of orvane-setup.exe as a resource script for windres, generated from the
// template tables: dialogs 102, 100 and 138 as DIALOGEX (every control's id, class, styles, text,
// position and size in creation order), string 101, icon 132, bitmap 137, the version block and
// the manifest. Plain C++: the build runs it on the build machine.

#include <string>

namespace orvane::resources {

/// Where the script finds the files it names. Paths are written as given (use '/').
struct ResourceFiles {
    std::string icon;      // icon 132, an .ico
    std::string logo;      // bitmap 137, a .bmp
    std::string manifest;  // the application manifest (ManifestText)
};

/// The window class and the style expression (windres syntax) of a control of the tables.
struct Win32Control {
    std::string windowClass;
    std::string styles;
};
Win32Control Win32ControlOf(const struct ControlTemplate& control);

/// A text as a resource-script string literal: quoted, '"' doubled, '\' escaped.
std::string ScriptString(const std::string& utf8);

/// The whole script (UTF-8, `#pragma code_page(65001)`).
std::string ResourceScript(const ResourceFiles& files);

/// The manifest: common controls 6, system DPI awareness, run as the invoker.
std::string ManifestText();

}  // namespace orvane::resources
