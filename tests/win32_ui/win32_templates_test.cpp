// The dialogs as Windows builds them from the compiled resources: every control of templates 102,
// 100 and 138 against the template table (class, id, styles, text and rectangle in dialog units),
// in creation order; the pictures, string 101 and the version block.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "tests/support/window_text_win32.h"
#include "ui/win32/secondary_dialogs.h"

namespace orvane::resources {
namespace {

using testing::ClassOf;
using testing::TextOf;

// Checks the dialogs Windows builds from the program's own resources against the template table.
// Each template is opened as a modeless dialog with PlainDialogProc. Its caption, client size and
// frame styles are compared first. Its child windows are then walked in z-order and matched one to
// one with the table's controls for class, id, styles, text and rectangle. Dialog units become
// pixels through MapDialogRect on the opened dialog, so the expected sizes follow the font the
// dialog actually got. Widen copies each byte into one wide character, which is right only for
// ASCII text.
std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + strlen(ascii)); }

// The class Windows must give each kind of control.
const wchar_t* ExpectedClass(ControlKind kind) {
    // Several kinds share one window class: check boxes and group boxes are Button styles, and
    // pictures and icons are Static styles, so the style checks tell them apart.
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::GroupBox:
            return L"Button";
        case ControlKind::Label:
        case ControlKind::Picture:
        case ControlKind::Icon:
            return L"Static";
        case ControlKind::Edit:
            return L"Edit";
        case ControlKind::ComboBox:
            return L"ComboBox";
        case ControlKind::Spin:
            return L"msctls_updown32";
    }
    // Reached only for a value outside the enum; no class name is empty, so the class comparison
    // then fails.
    return L"";
}

// The styles each table flag stands for, checked on the window.
void ExpectStyles(const ControlTemplate& control, LONG style) {
    // Each flag must match both ways: the window style bit is set exactly when the table flag is.
    EXPECT_EQ((style & WS_TABSTOP) != 0, (control.styles & kTabStop) != 0);
    EXPECT_EQ((style & WS_GROUP) != 0, (control.styles & kGroupStart) != 0);
    EXPECT_TRUE(style & WS_VISIBLE);
    switch (control.kind) {
        case ControlKind::PushButton:
            // The dialog manager keeps the default look on one button only.
            if (control.styles & kDefaultButton) {
                // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, so this accepts a default button
                // whether or not it currently holds the default look.
                EXPECT_LE(style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
            } else {
                EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
            }
            break;
        case ControlKind::CheckBox:
            EXPECT_EQ(style & BS_TYPEMASK, BS_CHECKBOX);
            break;
        case ControlKind::GroupBox:
            EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
            break;
        case ControlKind::Label:
            // The & binds before ?:, so a label without kRightAligned must be SS_LEFT, and
            // SS_CENTER is never accepted.
            EXPECT_EQ(style & SS_TYPEMASK, control.styles & kRightAligned ? SS_RIGHT : SS_LEFT);
            EXPECT_EQ((style & SS_NOPREFIX) != 0, (control.styles & kNoPrefix) != 0);
            break;
        case ControlKind::Edit:
            EXPECT_EQ((style & ES_READONLY) != 0, (control.styles & kReadOnly) != 0);
            EXPECT_EQ((style & ES_NUMBER) != 0, (control.styles & kDigitsOnly) != 0);
            EXPECT_EQ((style & ES_MULTILINE) != 0, (control.styles & kMultiLine) != 0);
            EXPECT_EQ((style & ES_AUTOHSCROLL) != 0, (control.styles & kAutoHScroll) != 0);
            EXPECT_EQ((style & WS_VSCROLL) != 0, (control.styles & kVScroll) != 0);
            break;
        case ControlKind::ComboBox:
            // The low two bits hold the combo kind, so this rules out both the simple and the
            // drop-down-list kinds.
            EXPECT_EQ(style & 3, CBS_DROPDOWN);
            EXPECT_TRUE(style & CBS_SORT);  // its scroll bar goes to the list

            break;
        case ControlKind::Spin:
            // Among these bits only arrow keys may be set, so the spin neither attaches to nor
            // aligns against a buddy by itself, and never wraps its value.
            EXPECT_EQ(style & (UDS_ARROWKEYS | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_WRAP |
                               UDS_ALIGNLEFT | UDS_ALIGNRIGHT),
                      UDS_ARROWKEYS);
            break;
        case ControlKind::Picture:
            EXPECT_EQ(style & SS_TYPEMASK, SS_BITMAP);
            EXPECT_TRUE(style & SS_CENTERIMAGE);
            break;
        case ControlKind::Icon:
            EXPECT_EQ(style & SS_TYPEMASK, SS_ICON);
            break;
    }
}

void ExpectControls(HWND dialog, const DialogTemplate& table) {
    std::vector<HWND> children;
    // Sibling order from GW_CHILD onward is the dialog's creation order, which lets children[i]
    // pair with table.controls[i].
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    // A count mismatch stops here, before the loop could index past the table.
    ASSERT_EQ(children.size(), table.controls.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ControlTemplate& control = table.controls[i];
        HWND child = children[i];
        SCOPED_TRACE(::testing::Message() << "control " << i + 1 << " id " << control.id);
        EXPECT_EQ(ClassOf(child), ExpectedClass(control.kind));
        EXPECT_EQ(static_cast<int>(GetWindowLongPtrW(child, GWLP_ID)), control.id);
        ExpectStyles(control, GetWindowLongW(child, GWL_STYLE));
        if (control.kind != ControlKind::Picture && control.kind != ControlKind::Icon) {
            EXPECT_EQ(TextOf(child), Widen(control.text));
        }
        // Position and size are converted each on its own, as the dialog manager does.
        RECT units{control.x, control.y, control.width, control.height};
        MapDialogRect(dialog, &units);
        const RECT expected{units.left, units.top, units.left + units.right,
                            units.top + units.bottom};
        RECT actual{};
        GetWindowRect(child, &actual);
        // Two points are converted from screen to dialog client coordinates, the same space as the
        // expected rectangle.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        // A picture's cell, a combo box's closed height and a spin's width (the system's arrow
        // width) are the control's own business.
        if (control.kind == ControlKind::Picture || control.kind == ControlKind::Icon) continue;
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        if (control.kind != ControlKind::Spin) {
            EXPECT_EQ(actual.right, expected.right);
        }
        if (control.kind != ControlKind::ComboBox) {
            EXPECT_EQ(actual.bottom, expected.bottom);
        }
    }
}

// One window per template (closing a window costs time under Wine without a window manager).
class Templates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const INITCOMMONCONTROLSEX classes{sizeof(classes),
                                           ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&classes);
    }
    HWND Open(int templateId) {
        HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                         nullptr, PlainDialogProc, 0);
        // Only windows that were created are recorded, so TearDown never destroys a null handle.
        if (dialog) opened.push_back(dialog);
        return dialog;
    }
    // Runs after each test, so each test's dialogs are closed before the next opens any.
    void TearDown() override {
        for (HWND dialog : opened) DestroyWindow(dialog);
    }
    std::vector<HWND> opened;
};

