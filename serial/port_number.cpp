#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "serial/port_enumeration.h"
#include "serial/serial_port.h"

namespace orvane {

std::uint32_t PortNumberFromText(const std::wstring& portName) {
    const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    auto digit = std::find_if(portName.begin(), portName.end(), isDigit);
    if (digit == portName.end()) {
        return 1;
    }
    // A run too long for 32 bits saturates rather than wrapping onto a real port number.
    std::uint64_t number = 0;
    for (; digit != portName.end() && isDigit(*digit); ++digit) {
        number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(*digit - L'0'),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(number);
}

std::string ComDevicePath(std::uint64_t number) {
    std::string path(kWindowsDevicePrefix);
    return path + "COM" + std::to_string(number);
}

}  // namespace orvane
