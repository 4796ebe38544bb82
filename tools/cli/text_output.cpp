#include "tools/cli/text_output.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/code_pages.h"
#include "foundation/string.h"
#include "link/parameter_ranges.h"

namespace orvane::cli {
namespace {

bool IsControl(wchar_t character) {
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// "18 dBm": the value with the unit of its box.
std::wstring WithUnit(Parameter parameter, std::uint32_t value) {
    return FormatWide(L"%u %s", value, RangeOf(parameter).unit);
}

std::pair<std::wstring, std::wstring> ParameterField(Parameter parameter, std::uint32_t value) {
    return {RangeOf(parameter).label, WithUnit(parameter, value)};
}

std::string Utf8(const std::wstring& text) { return EncodeUtf8(text); }

std::string Escaped(std::wstring_view text, bool doubleBackslashes) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t character : text) {
        if (character == L'\\' && doubleBackslashes) {
            escaped += L"\\\\";
        } else if (IsControl(character)) {
            escaped += FormatWide(L"\\x%02x", static_cast<unsigned>(character));
        } else {
            escaped += character;
        }
    }
    return EncodeUtf8(escaped);
}

}  // namespace

std::string EscapeForTerminal(std::wstring_view text) { return Escaped(text, true); }

std::string ShowDevicePath(std::string_view utf8Path) {
    return Escaped(DecodeUtf8(utf8Path), false);
}

std::string EscapeLines(std::wstring_view text) {
    while (!text.empty() && text.back() == L'\n') {
        text.remove_suffix(1);
    }
    std::string escaped;
    std::size_t start = 0;
    for (std::size_t end = text.find(L'\n'); end != std::wstring_view::npos;
         start = end + 1, end = text.find(L'\n', start)) {
        escaped += EscapeForTerminal(text.substr(start, end - start)) + "\n";
    }
    return escaped + EscapeForTerminal(text.substr(start));
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 5);
    for (const std::uint8_t byte : bytes) {
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += "0x";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::vector<std::pair<std::wstring, std::wstring>> ConfigurationFields(
    const CurrentConfiguration& c) {
    return {
        {L"Firmware Version", FormatVersion(c.firmwareVersionMajor, c.firmwareVersionMinor)},
        {L"Firmware CRC", FormatFirmwareCrc(c.firmwareCrc)},
        {L"KT-330/340 Version", FormatVersion(c.moduleVersionMajor, c.moduleVersionMinor)},
        ParameterField(Parameter::RadioPower, c.radioPower),
        ParameterField(Parameter::QueryPeriod, c.queryPeriod),
        ParameterField(Parameter::PulseWidth, c.pulseWidth),
        ParameterField(Parameter::PulsePeriod, c.pulsePeriod),
        ParameterField(Parameter::BufferPeriod, c.bufferPeriod),
        {L"AntiPassback", c.AntipassbackOn() ? L"on" : L"off"},
        ParameterField(Parameter::AntipassbackPeriod, c.antipassbackPeriod),
        {L"Log", c.LogText()},
    };
}

std::string ConfigurationText(const CurrentConfiguration& configuration) {
    std::string text;
    for (const auto& [label, value] : ConfigurationFields(configuration)) {
        text += EscapeForTerminal(label + L": " + value);
        text += '\n';
    }
    return text;
}

nlohmann::ordered_json ConfigurationJson(const CurrentConfiguration& c) {
    return {
        {"firmwareVersion", Utf8(FormatVersion(c.firmwareVersionMajor, c.firmwareVersionMinor))},
        {"firmwareCrc", Utf8(FormatFirmwareCrc(c.firmwareCrc))},
        {"moduleVersion", Utf8(FormatVersion(c.moduleVersionMajor, c.moduleVersionMinor))},
        {"radioPower", c.radioPower},
        {"queryPeriod", c.queryPeriod},
        {"pulseWidth", c.pulseWidth},
        {"pulsePeriod", c.pulsePeriod},
        {"bufferPeriod", c.bufferPeriod},
        {"antipassbackEnabled", c.AntipassbackOn()},
        {"antipassbackPeriod", c.antipassbackPeriod},
        {"logText", Utf8(c.LogText())},
    };
}

nlohmann::ordered_json WrittenConfigurationJson(const WrittenConfiguration& w) {
    return {
        {"radioPower", w.radioPower},
        {"queryPeriod", w.queryPeriod},
        {"pulseWidth", w.pulseWidth},
        {"pulsePeriod", w.pulsePeriod},
        {"bufferPeriod", w.bufferPeriod},
        {"antipassbackEnabled", w.antipassbackEnabled == 1},
        {"antipassbackPeriod", w.antipassbackPeriod},
    };
}

std::string DumpJson(const nlohmann::ordered_json& value, bool forTerminal, int indent) {
    return value.dump(indent, ' ', forTerminal, nlohmann::ordered_json::error_handler_t::replace);
}

std::string LocalTimeStamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()) % 1000;
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d",
                  static_cast<int>(milliseconds.count()));
    return text;
}

#if !defined(_WIN32)
// The Windows build writes to a console in UTF-16 (text_output_win32.cpp).
namespace {
std::atomic<bool> outputClosed{false};
}  // namespace

bool WriteOut(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (errno == EPIPE) {
        outputClosed.store(true);
    }
    return written && flushed;
}

bool OutputClosed() { return outputClosed.load(); }

void WriteError(std::string_view text) {
    std::string line = "orvane-cli: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
#endif

}  // namespace orvane::cli
