#pragma once
// The dialog templates of the program as data: every control with its id, kind, text, position,
// size (in dialog units) and styles, in creation and tab order. The dialog code builds widgets from
// these tables; nothing here depends on a toolkit.

#include <array>
#include <span>
#include <string>

namespace orvane::resources {

/// Resource numbers the templates and the dialogs refer to.
inline constexpr int kMainDialogTemplate = 102;
inline constexpr int kAboutDialogTemplate = 100;
inline constexpr int kReprogramDialogTemplate = 138;
inline constexpr int kAboutMenuString = 101;
inline constexpr int kAboutBoxIcon = 128;  // named by template 100, not among the resources
inline constexpr int kMainIcon = 132;
inline constexpr int kLogoBitmap = 137;

/// The logo drawn for a display's dpi: bitmap 137 at 96 dpi (364 x 145 pixels), the others the same
/// picture drawn at dpi / 96 times that size, so that it keeps its place in a window that grows
/// with the dpi.
struct LogoForDpi {
    int dpi;
    int bitmap;
};
inline constexpr std::array<LogoForDpi, 4> kLogoBitmaps{
    {{96, kLogoBitmap}, {120, 1120}, {144, 1144}, {192, 1192}}};

/// The size in pixels of the logo drawn for `dpi`.
struct PixelSize {
    int cx;
    int cy;
};
constexpr PixelSize LogoSize(int dpi) { return {(364 * dpi + 48) / 96, (145 * dpi + 48) / 96}; }

/// The file the build writes a logo into: "logo.bmp" at 96 dpi, "logo-144.bmp" at 144.
inline std::string LogoFileName(int dpi) {
    return dpi == 96 ? "logo.bmp" : "logo-" + std::to_string(dpi) + ".bmp";
}

/// "&About Orvane Setup App..." (string 101).
inline constexpr const wchar_t* kAboutMenuText = L"&About Orvane Setup App...";

/// The id of controls that code never addresses (labels, group boxes, the About box's icon).
inline constexpr int kNoId = -1;

enum class ControlKind {
    PushButton,
    Label,
    Edit,
    ComboBox,
    CheckBox,
    GroupBox,
    Spin,     // up-down control
    Picture,  // a bitmap, `resource` names it
    Icon,     // an icon, `resource` names it
};

/// Control styles; several combine.
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,
    kRightAligned = 1u << 1,
    kReadOnly = 1u << 2,
    kAutoHScroll = 1u << 3,
    kDigitsOnly = 1u << 4,
    kMultiLine = 1u << 5,
    kVScroll = 1u << 6,
    kSorted = 1u << 7,
    kEditableField = 1u << 8,  // combo box: drop-down with an editable field
    kArrowKeys = 1u << 9,      // spin: Up and Down keys in its buddy step it
    kDefaultButton = 1u << 10,
    kGroupStart = 1u << 11,
    kCenterImage = 1u << 12,
    kNoPrefix = 1u << 13,       // label: '&' is shown, not a mnemonic
    kFollowsCorner = 1u << 14,  // moves with the lower right corner when the window is resized
};

struct ControlTemplate {
    ControlKind kind;
    int id;
    const char* text;  // UTF-8; empty for none
    int x;
    int y;
    int width;
    int height;  // a combo box's height is that of its dropped list
    unsigned styles;
    int resource = 0;  // picture and icon: the resource shown
};

/// Window styles of a template.
enum DialogStyle : unsigned {
    kSizingBorder = 1u << 0,  // else a fixed (modal) frame
    kOwnTaskbarButton = 1u << 1,
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width;  // client area, dialog units
    int height;
    const char* fontFace;
    int fontPoints;
    unsigned styles;
    std::span<const ControlTemplate> controls;

    /// The control with this id, or null. Ids of -1 are never found.
    const ControlTemplate* Find(int controlId) const;
};

const DialogTemplate& MainDialogTemplate();       // 102
const DialogTemplate& AboutDialogTemplate();      // 100
const DialogTemplate& ReprogramDialogTemplate();  // 138

/// Whether the control of template 102 with this id follows the lower right corner when the window
/// is resized (its row has kFollowsCorner: "Connected", "AntiPassback"); every other control keeps
/// its place and size.
bool FollowsLowerRightCorner(int controlId);

}  // namespace orvane::resources
