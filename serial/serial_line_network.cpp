// The network half of serial_line.h, the same on both platforms.

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/network_failure.h"
#include "serial/serial_line.h"

namespace orvane::serial_line {

OpenResult OpenNetworkLine(const NetworkAddress& address, int milliseconds,
                           const std::string& previousPath, Device& device) {
    const std::wstring url = DecodeUtf8(address.url);
    Trace(true, L"%s", url.c_str());
    std::unique_ptr<NetworkLine> line;
    const std::uint32_t error = NetworkLine::Open(address, milliseconds, line);
    if (error != 0) {
        const std::wstring explained = network_failure::ExplainNetworkFailure(
            error, address, GetErrorText(static_cast<int>(error)).c_str());
        const std::wstring reason = explained.substr(0, explained.find(L'\n'));
        Trace(true, L"Connecting to %s failed, reason: %s", url.c_str(), reason.c_str());
        const bool connected =
            error != network_failure::kNameNotFound && error != network_failure::kNoAnswer &&
            error != network_failure::kRefused && error != network_failure::kUnreachable;
        return {error, connected};
    }
    Trace(true, L"Opened %s as socket %u, previous device: %s.", url.c_str(), line->TraceId(),
          previousPath.empty() ? L"none" : DecodeUtf8(previousPath).c_str());
    device = Device{};
    device.network = std::move(line);
    return {0, true};
}

}  // namespace orvane::serial_line
