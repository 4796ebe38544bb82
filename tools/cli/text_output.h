#pragma once
// What orvane-cli prints: the reader's configuration as `Label: value` lines and as JSON, frames
// as hex, and text from outside (reader text, port names) made safe for a terminal.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/configuration.h"
#include "protocol/reader_message.h"
#include "protocol/reader_parameters.h"

namespace orvane::cli {

/// UTF-8 of `text` in which no character can steer a terminal: C0 controls, DEL and C1 controls
/// become `\xNN`, and a backslash becomes `\\` so that the escapes stay unambiguous.
std::string EscapeForTerminal(std::wstring_view text);

/// A device path as it is (`\\.\COM20`, `/dev/ttyUSB0`): control characters escaped as above,
/// backslashes kept, since they are the path's own.
std::string ShowDevicePath(std::string_view utf8Path);

/// A port as the user named it or the list shows it (an entry's text, an alias, a device path),
/// shown as ShowDevicePath shows a path: backslashes single, control characters escaped.
std::string ShowPortName(std::wstring_view port);

/// The same for text of several lines: line breaks stay, trailing ones are dropped.
std::string EscapeLines(std::wstring_view text);

/// The bytes in the trace's form: "0x10 0x01 0x00".
std::string HexBytes(std::span<const std::uint8_t> bytes);

/// Every parameter in table order, the antipassback flag after the written ones (the order `get`
/// shows them): `add` takes a parameter's row, `addFlag` the flag.
template <typename AddParameter, typename AddFlag>
void ForEachField(AddParameter add, AddFlag addFlag) {
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (row.written) add(row);
    }
    addFlag();
    for (const ParameterDescription& row : kParameterDescriptions) {
        if (!row.written) add(row);
    }
}

/// The reader's configuration in the dialog's words and units, in the dialog's order: "Firmware
/// Version" "01.05", ..., "Radio Power" "18 dBm", ..., "Log" and the text (not yet escaped).
std::vector<std::pair<std::wstring, std::wstring>> ConfigurationFields(
    const CurrentConfiguration& configuration);

/// One "Label: value" line per field, each escaped for a terminal.
std::string ConfigurationText(const CurrentConfiguration& configuration);

/// {"firmwareVersion", "firmwareCrc", "moduleVersion" (strings as the dialog shows them),
/// "radioPower", "queryPeriod", "pulseWidth", "pulsePeriod", "bufferPeriod", "antipassbackPeriod"
/// (numbers), "antipassbackEnabled" (boolean), "logText" (string)}.
nlohmann::ordered_json ConfigurationJson(const CurrentConfiguration& configuration);

/// The fields of a received SetConfigurationMessage under the same keys.
nlohmann::ordered_json WrittenConfigurationJson(const WrittenConfiguration& configuration);

/// Serialised JSON. For a terminal every character outside ASCII is escaped as \uXXXX, so that no
/// C1 control reaches it; elsewhere the text stays UTF-8 (C0 controls are escaped either way).
/// Text that is not valid UTF-8 (a device path) is written with replacement characters.
/// `indent` -1 gives one line.
std::string DumpJson(const nlohmann::ordered_json& value, bool forTerminal, int indent = -1);

/// "2026-12-16 21:14:50.123" in local time.
std::string LocalTimeStamp(std::chrono::system_clock::time_point time);

/// Writes `text` to standard output and flushes it; false when that failed (a closed pipe).
bool WriteOut(std::string_view text);
/// True once a write found that nothing reads standard output any more (`monitor | head -1`):
/// the program then ends quietly, as a pipeline's writer does (EndByClosedPipe).
bool OutputClosed();
/// Writes "orvane-cli: " and `text` and a line break to standard error.
void WriteError(std::string_view text);

/// True when standard output is a terminal.
bool OutputIsTerminal();

}  // namespace orvane::cli
