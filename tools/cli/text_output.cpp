/*
 * Turns a reader's configuration into label and value pairs, terminal lines and JSON, and prepares
 * outside text, device paths, hex bytes and timestamps for printing. ForEachField fixes the field
 * order that both ConfigurationFields and AddParameterJson follow, so the text form and the JSON
 * keys come in the same table order. Text that can reach a terminal goes through EscapeControls
 * and is then encoded as UTF-8.
 */
#include "tools/cli/text_output.h"

#include <cstdio>
#include <ctime>

#include "foundation/code_pages.h"
#include "foundation/hex_bytes.h"
#include "foundation/string.h"
#include "foundation/terminal_text.h"
#include "protocol/reader_parameters.h"

namespace orvane::cli {
namespace {

// "18 dBm": the value with the unit of its box.
std::wstring WithUnit(const ParameterDescription& parameter, std::int32_t value) {
    // Prints the value as an unsigned number followed by the box's unit, such as "18 dBm".
    return FormatWide(L"%u %s", static_cast<std::uint32_t>(value), parameter.unit);
}

std::string Utf8(const std::wstring& text) { return EncodeUtf8(text); }

}  // namespace

std::string EscapeForTerminal(std::wstring_view text) { return EncodeUtf8(EscapeControls(text)); }

// The escape rule between the backslashes, which are the path's own.
std::string ShowDevicePath(std::string_view utf8Path) {
    // The path is split at each backslash and only the pieces are escaped, so the separators stay
    // single. For example, `\\.\COM20` gives the pieces "", "", "." and "COM20" and comes back
    // unchanged.
    const std::wstring path = DecodeUtf8(utf8Path);
    std::wstring shown;
    std::size_t start = 0;
    for (std::size_t end = path.find(L'\\'); end != std::wstring::npos;
         start = end + 1, end = path.find(L'\\', start)) {
        shown += EscapeControls(std::wstring_view(path).substr(start, end - start)) + L'\\';
    }
    return EncodeUtf8(shown + EscapeControls(std::wstring_view(path).substr(start)));
}

std::string ShowPortName(std::wstring_view port) {
    // The wide name is converted to UTF-8 only to take the same route as a device path.
    return ShowDevicePath(EncodeUtf8(std::wstring(port)));
}

std::string EscapeLines(std::wstring_view text) {
    // Trailing line breaks are dropped first: "a\nb\n\n" is handled as "a\nb".
    while (!text.empty() && text.back() == L'\n') {
        text.remove_suffix(1);
    }
    std::string escaped;
    std::size_t start = 0;
    // Each line is escaped on its own, so the line breaks between them are kept instead of being
    // escaped.
    for (std::size_t end = text.find(L'\n'); end != std::wstring_view::npos;
         start = end + 1, end = text.find(L'\n', start)) {
        escaped += EscapeForTerminal(text.substr(start, end - start)) + "\n";
    }
    return escaped + EscapeForTerminal(text.substr(start));
}

std::string HexBytes(std::span<const std::uint8_t> bytes) { return SpacedHex(bytes, "0x"); }

std::vector<std::pair<std::wstring, std::wstring>> ConfigurationFields(
    const CurrentConfiguration& c) {
    // The three firmware fields come first, then the parameters and the flag in ForEachField
    // order, and "Log" last.
    std::vector<std::pair<std::wstring, std::wstring>> fields = {
        {L"Firmware Version", FormatVersion(c.firmwareVersionMajor, c.firmwareVersionMinor)},
        {L"Firmware CRC", FormatFirmwareCrc(c.firmwareCrc)},
        {L"KT-330/340 Version", FormatVersion(c.moduleVersionMajor, c.moduleVersionMinor)},
    };
    ForEachField(
        [&](const ParameterDescription& row) {
            fields.emplace_back(row.label, WithUnit(row, c.parameters[row.parameter]));
        },
        [&] { fields.emplace_back(L"AntiPassback", c.AntipassbackOn() ? L"on" : L"off"); });
    fields.emplace_back(L"Log", c.LogText());
    return fields;
}

std::string ConfigurationText(const CurrentConfiguration& configuration) {
    std::string text;
    for (const auto& [label, value] : ConfigurationFields(configuration)) {
        // Label and value are escaped together, since the value can carry reader text.
        text += EscapeForTerminal(label + L": " + value);
        text += '\n';
    }
    return text;
}

namespace {

// The parameters and the antipassback flag under their JSON keys.
void AddParameterJson(nlohmann::ordered_json& json, const ParameterValues& parameters,
                      bool antipassbackOn) {
    ForEachField(
        [&](const ParameterDescription& row) { json[row.jsonKey] = parameters[row.parameter]; },
        [&] { json["antipassbackEnabled"] = antipassbackOn; });
}

}  // namespace

// ordered_json keeps keys in insertion order: firmware fields, then the parameters in ForEachField
// order, then logText.
nlohmann::ordered_json ConfigurationJson(const CurrentConfiguration& c) {
    nlohmann::ordered_json json = {
        {"firmwareVersion", Utf8(FormatVersion(c.firmwareVersionMajor, c.firmwareVersionMinor))},
        {"firmwareCrc", Utf8(FormatFirmwareCrc(c.firmwareCrc))},
        {"moduleVersion", Utf8(FormatVersion(c.moduleVersionMajor, c.moduleVersionMinor))},
    };
    AddParameterJson(json, c.parameters, c.AntipassbackOn());
    json["logText"] = Utf8(c.LogText());
    return json;
}

nlohmann::ordered_json WrittenConfigurationJson(const WrittenConfiguration& w) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Only the value 1 counts as antipassback on.
    AddParameterJson(json, w.parameters, w.antipassbackEnabled == 1);
    return json;
}

std::string DumpJson(const nlohmann::ordered_json& value, bool forTerminal, int indent) {
    // The arguments are the indent, the space indent character, and ensure_ascii set to
    // `forTerminal`. The replace handler puts U+FFFD in place of invalid UTF-8 instead of
    // throwing.
    return value.dump(indent, ' ', forTerminal, nlohmann::ordered_json::error_handler_t::replace);
}

std::string LocalTimeStamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // The part below one second: a time ending in .123 gives 123.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()) % 1000;
    std::tm local{};
#if defined(_WIN32)
    // Both calls fill `local` rather than a shared static buffer, with the argument order each
    // platform's version takes.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // 40 bytes holds "YYYY-MM-DD HH:MM:SS" (19 characters), ".mmm" and the terminator.
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Appended right after the formatted date and time, always three digits: 7 ms gives ".007".
    std::snprintf(text + length, sizeof text - length, ".%03d",
                  static_cast<int>(milliseconds.count()));
    return text;
}

}  // namespace orvane::cli
