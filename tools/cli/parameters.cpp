#include "tools/cli/parameters.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {

namespace {

std::string Label(const ParameterDescription& parameter) { return EncodeUtf8(parameter.label); }

std::string WithUnit(const ParameterDescription& parameter, std::int64_t value) {
    return std::to_string(value) + " " + EncodeUtf8(parameter.unit);
}

// The user's own text, quoted and made safe to echo.
std::string Quoted(std::string_view text) {
    return "\"" + EscapeForTerminal(DecodeUtf8(text)) + "\"";
}

// A file's path, quoted and shown as it is (its backslashes are its own).
std::string QuotedFilePath(std::string_view path) { return "\"" + ShowDevicePath(path) + "\""; }

// What a node that is no regular file is, for the refusal.
const char* NodeKind(unsigned int mode) {
    if (S_ISDIR(mode)) return "a folder";
#if !defined(_WIN32)
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
#endif
    return "a device";
}

enum class NumberCheck { Good, Malformed, OutOfRange };

NumberCheck ParseWholeNumber(std::string_view text, std::int64_t& number) {
    if (text.empty()) {
        return NumberCheck::Malformed;
    }
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, number);
    if (stop != end || status == std::errc::invalid_argument) {
        return NumberCheck::Malformed;
    }
    return status == std::errc::result_out_of_range ? NumberCheck::OutOfRange : NumberCheck::Good;
}

// A JSON value as a whole number; very large unsigned values count as out of range.
NumberCheck JsonWholeNumber(const nlohmann::json& value, std::int64_t& number) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            return NumberCheck::OutOfRange;
        }
        number = static_cast<std::int64_t>(unsignedValue);
        return NumberCheck::Good;
    }
    if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
        return NumberCheck::Good;
    }
    return NumberCheck::Malformed;
}