TEST_F(Templates, EveryControlAsTheTableSays) {
    for (const DialogTemplate* table :
         {&MainDialogTemplate(), &AboutDialogTemplate(), &ReprogramDialogTemplate()}) {
        SCOPED_TRACE(table->id);
        HWND dialog = Open(table->id);
        ASSERT_NE(dialog, nullptr) << GetLastError();
        EXPECT_EQ(TextOf(dialog), Widen(table->caption));
        RECT client{};
        GetClientRect(dialog, &client);
        // The table's size is in dialog units; the client area must equal it in pixels.
        RECT expected{0, 0, table->width, table->height};
        MapDialogRect(dialog, &expected);
        EXPECT_EQ(client.right, expected.right);
        EXPECT_EQ(client.bottom, expected.bottom);
        const LONG style = GetWindowLongW(dialog, GWL_STYLE);
        EXPECT_EQ((style & WS_THICKFRAME) != 0, (table->styles & kSizingBorder) != 0);
        // No template may have minimize or maximize boxes, whatever its flags.
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        EXPECT_EQ((GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0,
                  (table->styles & kOwnTaskbarButton) != 0);
        ExpectControls(dialog, *table);
    }
}

TEST_F(Templates, PicturesStringAndVersion) {
    HWND main = Open(kMainDialogTemplate);
    ASSERT_NE(main, nullptr);
    // STM_GETIMAGE hands back the bitmap the picture control shows; a null handle means the
    // resource failed to load.
    auto logo =
        reinterpret_cast<HBITMAP>(SendDlgItemMessageW(main, 1063, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(logo, nullptr);
    BITMAP bitmap{};
    GetObjectW(logo, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 364);
    EXPECT_EQ(bitmap.bmHeight, 145);

    HINSTANCE self = GetModuleHandleW(nullptr);
    EXPECT_NE(LoadIconW(self, MAKEINTRESOURCEW(kMainIcon)), nullptr);
    // The about-box icon id must have no icon group of its own in this module.
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(kAboutBoxIcon), RT_GROUP_ICON), nullptr);
    wchar_t text[128] = {};
    // LoadStringW copies at most 127 characters plus the terminator, so a longer string would fail
    // the comparison.
    LoadStringW(self, kAboutMenuString, text, 128);
    EXPECT_STREQ(text, kAboutMenuText);

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A size of zero means the module has no version resource or the call failed; the empty vector
    // is caught next.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path, nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The root path "\\" yields the fixed-size version structure.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    // The high and low words give the version parts, so these two values make file version
    // 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    wchar_t* product = nullptr;
    // 040904b0 selects the US English, Unicode string table.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                               reinterpret_cast<void**>(&product), &size));
    EXPECT_STREQ(product, L"Orvane Setup App");
}

}  // namespace
}  // namespace orvane::resources
