/*
 * Linux texts for the Log box, each made by putting the alias folder into a wide format string.
 * NoReaderAdvice and NoPortHint pick the folder the same way: the caller's folder, or
 * DefaultAliasFolder() when that is empty. The folder is then decoded from UTF-8 so that it can
 * fill the wide %s.
 */
#include "foundation/code_pages.h"
#include "foundation/string.h"
#include "link/log_text.h"
#include "serial/port_enumeration.h"

namespace orvane {
namespace {

// %s is the alias folder.
constexpr const wchar_t* kNoPortFormat =
    L"No reader port is chosen.\n"
    L"Plug in the reader, then open the Port list and choose its entry "
    L"(\"USB Serial Port (COMn)\").\n"
    L"A reader behind a network bridge or a simulated reader is listed through a port alias "
    L"in %s.\n"
    L"If the port will not open, the reason and what to do (such as joining the group that "
    L"owns the device) show here.";

// %s is the alias folder.
constexpr const wchar_t* kAdviceFormat =
    L"Plug in the reader: its adapter is listed as \"USB Serial Port (COMn)\".\n"
    L"A reader behind a network bridge or a simulated reader is listed through a port alias "
    L"in %s.";

}  // namespace

std::wstring NoReaderAdvice(const std::string& aliasFolder) {
    // An empty argument falls back to DefaultAliasFolder(); a non-empty one is used exactly as
    // given.
    const std::string folder = aliasFolder.empty() ? DefaultAliasFolder() : aliasFolder;
    return FormatWide(kAdviceFormat, DecodeUtf8(folder).c_str());
}

std::wstring PortFormsText() { return L"a port number (7 or COM7), or a device path (/dev/...)"; }

std::wstring NoPortHint(const std::string& aliasFolder) {
    // Picks the folder the same way as NoReaderAdvice; the format places it between the plug-in
    // step and the note on ports that will not open.
    const std::string folder = aliasFolder.empty() ? DefaultAliasFolder() : aliasFolder;
    return FormatWide(kNoPortFormat, DecodeUtf8(folder).c_str());
}

}  // namespace orvane
