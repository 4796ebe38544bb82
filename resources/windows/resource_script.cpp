#include "resources/windows/resource_script.h"

#include <sstream>
#include <utility>

#include "resources/dialog_templates.h"

namespace orvane::resources {
namespace {

// Table style bit -> the Win32 style it means for the kinds where it applies.
struct StyleName {
    unsigned style;
    const char* name;
};

constexpr StyleName kCommonStyles[] = {{kTabStop, "WS_TABSTOP"}, {kGroupStart, "WS_GROUP"}};

constexpr StyleName kEditStyles[] = {{kReadOnly, "ES_READONLY"}, {kAutoHScroll, "ES_AUTOHSCROLL"},
                                     {kDigitsOnly, "ES_NUMBER"}, {kMultiLine, "ES_MULTILINE"},
                                     {kVScroll, "WS_VSCROLL"},   {kRightAligned, "ES_RIGHT"}};

constexpr StyleName kComboStyles[] = {{kSorted, "CBS_SORT"}, {kVScroll, "WS_VSCROLL"}};

constexpr StyleName kLabelStyles[] = {{kNoPrefix, "SS_NOPREFIX"}};

void AppendStyles(std::string& out, unsigned styles, const StyleName* first,
                  const StyleName* last) {
    for (const StyleName* entry = first; entry != last; ++entry) {
        if (styles & entry->style) out += std::string(" | ") + entry->name;
    }
}

template <std::size_t N>
void AppendStyles(std::string& out, unsigned styles, const StyleName (&table)[N]) {
    AppendStyles(out, styles, table, table + N);
}

// The window class and the base style of each kind.
std::pair<const char*, std::string> KindBase(const ControlTemplate& control) {
    switch (control.kind) {
        case ControlKind::PushButton:
            return {"Button",
                    control.styles & kDefaultButton ? "BS_DEFPUSHBUTTON" : "BS_PUSHBUTTON"};
        case ControlKind::Label:
            return {"Static", control.styles & kRightAligned ? "SS_RIGHT" : "SS_LEFT"};
        case ControlKind::Edit:
            return {"Edit", "ES_LEFT | WS_BORDER"};
        case ControlKind::ComboBox:
            return {"ComboBox",
                    control.styles & kEditableField ? "CBS_DROPDOWN" : "CBS_DROPDOWNLIST"};
        case ControlKind::CheckBox:
            return {"Button", "BS_CHECKBOX"};
        case ControlKind::GroupBox:
            return {"Button", "BS_GROUPBOX"};
        case ControlKind::Spin:
            return {"msctls_updown32", ""};
        case ControlKind::Picture:
            return {"Static",
                    control.styles & kCenterImage ? "SS_BITMAP | SS_CENTERIMAGE" : "SS_BITMAP"};
        case ControlKind::Icon:
            return {"Static", "SS_ICON"};
    }
    return {"Static", "SS_LEFT"};
}

std::string ControlText(const ControlTemplate& control) {
    if (control.kind == ControlKind::Picture || control.kind == ControlKind::Icon) {
        return std::to_string(control.resource);  // a resource number, not a text
    }
    return ScriptString(control.text);
}

std::string DialogStyles(const DialogTemplate& dialog) {
    std::string styles = "DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU";
    styles += dialog.styles & kSizingBorder ? " | WS_THICKFRAME | WS_VISIBLE" : " | DS_MODALFRAME";
    return styles;
}

void WriteDialog(std::ostream& out, const DialogTemplate& dialog) {
    out << dialog.id << " DIALOGEX 0, 0, " << dialog.width << ", " << dialog.height << '\n'
        << "STYLE " << DialogStyles(dialog) << '\n';
    if (dialog.styles & kOwnTaskbarButton) out << "EXSTYLE WS_EX_APPWINDOW\n";
    out << "CAPTION " << ScriptString(dialog.caption) << '\n'
        << "FONT " << dialog.fontPoints << ", " << ScriptString(dialog.fontFace)
        << ", 400, 0, 0x1\n"
        << "BEGIN\n";
    for (const ControlTemplate& control : dialog.controls) {
        const Win32Control win32 = Win32ControlOf(control);
        out << "    CONTROL " << ControlText(control) << ", " << control.id << ", "
            << ScriptString(win32.windowClass) << ", " << win32.styles << ", " << control.x << ", "
            << control.y << ", " << control.width << ", " << control.height << '\n';
    }
    out << "END\n\n";
}

void WriteVersionBlock(std::ostream& out) {
    out << "1 VERSIONINFO\n"
           "FILEVERSION 1, 0, 0, 1\n"
           "PRODUCTVERSION 1, 0, 0, 1\n"
           "FILEFLAGSMASK 0x3F\n"
           "FILEFLAGS 0\n"
           "FILEOS VOS_NT_WINDOWS32\n"
           "FILETYPE VFT_APP\n"
           "FILESUBTYPE 0\n"
           "BEGIN\n"
           "    BLOCK \"StringFileInfo\"\n"
           "    BEGIN\n"
           "        BLOCK \"040904b0\"\n"
           "        BEGIN\n"
           "            VALUE \"FileDescription\", \"OrvaneSetupApp\"\n"
           "            VALUE \"FileVersion\", \"1.0.0.1\"\n"
           "            VALUE \"InternalName\", \"OrvaneSetupApp.exe\"\n"
           "            VALUE \"OriginalFilename\", \"orvane-setup.exe\"\n"
           "            VALUE \"ProductName\", \"Orvane Setup App\"\n"
           "            VALUE \"ProductVersion\", \"1.0.0.1\"\n"
           "        END\n"
           "    END\n"
           "    BLOCK \"VarFileInfo\"\n"
           "    BEGIN\n"
           "        VALUE \"Translation\", 0x409, 1200\n"
           "    END\n"
           "END\n";
}

}  // namespace

Win32Control Win32ControlOf(const ControlTemplate& control) {
    auto [windowClass, styles] = KindBase(control);
    std::string all = "WS_CHILD | WS_VISIBLE";
    if (!styles.empty()) all += " | " + styles;
    switch (control.kind) {
        case ControlKind::Edit:
            AppendStyles(all, control.styles, kEditStyles);
            break;
        case ControlKind::ComboBox:
            AppendStyles(all, control.styles, kComboStyles);
            break;
        case ControlKind::Label:
            AppendStyles(all, control.styles, kLabelStyles);
            break;
        case ControlKind::Spin:
            if (control.styles & kArrowKeys) all += " | UDS_ARROWKEYS";
            break;
        default:
            break;
    }
    AppendStyles(all, control.styles, kCommonStyles);
    return {windowClass, all};
}

std::string ScriptString(const std::string& utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"')
            quoted += "\"\"";
        else if (c == '\\')
            quoted += "\\\\";
        else
            quoted += c;
    }
    return quoted + '"';
}