// Applies the range; `what` names where the value came from.
bool CheckRange(const ParameterDescription& parameter, NumberCheck check, std::int64_t number,
                const std::string& what, std::int32_t& value, std::string& error) {
    if (check == NumberCheck::Malformed) {
        error = what + " is not a whole number; " + RangeText(parameter);
        return false;
    }
    if (check == NumberCheck::OutOfRange || !parameter.Contains(number)) {
        error = what + " is out of range; " + RangeText(parameter);
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

}  // namespace

std::string RangeText(const ParameterDescription& parameter) {
    return Label(parameter) + " takes " + std::to_string(parameter.minimum) + " to " +
           WithUnit(parameter, parameter.maximum) + ".";
}

bool ParseParameterText(const ParameterDescription& parameter, std::string_view text,
                        std::int32_t& value, std::string& error) {
    return ParseParameterValue(
        parameter, text, std::string("--") + parameter.option + " " + Quoted(text), value, error);
}

bool ParseParameterValue(const ParameterDescription& parameter, std::string_view text,
                         const std::string& what, std::int32_t& value, std::string& error) {
    std::int64_t number = 0;
    const NumberCheck check = ParseWholeNumber(text, number);
    return CheckRange(parameter, check, number, what, value, error);
}

std::string ColumnName(const ParameterDescription& parameter) {
    std::string name = parameter.option;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

bool ParseOptionNumber(std::string_view option, std::string_view text, std::int64_t minimum,
                       std::int64_t maximum, std::string_view unit, std::int64_t& value,
                       std::string& error) {
    std::int64_t number = 0;
    const NumberCheck check = ParseWholeNumber(text, number);
    const std::string range = std::string(option) + " takes " + std::to_string(minimum) + " to " +
                              std::to_string(maximum) + " " + std::string(unit) + ".";
    const std::string what = std::string(option) + " " + Quoted(text);
    if (check == NumberCheck::Malformed) {
        error = what + " is not a whole number; " + range;
        return false;
    }
    if (check == NumberCheck::OutOfRange || number < minimum || number > maximum) {
        error = what + " is out of range; " + range;
        return false;
    }
    value = number;
    return true;
}

bool ReadParametersJson(const nlohmann::json& document, const std::string& source,
                        PartialParameters& values, std::string& error) {
    if (!document.is_object()) {
        error = source + " does not hold a JSON object (as `orvane-cli get --json` writes).";
        return false;
    }
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        const ParameterDescription& parameter = Describe(kWrittenParameters[index]);
        const auto found = document.find(parameter.jsonKey);
        if (found == document.end()) {
            continue;
        }
        std::int64_t number = 0;
        const NumberCheck check = JsonWholeNumber(*found, number);
        // Serialised for a terminal, the value is plain ASCII.
        const std::string what =
            std::string(parameter.jsonKey) + " " +
            found->dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + " in " + source;
        std::int32_t value = 0;
        if (!CheckRange(parameter, check, number, what, value, error)) {
            return false;
        }
        values[index] = value;
    }
    return true;
}

namespace {

// The whole file, refused when it is no regular file or too large for a backup.
bool ReadBackupText(const std::string& path, const std::string& source, std::string& text,
                    std::string& error) {
    // Windows' narrow file calls read the name in the ANSI code page: the UTF-16 ones take any.
#if defined(_WIN32)
    const std::filesystem::path systemPath(DecodeUtf8(path));
    struct _stat64 status {};
    if (::_wstat64(systemPath.c_str(), &status) != 0) {
#else
    const std::filesystem::path systemPath(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
#endif
        const int statError = errno;
        error = "cannot read " + source + ": " + EncodeUtf8(GetErrorTextForUser(statError));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = source + " is not a regular file (" + NodeKind(status.st_mode) +
                "): give a file that `orvane-cli get --json` wrote.";
        return false;
    }
    if (status.st_size > static_cast<off_t>(kMaxParametersFileSize)) {
        error = source + " is larger than " + std::to_string(kMaxParametersFileSize / 1024) +
                " KiB: it is no file that `orvane-cli get --json` wrote (those hold under 1 KiB).";
        return false;
    }
    std::ifstream file(systemPath, std::ios::binary);
    const int openError = errno;
    if (!file) {
        error = "cannot read " + source + ": " + EncodeUtf8(GetErrorTextForUser(openError));
        return false;
    }
    // One more than the limit, so that a file that grew after the check is caught too.
    text.resize(kMaxParametersFileSize + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad() || text.size() > kMaxParametersFileSize) {
        error = "cannot read " + source + " as a backup file (read failed or it grew past " +
                std::to_string(kMaxParametersFileSize / 1024) + " KiB).";
        return false;
    }
    return true;
}

}  // namespace

std::string QuotedPath(const std::string& path) { return QuotedFilePath(path); }

bool ReadParametersDocument(const std::string& path, nlohmann::json& document, std::string& error) {
    const std::string source = QuotedFilePath(path);
    std::string text;
    if (!ReadBackupText(path, source, text, error)) {
        return false;
    }
    document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        error = source + " is not valid JSON (write it with `orvane-cli get --json`).";
        return false;
    }
    return true;
}

bool FillFromReader(const CurrentConfiguration& reported, PartialParameters& values,
                    std::string& error) {
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        const ParameterDescription& parameter = Describe(kWrittenParameters[index]);
        if (values[index]) {
            continue;
        }
        const std::int32_t value = reported.parameters[parameter.parameter];
        const std::string what = "the reader's " + Label(parameter) + " " + std::to_string(value) +
                                 " (give --" + parameter.option + ")";
        std::int32_t checked = 0;
        if (!CheckRange(parameter, NumberCheck::Good, value, what, checked, error)) {
            return false;
        }
        values[index] = checked;
    }
    return true;
}

ReaderParameters Complete(const PartialParameters& values) {
    ReaderParameters parameters = kDefaultParameters;
    for (std::size_t index = 0; index < kWrittenCount; ++index) {
        parameters[kWrittenParameters[index]] = values[index].value();
    }
    return parameters;
}

bool ShowsWritten(const CurrentConfiguration& reported, const ReaderParameters& written) {
    return std::all_of(kWrittenParameters.begin(), kWrittenParameters.end(),
                       [&](Parameter p) { return reported.parameters[p] == written[p]; });
}

std::string DescribeDifferences(const CurrentConfiguration& reported,
                                const ReaderParameters& written, std::string_view source) {
    std::string text;
    for (const Parameter each : kWrittenParameters) {
        const ParameterDescription& parameter = Describe(each);
        const std::int32_t shown = reported.parameters[each];
        const std::int32_t sent = written[each];
        if (shown != sent) {
            text += "  " + Label(parameter) + ": reader " + WithUnit(parameter, shown) + ", " +
                    std::string(source) + " " + WithUnit(parameter, sent) + "\n";
        }
    }
    return text;
}

}  // namespace orvane::cli
