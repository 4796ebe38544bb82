// Every text of the three windows read whole at the display's dpi: each label, check box, push
// button and group-box title fits its control in the font the control draws with (measured here
// with DrawTextW, as the controls draw), the font scales with the dpi, and the Log box's lines fit
// its width. And the main window for keyboard and screen-reader users: Tab, Esc, and the label a
// screen reader names each box by (the one created just before it) with its unit after the spin.
// Run once per dpi: `--dpi=N` sets the prefix's LogPixels to N for a copy of this program and puts
// the old value back afterwards (the window tests hold the display's lock, so no other program of
// the prefix starts meanwhile).

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "link/control_ids.h"
#include "link/parameter_ranges.h"
#include "resources/dialog_templates.h"
#include "tests/support/window_text_win32.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/secondary_dialogs.h"

namespace orvane {
namespace {

using testing::ClassOf;
using testing::TextOf;

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The size `text` takes in the control's own font: one line, or broken at spaces to `width`.
SIZE Drawn(HWND control, const std::wstring& text, bool wraps, int width) {
    HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &rect,
              DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return {rect.right, rect.bottom};
}

int CellHeight(HWND control) {
    HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

// What is wrong with the text of `control`; empty when it is read whole or has none of ours.
std::wstring Clipping(HWND control) {
    const std::wstring text = TextOf(control);
    if (text.empty()) return {};
    RECT client{};
    GetClientRect(control, &client);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    const int edge = GetSystemMetrics(SM_CXEDGE);
    int width = client.right;
    int height = client.bottom;
    bool wraps = false;
    if (ClassOf(control) == L"Static") {
        const DWORD kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_RIGHT && kind != SS_CENTER) return {};
        wraps = true;
    } else if (ClassOf(control) == L"Button") {
        switch (style & BS_TYPEMASK) {
            case BS_GROUPBOX:  // the title sits inside the frame's corners
                width -= 4 * GetSystemMetrics(SM_CXDLGFRAME) + 2 * edge;
                break;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:  // the box and a gap before the text
                width -= GetSystemMetrics(SM_CXMENUCHECK) + 2 * edge;
                break;
            default:  // a push button's frame and focus rectangle
                width -= 4 * edge;
                height -= 2 * edge;
                break;
        }
    } else {
        return {};
    }
    const SIZE needed = Drawn(control, text, wraps, width);
    if (needed.cx <= width && needed.cy <= height) return {};
    return L"\"" + text + L"\" needs " + std::to_wstring(needed.cx) + L" x " +
           std::to_wstring(needed.cy) + L", has " + std::to_wstring(width) + L" x " +
           std::to_wstring(height);
}

std::vector<std::wstring> ClippedTexts(HWND dialog) {
    std::vector<std::wstring> clipped;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (std::wstring what = Clipping(child); !what.empty()) clipped.push_back(what);
    }
    return clipped;
}

std::string Narrow(const std::vector<std::wstring>& texts) {
    std::string out;
    for (const std::wstring& text : texts) {
        for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
        out += '\n';
    }
    return out;
}

class Fitting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const INITCOMMONCONTROLSEX classes{sizeof(classes),
                                           ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&classes);
        MainDialogOptions options;
        options.ports = [] { return std::vector<PortEntry>{}; };  // no reader: the hint shows
        options.tone = [] {};
        main = new MainDialog(GetModuleHandleW(nullptr), options);
        mainWindow = main->Create();
        for (int id : {resources::kAboutDialogTemplate, resources::kReprogramDialogTemplate}) {
            fonts.push_back(new OwnedFont);
            secondary.push_back(CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                                   nullptr, PlainDialogProc,
                                                   reinterpret_cast<LPARAM>(fonts.back())));
        }
    }
    static void TearDownTestSuite() {
        for (HWND window : secondary) DestroyWindow(window);
        for (OwnedFont* font : fonts) delete font;
        delete main;
    }
    static inline MainDialog* main = nullptr;
    static inline HWND mainWindow = nullptr;
    static inline std::vector<HWND> secondary;
    static inline std::vector<OwnedFont*> fonts;
};