std::string ResourceScript(const ResourceFiles& files) {
    std::ostringstream out;
    out << "// Generated from resources/dialog_templates.cpp; do not edit.\n"
           "#pragma code_page(65001)\n"
           "#include <windows.h>\n"
           "#include <commctrl.h>\n\n"
           "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n"
        << kMainIcon << " ICON " << ScriptString(files.icon) << '\n'
        << kLogoBitmap << " BITMAP " << ScriptString(files.logo) << '\n';
    // The logos for other dpis lie beside the 96-dpi one.
    const std::string folder = files.logo.substr(0, files.logo.rfind('/') + 1);
    for (const LogoForDpi& logo : kLogoBitmaps) {
        if (logo.bitmap == kLogoBitmap) continue;
        out << logo.bitmap << " BITMAP " << ScriptString(folder + LogoFileName(logo.dpi)) << '\n';
    }
    out << "1 24 " << ScriptString(files.manifest) << "\n\n"  // RT_MANIFEST, the process manifest
        << "STRINGTABLE\nBEGIN\n    " << kAboutMenuString
        << ", \"&About Orvane Setup App...\"\nEND\n\n";
    for (const DialogTemplate* dialog :
         {&MainDialogTemplate(), &AboutDialogTemplate(), &ReprogramDialogTemplate()}) {
        WriteDialog(out, *dialog);
    }
    WriteVersionBlock(out);
    return out.str();
}

std::string ManifestText() {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="Orvane.OrvaneSetup" version="1.0.0.1" processorArchitecture="*"/>
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)";
}

}  // namespace orvane::resources
