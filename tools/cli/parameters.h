#pragma once
// The parameters `set` writes (kWrittenParameters): read from the command line, from a backup file
// that `get --json` wrote, or from the reader; checked against the dialog's ranges; compared with
// what the reader reports after the write.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/configuration.h"
#include "protocol/reader_parameters.h"

namespace orvane::cli {

/// Values known so far, indexed like kWrittenParameters (radio power, timed interval, pulse width,
/// pulse period, buffer period: the order `get` shows them).
using PartialParameters = std::array<std::optional<std::int32_t>, kWrittenCount>;

/// "Radio Power takes 2 to 25 dBm."
std::string RangeText(const ParameterDescription& parameter);

/// A decimal whole number (digits with an optional minus sign, nothing else) within the
/// parameter's range. On failure false, with `error` naming the option, the text and the range.
bool ParseParameterText(const ParameterDescription& parameter, std::string_view text,
                        std::int32_t& value, std::string& error);
/// The same, with `what` naming the value in `error` ("what is out of range; Radio Power takes
/// 2 to 25 dBm.").
bool ParseParameterValue(const ParameterDescription& parameter, std::string_view text,
                         const std::string& what, std::int32_t& value, std::string& error);

/// The parameter's name in the commissioning record and the site plan: its option with
/// underscores ("timed_interval").
std::string ColumnName(const ParameterDescription& parameter);

/// A decimal whole number for an option such as --count, within `minimum` to `maximum`. On failure
/// false, with `error`: "--count \"0\" is out of range; --count takes 1 to 1000000000 frames."
bool ParseOptionNumber(std::string_view option, std::string_view text, std::int64_t minimum,
                       std::int64_t maximum, std::string_view unit, std::int64_t& value,
                       std::string& error);

/// The largest file ReadParametersDocument reads; a backup that `get --json` wrote is under 1 KiB.
inline constexpr std::size_t kMaxParametersFileSize = 64 * 1024;

/// The text of a file that `get --json` wrote (a regular file of at most kMaxParametersFileSize
/// bytes) parsed as JSON; on failure false, with `error` saying what is wrong and where.
bool ReadParametersDocument(const std::string& path, nlohmann::json& document, std::string& error);
/// A path as messages name it: quoted, escaped for a terminal.
std::string QuotedPath(const std::string& path);
/// The written parameters of a parsed document: every key of kWrittenParameters that is present
/// must hold a whole number within its range; other keys are not looked at (profile.h refuses
/// unknown ones). `source` names it in the error.
bool ReadParametersJson(const nlohmann::json& document, const std::string& source,
                        PartialParameters& values, std::string& error);

/// Fills every value still missing from what the reader reports. False, with `error`, when a
/// reported value is outside its range (the dialog would not send it either).
bool FillFromReader(const CurrentConfiguration& reported, PartialParameters& values,
                    std::string& error);

/// The complete parameters; every value must be known.
ReaderParameters Complete(const PartialParameters& values);

/// True when the configuration shows every written value (the parameters not written aside).
bool ShowsWritten(const CurrentConfiguration& reported, const ReaderParameters& written);
/// "  Radio Power: reader 18 dBm, written 20 dBm" for every field that differs, one per line;
/// `source` names where the other values came from.
std::string DescribeDifferences(const CurrentConfiguration& reported,
                                const ReaderParameters& written,
                                std::string_view source = "written");

}  // namespace orvane::cli
