#include "foundation/code_pages.h"
#include "foundation/string.h"
#include "link/log_text.h"
#include "serial/port_enumeration.h"

namespace orvane {
namespace {

// %s is where port aliases are read (AliasLine).
constexpr const wchar_t* kNoPortFormat =
    L"No reader port is chosen.\n"
    L"Plug in the reader, then open the Port list and choose its entry "
    L"(\"USB Serial Port (COMn)\").\n"
    L"%s\n"
    L"If the port will not open, the reason and what to do (such as joining the group that "
    L"owns the device) show here.";

// %s is where port aliases are read (AliasLine).
constexpr const wchar_t* kAdviceFormat =
    L"Plug in the reader: its adapter is listed as \"USB Serial Port (COMn)\".\n"
    L"%s";

// Where a reader that is no USB adapter is listed, or why such readers are not: with no data
// home and no home folder there is no alias folder to read.
std::wstring AliasLine(const std::string& aliasFolder) {
    const std::string folder = aliasFolder.empty() ? DefaultAliasFolder() : aliasFolder;
    if (folder.empty()) {
        return L"A reader behind a network bridge or a simulated reader cannot be listed: no port "
               L"aliases are read, as neither XDG_DATA_HOME nor HOME is an absolute folder and "
               L"the user has no home; set XDG_DATA_HOME to an absolute folder.";
    }
    return FormatWide(
        L"A reader behind a network bridge or a simulated reader is listed through "
        L"a port alias in %s.",
        DecodeUtf8(folder).c_str());
}

}  // namespace

std::wstring NoReaderAdvice(const std::string& aliasFolder) {
    return FormatWide(kAdviceFormat, AliasLine(aliasFolder).c_str());
}

std::wstring PortFormsText() { return L"a port number (7 or COM7), or a device path (/dev/...)"; }

std::wstring NoPortHint(const std::string& aliasFolder) {
    return FormatWide(kNoPortFormat, AliasLine(aliasFolder).c_str());
}

}  // namespace orvane
