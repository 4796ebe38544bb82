/*
 * Holds the three dialog templates as constexpr tables of ControlTemplate rows, each wrapped in a
 * DialogTemplate whose span points at its table. The accessors hand out references to these
 * namespace-scope objects, so the spans stay valid for the whole run. A compile-time check walks
 * every entry of kAllParameters and breaks the build if the main table lacks an Edit row with that
 * parameter's editId or a Spin row with its spinId. Find searches a template's rows by id, and
 * FollowsLowerRightCorner uses it on the main template to read the kFollowsCorner bit.
 */
#include "resources/dialog_templates.h"

#include <algorithm>
#include <array>
#include <utility>

#include "link/control_ids.h"
#include "link/parameter_ranges.h"

namespace orvane::resources {
namespace {

using K = ControlKind;

// Every push button of the main table uses this, so each gets kDefaultButton, which the resource
// script turns into BS_DEFPUSHBUTTON.
constexpr unsigned kButton = kDefaultButton | kTabStop;
// Read-only boxes the user can still tab into and scroll: firmware version, firmware CRC and
// module version.
constexpr unsigned kInfoEdit = kReadOnly | kAutoHScroll | kTabStop;
// Digits-only boxes. The antipassback period row adds kReadOnly on top of this.
constexpr unsigned kNumberEdit = kDigitsOnly | kAutoHScroll | kTabStop;

// Template 102, the main dialog. The order is the creation and tab order. A screen reader on
// Windows names a box by the label created just before it, so each box follows its label and
// each unit follows the box's spin; the tab stops keep their order.
constexpr std::array<ControlTemplate, 49> kMainControls{{
    {K::PushButton, kExitButton, "Exit", 644, 365, 50, 23, kButton},
    {K::Label, kNoId, "Firmware Version:", 273, 46, 85, 14, kRightAligned},
    {K::Edit, kFirmwareVersionEdit, "", 365, 43, 75, 14, kInfoEdit},
    {K::Label, kNoId, "Firmware CRC:", 273, 26, 85, 14, kRightAligned},
    {K::Edit, kFirmwareCrcEdit, "", 365, 23, 75, 14, kInfoEdit},
    {K::Label, kNoId, "Port", 15, 157, 21, 14, kRightAligned},
    {K::ComboBox, kPortCombo, "", 47, 155, 193, 100,
     kEditableField | kSorted | kVScroll | kTabStop},
    {K::CheckBox, kAntiPassbackCheck, "AntiPassback", 348, 355, 69, 14, kTabStop | kFollowsCorner},
    {K::PushButton, kReprogramButton, "Re-program Reader", 308, 86, 108, 23, kButton},
    {K::GroupBox, kNoId, "Halvex Reader Information", 263, 9, 194, 107, 0},
    {K::GroupBox, kNoId, "Wiegand", 335, 209, 194, 182, 0},
    {K::GroupBox, kNoId, "RF", 261, 138, 166, 66, 0},
    {K::Label, kNoId, "Pulse Width", 341, 274, 75, 14, kRightAligned},
    {K::Edit, kPulseWidthEdit, "", 428, 274, 39, 12, kNumberEdit},
    {K::Spin, kPulseWidthSpin, "", 476, 262, 18, 36, kArrowKeys},
    {K::Label, kNoId, "usec", 502, 274, 24, 14, 0},
    {K::Label, kNoId, "Pulse Period", 339, 316, 77, 14, kRightAligned},
    {K::Edit, kPulsePeriodEdit, "", 428, 315, 39, 12, kNumberEdit},
    {K::Spin, kPulsePeriodSpin, "", 476, 303, 18, 36, kArrowKeys},
    {K::Label, kNoId, "usec", 502, 316, 24, 14, 0},
    {K::PushButton, kSetParametersButton, "Set Parameters", 25, 226, 97, 23, kButton},
    {K::Picture, kLogo, "", 11, 11, 247, 97, kCenterImage, kLogoBitmap},
    {K::Label, kNoId, "Radio Power:", 267, 167, 58, 14, kRightAligned},
    {K::Edit, kRadioPowerEdit, "", 330, 165, 39, 14, kNumberEdit},
    {K::Spin, kRadioPowerSpin, "", 377, 154, 18, 36, kArrowKeys},
    {K::Label, kNoId, "dBm", 401, 167, 22, 14, 0},
    {K::CheckBox, kConnectedCheck, "Connected", 23, 176, 96, 14, kTabStop | kFollowsCorner},
    {K::Edit, kAntipassbackPeriodEdit, "", 428, 356, 39, 12, kNumberEdit | kReadOnly},
    {K::Spin, kAntipassbackPeriodSpin, "", 476, 344, 18, 36, kArrowKeys},
    {K::Label, kNoId, "sec", 502, 355, 24, 14, 0},
    {K::GroupBox, kNoId, "Log", 546, 9, 236, 342, 0},
    {K::Edit, kLogEdit, "", 556, 23, 214, 276, kMultiLine | kVScroll | kAutoHScroll | kTabStop},
    {K::Label, kNoId, "KT-330/340 Version:", 273, 65, 85, 14, kRightAligned},
    {K::Edit, kModuleVersionEdit, "", 365, 63, 75, 14, kInfoEdit},
    {K::Label, kNoId, "Timed Interval", 147, 246, 62, 14, kRightAligned},
    {K::Edit, kQueryPeriodEdit, "", 218, 243, 39, 14, kNumberEdit},
    {K::Spin, kQueryPeriodSpin, "", 269, 232, 18, 36, kArrowKeys},
    {K::Label, kNoId, "msec", 292, 246, 25, 14, 0},
    {K::GroupBox, kNoId, "Control", 0, 121, 538, 279, 0},
    {K::GroupBox, kNoId, "Comm", 11, 138, 241, 65, 0},
    {K::GroupBox, kNoId, "Reader Actions", 11, 209, 123, 83, 0},
    {K::PushButton, kSetDefaultsButton, "Set Defaults", 26, 259, 97, 23, kButton},
    {K::GroupBox, kNoId, "Reader", 143, 209, 180, 82, 0},
    {K::PushButton, kPauseButton, "Pause", 606, 310, 50, 23, kButton},
    {K::PushButton, kClearButton, "Clear", 692, 311, 50, 23, kButton},
    {K::Label, kNoId, "Buffer Period", 340, 238, 77, 14, kRightAligned},
    {K::Edit, kBufferPeriodEdit, "", 428, 236, 39, 12, kNumberEdit},
    {K::Spin, kBufferPeriodSpin, "", 476, 223, 18, 36, kArrowKeys},
    {K::Label, kNoId, "sec", 502, 238, 24, 14, 0},
}};

// Every parameter's box and spin are rows of template 102: the link and both dialogs address them
// by the ids of link/parameter_ranges.h. A parameter without them fails here, naming it.
constexpr bool HasRow(ControlKind kind, int id) {
    // A row matches only when both kind and id agree, so an edit id on a Spin row does not count.
    // Being constexpr, it runs inside static_assert.
    return std::ranges::any_of(kMainControls, [&](const ControlTemplate& control) {
        return control.kind == kind && control.id == id;
    });
}
// The parameter is a template argument so RangeOf(kParameter) is a constant expression that
// static_assert accepts. The failing instantiation shows which parameter lacks its row. It returns
// true so calls can be chained with &&.
template <Parameter kParameter>
constexpr bool HasBoxAndSpin() {
    static_assert(HasRow(K::Edit, RangeOf(kParameter).editId),
                  "template 102 has no edit box for this parameter");
    static_assert(HasRow(K::Spin, RangeOf(kParameter).spinId),
                  "template 102 has no spin for this parameter");
    return true;
}
// With kParameterCount 3 the fold expands to HasBoxAndSpin<kAllParameters[0]>() &&
// HasBoxAndSpin<kAllParameters[1]>() && HasBoxAndSpin<kAllParameters[2]>(), instantiating one
// check per parameter.
template <std::size_t... kIndex>
constexpr bool EveryParameterHasBoxAndSpin(std::index_sequence<kIndex...>) {
    return (HasBoxAndSpin<kAllParameters[kIndex]>() && ...);
}
// Runs at compile time, so adding a parameter to link/parameter_ranges.h without its box and spin
// rows here stops the build.
static_assert(EveryParameterHasBoxAndSpin(std::make_index_sequence<kParameterCount>{}));

// Template 100, the About box. Its icon cell names icon 128, which the program does not carry.
constexpr std::array<ControlTemplate, 4> kAboutControls{{
    {K::Icon, kNoId, "", 14, 14, 20, 20, 0, kAboutBoxIcon},
    {K::Label, kNoId, "Orvane Setup App, Version 1.3", 42, 14, 144, 8, kNoPrefix},
    {K::Label, kNoId, "Set-up tool for Orvane readers", 42, 26, 114, 8, 0},
    {K::PushButton, 1, "OK", 97, 42, 50, 14, kDefaultButton | kTabStop | kGroupStart},
}};

// Template 138, the re-program dialog.
constexpr std::array<ControlTemplate, 7> kReprogramControls{{
    {K::PushButton, 1, "Re-program Board", 378, 276, 76, 14, kDefaultButton | kTabStop},
    {K::PushButton, 2, "Cancel", 377, 296, 76, 14, kTabStop},
    {K::PushButton, 1066, "Select File", 7, 7, 95, 14, kTabStop},
    {K::Edit, 1067, "", 110, 6, 346, 14, kAutoHScroll | kTabStop},
    {K::Label, kNoId, "Status", 9, 327, 51, 8, kRightAligned},
    {K::Edit, 1069, "", 67, 323, 389, 20, kReadOnly | kAutoHScroll | kTabStop},
    {K::Edit, 1070, "", 7, 27, 362, 284, kAutoHScroll | kTabStop},
}};

// kSizingBorder becomes WS_THICKFRAME | WS_VISIBLE in the script, and kOwnTaskbarButton becomes
// WS_EX_APPWINDOW. The caption's trailing space is kept as written.
constexpr DialogTemplate kMainDialog{kMainDialogTemplate,
                                     "Halvex Reader Setup App ",
                                     785,
                                     400,
                                     "MS Shell Dlg",
                                     8,
                                     kSizingBorder | kOwnTaskbarButton,
                                     kMainControls};
// Style 0 means a fixed frame, which the script writes as DS_MODALFRAME.
constexpr DialogTemplate kAboutDialog{
    kAboutDialogTemplate, "About OrvaneApp", 229, 63, "MS Shell Dlg", 8, 0, kAboutControls};
// Ids 1 and 2 in its table are the Win32 values of IDOK and IDCANCEL.
constexpr DialogTemplate kReprogramDialog{
    kReprogramDialogTemplate, "Re-program Orvane ", 463, 350, "MS Shell Dlg", 8, 0,
    kReprogramControls};

}  // namespace

// Returns a pointer into the static table, or null. With duplicate ids the first row in creation
// order wins.
const ControlTemplate* DialogTemplate::Find(int controlId) const {
    // Every label and group box shares kNoId, so this early return keeps them from ever matching.
    if (controlId == kNoId) return nullptr;
    for (const ControlTemplate& control : controls) {
        if (control.id == controlId) return &control;
    }
    return nullptr;
}

// The references point at the constexpr objects above, so callers may keep them and the spans
// inside them.
const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }
const DialogTemplate& ReprogramDialogTemplate() { return kReprogramDialog; }

// Only template 102 is consulted, so an id that appears only in the other dialogs, or kNoId, gives
// false. For example, kConnectedCheck's row carries kFollowsCorner and yields true. kExitButton's
// row has only kButton and yields false.
bool FollowsLowerRightCorner(int controlId) {
    const ControlTemplate* control = kMainDialog.Find(controlId);
    return control != nullptr && (control->styles & kFollowsCorner) != 0;
}

}  // namespace orvane::resources