TEST_F(Fitting, EveryTextOfTheThreeWindowsFitsItsControl) {
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_EQ(secondary.size(), 2u);
    for (HWND window : {mainWindow, secondary[0], secondary[1]}) {
        ASSERT_NE(window, nullptr);
        const std::vector<std::wstring> clipped = ClippedTexts(window);
        EXPECT_TRUE(clipped.empty())
            << "at " << ScreenDpi() << " dpi, window \"" << Narrow({TextOf(window)}) << "\":\n"
            << Narrow(clipped);
    }
}

TEST_F(Fitting, TheMainFontScalesWithTheDpiAndIsFittedBelowIt) {
    const int scaled = MulDiv(MainDialog::kDialogFontCellHeight, ScreenDpi(), 96);
    const int cell = CellHeight(GetDlgItem(mainWindow, kExitButton));
    EXPECT_LE(cell, scaled);
    // Fitting takes off what the widest text needs, never most of the size.
    EXPECT_GT(cell, scaled * 3 / 4) << "at " << ScreenDpi() << " dpi";
    std::cout << "dpi " << ScreenDpi() << ": main font cell height " << cell << " of " << scaled
              << '\n';
}

TEST_F(Fitting, TheLogBoxSaysWhatToDoWithNoReaderInLinesThatFitItsWidth) {
    HWND log = GetDlgItem(mainWindow, kLogEdit);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(log)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(log, text.data(), static_cast<int>(text.size()))));
    EXPECT_NE(text.find(L"Device Manager"), std::wstring::npos);
    EXPECT_NE(text.find(L"driver"), std::wstring::npos);
    RECT format{};
    SendMessageW(log, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const auto lines = static_cast<int>(SendMessageW(log, EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(lines, 5);
    for (int i = 0; i < lines; ++i) {
        wchar_t line[512] = {};
        line[0] = static_cast<wchar_t>(511);
        const auto length = static_cast<int>(
            SendMessageW(log, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line)));
        const std::wstring shown(line, static_cast<std::size_t>(length));
        EXPECT_LE(Drawn(log, shown, false, 0).cx, format.right - format.left) << Narrow({shown});
    }
}

TEST_F(Fitting, TheLogoIsDrawnToFillItsCellWhole) {
    HWND picture = GetDlgItem(mainWindow, kLogo);
    const auto bitmap =
        reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP drawn{};
    ASSERT_NE(GetObjectW(bitmap, sizeof(drawn), &drawn), 0);
    RECT cell{};
    GetClientRect(picture, &cell);
    // Not cut, in its own proportion, and as large as the cell allows: a drawing for a larger
    // dpi would not fit, one for a smaller would leave more than a sixth of the cell empty.
    EXPECT_LE(drawn.bmWidth, cell.right);
    EXPECT_LE(drawn.bmHeight, cell.bottom);
    EXPECT_NEAR(static_cast<double>(drawn.bmWidth) / drawn.bmHeight, 364.0 / 145, 0.02);
    EXPECT_GT(drawn.bmHeight * 6, cell.bottom * 5) << drawn.bmHeight << " of " << cell.bottom;
    if (ScreenDpi() > 96) {
        EXPECT_GT(drawn.bmWidth, 364) << "drawn for the dpi";
    }
}

// Presses `key` in the focused control as the message loop of a dialog would deliver it.
void Press(HWND dialog, WPARAM key) {
    MSG message{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
    if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
}

TEST_F(Fitting, TabReachesEveryEnabledTabStopInTheTemplatesOrder) {
    // As connected, with Re-program Reader and the antipassback period disabled as always.
    std::vector<HWND> expected;
    for (const resources::ControlTemplate& row : resources::MainDialogTemplate().controls) {
        HWND control = GetDlgItem(mainWindow, row.id);
        if (!(row.styles & resources::kTabStop)) continue;
        const bool enabled = row.id != kReprogramButton && row.id != kAntipassbackPeriodEdit;
        EnableWindow(control, enabled);
        if (enabled) expected.push_back(control);
    }
    SetFocus(expected.front());
    std::vector<HWND> reached{GetFocus()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        Press(mainWindow, VK_TAB);
        HWND focus = GetFocus();
        // The port list's edit field holds the focus for the combo box.
        if (GetParent(focus) != mainWindow) focus = GetParent(focus);
        reached.push_back(focus);
    }
    EXPECT_EQ(reached, expected);
    Press(mainWindow, VK_TAB);
    EXPECT_EQ(GetFocus(), expected.front()) << "Tab comes round to Exit";
}

TEST_F(Fitting, AScreenReaderNamesEachBoxByItsLabelAndFindsTheUnitAfterTheSpin) {
    const auto textBefore = [](int id) {
        return TextOf(GetWindow(GetDlgItem(mainWindow, id), GW_HWNDPREV));
    };
    const std::pair<int, std::wstring> labelled[] = {{kFirmwareVersionEdit, L"Firmware Version:"},
                                                     {kFirmwareCrcEdit, L"Firmware CRC:"},
                                                     {kModuleVersionEdit, L"KT-330/340 Version:"},
                                                     {kPortCombo, L"Port"},
                                                     {kLogEdit, L"Log"}};
    for (const auto& [id, label] : labelled) EXPECT_EQ(textBefore(id), label) << id;
    for (const ParameterRange& range : kParameterRanges) {
        // The window has no label for the antipassback period: only its check box and unit.
        if (range.parameter == Parameter::AntipassbackPeriod) continue;
        EXPECT_EQ(textBefore(range.editId).rfind(range.label, 0), 0u)
            << Narrow({textBefore(range.editId), range.label});
        HWND spin = GetDlgItem(mainWindow, range.spinId);
        EXPECT_EQ(GetWindow(spin, GW_HWNDPREV), GetDlgItem(mainWindow, range.editId));
        EXPECT_EQ(TextOf(GetWindow(spin, GW_HWNDNEXT)), range.unit) << Narrow({range.label});
    }
}

// Last: it ends the main window.
TEST_F(Fitting, EscEndsTheMainWindowAsExitDoes) {
    SetFocus(GetDlgItem(mainWindow, kPortCombo));
    Press(mainWindow, VK_ESCAPE);
    EXPECT_EQ(main->EndResult(), IDCANCEL);
}

// Runs this program again with the prefix's LogPixels at `dpi`; its exit status.
int RunAtDpi(int dpi, const wchar_t* commandLine) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return 2;
    }
    DWORD old = 0;
    DWORD size = sizeof(old);
    const bool hadValue = RegQueryValueExW(key, L"LogPixels", nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
    const auto value = static_cast<DWORD>(dpi);
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" " + commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    DWORD status = 2;
    if (CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &child)) {
        WaitForSingleObject(child.hProcess, INFINITE);
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    if (hadValue) {
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old),
                       sizeof(old));
    } else {
        RegDeleteValueW(key, L"LogPixels");
    }
    RegCloseKey(key);
    return static_cast<int>(status);
}

}  // namespace
}  // namespace orvane

int wmain(int argc, wchar_t** argv) {
    // --dpi=N: the same tests in a copy of this program that sees N dpi.
    if (argc > 1 && std::wcsncmp(argv[1], L"--dpi=", 6) == 0) {
        const int dpi = std::wcstol(argv[1] + 6, nullptr, 10);
        if (dpi != orvane::ScreenDpi()) {
            std::wstring rest;
            for (int i = 2; i < argc; ++i) rest += std::wstring(L"\"") + argv[i] + L"\" ";
            return orvane::RunAtDpi(dpi, (argv[1] + (L" " + rest)).c_str());
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
