// The Windows resource script written from the template tables: every control of the three
// dialogs in creation order with its rectangle, the Win32 class and styles each kind must carry,
// and the fixed parts (string 101, pictures, version block, manifest).

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "resources/windows/resource_script.h"

namespace orvane::resources {
namespace {

// These paths must reappear verbatim in the ICON, BITMAP and manifest lines checked below.
const ResourceFiles kFiles{"art/icon.ico", "art/logo.bmp", "art/orvane.manifest"};

// The CONTROL lines of one DIALOGEX block of the script.
std::vector<std::string> ControlLines(const std::string& script, int dialogId) {
    std::istringstream in(script);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // A line starting with the dialog's number and DIALOGEX opens the block. The first line
        // after it that is exactly END closes it.
        if (line.rfind(std::to_string(dialogId) + " DIALOGEX", 0) == 0)
            inside = true;
        else if (inside && line == "END")
            break;
        else if (inside && line.rfind("    CONTROL ", 0) == 0)
            lines.push_back(line.substr(12));
    }
    return lines;
}

// Splits a style expression on whitespace and drops the separators. Order and repetition do not
// matter, but every name must match.
std::set<std::string> StyleSet(const std::string& expression) {
    std::set<std::string> names;
    std::istringstream in(expression);
    std::string token;
    while (in >> token) {
        if (token != "|") names.insert(token);
    }
    return names;
}

TEST(ResourceScript, EveryControlOfEveryTemplateInCreationOrderWithItsRectangle) {
    const std::string script = ResourceScript(kFiles);
    for (const DialogTemplate* dialog :
         {&MainDialogTemplate(), &AboutDialogTemplate(), &ReprogramDialogTemplate()}) {
        SCOPED_TRACE(dialog->id);
        const std::vector<std::string> lines = ControlLines(script, dialog->id);
        // Lines are matched to controls by position, so the script must list controls in template
        // order.
        ASSERT_EQ(lines.size(), dialog->controls.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const ControlTemplate& control = dialog->controls[i];
            const std::string rectangle =
                ", " + std::to_string(control.x) + ", " + std::to_string(control.y) + ", " +
                std::to_string(control.width) + ", " + std::to_string(control.height);
            // The id is followed by the opening quote of the next field, so the number found must
            // sit in the id's place rather than anywhere else in the line.
            const std::string idPart = ", " + std::to_string(control.id) + ", \"";
            EXPECT_NE(lines[i].find(idPart), std::string::npos) << lines[i];
            EXPECT_TRUE(lines[i].ends_with(rectangle)) << lines[i];
        }
    }
}

// Each header is matched as one block with its newlines, so STYLE, EXSTYLE, CAPTION and FONT must
// come in that order. The trailing spaces in two captions are part of the expected text.
TEST(ResourceScript, DialogHeadersCarryCaptionFontAndFrame) {
    const std::string script = ResourceScript(kFiles);
    for (const char* expected :
         {"102 DIALOGEX 0, 0, 785, 400\nSTYLE DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | "
          "WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE\nEXSTYLE WS_EX_APPWINDOW\nCAPTION \"Halvex "
          "Reader Setup App \"\nFONT 8, \"MS Shell Dlg\", 400, 0, 0x1\n",
          "100 DIALOGEX 0, 0, 229, 63\nSTYLE DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | "
          "WS_SYSMENU | DS_MODALFRAME\nCAPTION \"About OrvaneApp\"\n",
          "138 DIALOGEX 0, 0, 463, 350\nSTYLE DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | "
          "WS_SYSMENU | DS_MODALFRAME\nCAPTION \"Re-program Orvane \"\n",
          "101, \"&About Orvane Setup App...\"", "132 ICON \"art/icon.ico\"",
          "137 BITMAP \"art/logo.bmp\"", "1 24 \"art/orvane.manifest\"", "FILEVERSION 1, 0, 0, 1",
          "VALUE \"ProductName\", \"Orvane Setup App\"",
          "VALUE \"FileDescription\", \"OrvaneSetupApp\"", "VALUE \"Translation\", 0x409, 1200"}) {
        EXPECT_NE(script.find(expected), std::string::npos) << expected;
    }
}

// What Windows must be told for each kind of control: class and the exact style set.
TEST(ResourceScript, ClassAndStylesOfEachKind) {
    // A control is found by id and text together, since several controls share the id -1.
    struct Case {
        const DialogTemplate& dialog;
        int id;  // or, for controls without an id, the text
        const char* text;
        const char* windowClass;
        std::set<std::string> styles;
    };
    const std::set<std::string> kChild{"WS_CHILD", "WS_VISIBLE"};
    // Adds WS_CHILD and WS_VISIBLE, which every expected style set includes.
    auto with = [&](std::set<std::string> more) {
        more.insert(kChild.begin(), kChild.end());
        return more;
    };
    const Case cases[] = {
        {MainDialogTemplate(), 2, "Exit", "Button", with({"BS_DEFPUSHBUTTON", "WS_TABSTOP"})},
        {MainDialogTemplate(), -1, "Firmware CRC:", "Static", with({"SS_RIGHT"})},
        {MainDialogTemplate(), -1, "dBm", "Static", with({"SS_LEFT"})},
        {MainDialogTemplate(), 1003, "", "Edit",
         with({"ES_LEFT", "WS_BORDER", "ES_READONLY", "ES_AUTOHSCROLL", "WS_TABSTOP"})},
        {MainDialogTemplate(), 1011, "", "Edit",
         with({"ES_LEFT", "WS_BORDER", "ES_NUMBER", "ES_AUTOHSCROLL", "WS_TABSTOP"})},
        {MainDialogTemplate(), 1064, "", "Edit",
         with({"ES_LEFT", "WS_BORDER", "ES_MULTILINE", "WS_VSCROLL", "ES_AUTOHSCROLL",
               "WS_TABSTOP"})},
        {MainDialogTemplate(), 1004, "", "ComboBox",
         with({"CBS_DROPDOWN", "CBS_SORT", "WS_VSCROLL", "WS_TABSTOP"})},
        {MainDialogTemplate(), 1006, "Connected", "Button", with({"BS_CHECKBOX", "WS_TABSTOP"})},
        {MainDialogTemplate(), -1, "Wiegand", "Button", with({"BS_GROUPBOX"})},
        {MainDialogTemplate(), 1059, "", "msctls_updown32", with({"UDS_ARROWKEYS"})},
        {AboutDialogTemplate(), -1, "Orvane Setup App, Version 1.3", "Static",
         with({"SS_LEFT", "SS_NOPREFIX"})},
        {AboutDialogTemplate(), 1, "OK", "Button",
         with({"BS_DEFPUSHBUTTON", "WS_TABSTOP", "WS_GROUP"})},
        {ReprogramDialogTemplate(), 2, "Cancel", "Button", with({"BS_PUSHBUTTON", "WS_TABSTOP"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ControlTemplate* control = nullptr;
        // Scans every control and keeps the last match. A case with no match fails at the
        // assertion below instead of following a null pointer.
        for (const ControlTemplate& each : c.dialog.controls) {
            if (each.id == c.id && std::string(each.text) == c.text) control = &each;
        }
        ASSERT_NE(control, nullptr);
        // Gives the class name and the style expression the script writes for the control.
        const Win32Control win32 = Win32ControlOf(*control);
        EXPECT_EQ(win32.windowClass, c.windowClass);
        EXPECT_EQ(StyleSet(win32.styles), c.styles);
    }
}

// The 144-dpi logo is numbered 1144, and its file is the given logo path with -144 before the
// extension.
TEST(ResourceScript, PicturesAreNamedByResourceNumber) {
    const std::string script = ResourceScript(kFiles);
    const std::vector<std::string> main = ControlLines(script, 102);
    // The main dialog's 22nd control is its picture. Its first field is the resource number 137,
    // the BITMAP line's number, in place of text, followed by the id 1063.
    EXPECT_EQ(main[21].rfind("137, 1063, \"Static\", WS_CHILD | WS_VISIBLE | SS_BITMAP | "
                             "SS_CENTERIMAGE,",
                             0),
              0u)
        << main[21];
    // The logo drawn for larger dpis lies beside the 96-dpi one.
    EXPECT_NE(script.find("1144 BITMAP \"art/logo-144.bmp\"\n"), std::string::npos);
    // The About dialog's first control is also a picture, named by the number 128, with id -1.
    EXPECT_EQ(ControlLines(script, 100)[0].rfind("128, -1, \"Static\"", 0), 0u);
}

TEST(ResourceScript, TextsAreQuotedForTheResourceCompiler) {
    // Texts are wrapped in double quotes, with inner quotes and backslashes doubled. Bytes above
    // 0x7F pass through unchanged.
    EXPECT_EQ(ScriptString("plain"), "\"plain\"");
    EXPECT_EQ(ScriptString("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(ScriptString("C:\\dir"), "\"C:\\\\dir\"");
    EXPECT_EQ(ScriptString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");  // UTF-8 as is: code page 65001
}

// Each piece of the manifest is found as a substring, so attribute order and spacing within each
// checked piece must stay as written.
TEST(ResourceScript, ManifestAsksForCommonControlsSixAndSystemDpiAwareness) {
    const std::string manifest = ManifestText();
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
}

}  // namespace
}  // namespace orvane::resources
