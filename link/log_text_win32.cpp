/*
 * Windows texts for the Log box: fixed advice on plugging in the reader and installing its
 * adapter's driver, the command-line port forms, and a no-port hint built around that advice. The
 * alias folder argument is not used here.
 */
#include "link/log_text.h"

namespace orvane {

std::wstring NoReaderAdvice(const std::string&) {
    return L"Plug in the reader: its adapter is listed as \"USB Serial Port (COMn)\".\n"
           L"If the reader is plugged in and no such port is listed, install the driver of its "
           L"USB serial adapter; Device Manager then shows the adapter under "
           L"\"Ports (COM & LPT)\" with its COM number.";
}

std::wstring PortFormsText() {
    return L"a port number (7 or COM7), or a device path (\\\\.\\COM7)";
}

std::wstring NoPortHint(const std::string& aliasFolder) {
    // Builds the hint from NoReaderAdvice, so the advice reads word for word the same in both.
    return L"No reader port is chosen.\n" + NoReaderAdvice(aliasFolder) +
           L"\nThen open the Port list and choose the reader's entry. If the port will not open, "
           L"the reason and what to do show here.";
}

}  // namespace orvane
