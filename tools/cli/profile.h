#pragma once
// A profile: the values `provision` writes to every reader and `check` compares them with. It is
// the JSON that `get --json` writes (a backup is a profile) or an object holding only some of the
// five written parameters; a parameter it leaves out keeps each reader's own value.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/cli/parameters.h"

namespace orvane::cli {

/// The rules every reader of such a file keeps (`set --from`, `provision --from`, `check --from`),
/// for a parsed document: the keys of kWrittenParameters must hold whole numbers within their
/// ranges; the keys `get --json` writes that no reader can be told (versions, CRC, text,
/// antipassback) are ignored; any other key is refused with its name. It may hold none of the
/// written keys. On failure false, with `error` naming the field and `source`.
bool ReadParameterKeys(const nlohmann::json& document, const std::string& source,
                       PartialParameters& values, std::string& error);

/// The same for a file (the checks of ReadParametersDocument): what `set --from` restores.
bool ReadBackupFile(const std::string& path, PartialParameters& values, std::string& error);

/// Reads a profile from a parsed document: the keys of kWrittenParameters must hold whole numbers
/// within their ranges; the keys `get --json` writes that no reader can be told (versions, CRC,
/// text, antipassback) are ignored; any other key is refused with its name, and so is a profile
/// holding none of the written keys. On failure false, with `error` naming the field and
/// `source`.
bool ReadProfileJson(const nlohmann::json& document, const std::string& source,
                     PartialParameters& profile, std::string& error);

/// The same for the text of a profile; `source` names it in errors.
bool ParseProfileText(std::string_view text, const std::string& source, PartialParameters& profile,
                      std::string& error);

/// The same for a file (the checks of ReadParametersDocument: a regular file of a backup's size).
bool ReadProfileFile(const std::string& path, PartialParameters& profile, std::string& error);

}  // namespace orvane::cli
