/*
 * Reads parameter values from JSON, either a backup that `set --from` restores or a profile for
 * `provision` and `check`. Files first pass ReadParametersDocument, and are then named in errors
 * by QuotedPath. Every reader checks that the document is an object, refuses unknown keys and then
 * reads values into a copy, which it hands back only on success. A profile also needs at least one
 * written key, and ParseProfileText gets there from raw text without exceptions.
 */
#include "tools/cli/profile.h"

#include <algorithm>
#include <iterator>

namespace orvane::cli {
namespace {

// What `get --json` writes beside the written parameters: facts of the reader, or settings every
// write sets the same way.
constexpr std::string_view kIgnoredKeys[] = {
    "firmwareVersion",    "firmwareCrc",         "moduleVersion",
    "antipassbackPeriod", "antipassbackEnabled", "logText",
};

// A linear scan comparing the key with each written parameter's jsonKey.
bool IsWrittenKey(std::string_view key) {
    return std::any_of(kWrittenParameters.begin(), kWrittenParameters.end(),
                       [&](Parameter parameter) { return key == Describe(parameter).jsonKey; });
}

bool IsIgnoredKey(std::string_view key) {
    return std::find(std::begin(kIgnoredKeys), std::end(kIgnoredKeys), key) !=
           std::end(kIgnoredKeys);
}

// Joins the keys with ", "; the first gets no separator because `keys` is still empty, so keys a,
// b, c give "a, b, c".
std::string WrittenKeys() {
    std::string keys;
    for (const Parameter parameter : kWrittenParameters) {
        keys += std::string(keys.empty() ? "" : ", ") + Describe(parameter).jsonKey;
    }
    return keys;
}

// The key as JSON text: quoted, and plain ASCII whatever the file holds.
std::string ShownKey(const std::string& key) {
    // With the replace handler, invalid UTF-8 becomes a replacement character instead of making
    // dump throw.
    return nlohmann::json(key).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

bool RefuseUnknownKeys(const nlohmann::json& document, const std::string& source,
                       std::string& error) {
    // Stops at the first unknown key; nlohmann::json keeps object keys sorted, so the
    // alphabetically first unknown key is the one reported.
    for (const auto& [key, value] : document.items()) {
        if (!IsWrittenKey(key) && !IsIgnoredKey(key)) {
            error = "unknown field " + ShownKey(key) + " in " + source + "; a profile holds " +
                    WrittenKeys() + " (and what `orvane-cli get --json` writes beside them).";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadParameterKeys(const nlohmann::json& document, const std::string& source,
                       PartialParameters& values, std::string& error) {
    if (!document.is_object()) {
        error = source + " does not hold a JSON object (as `orvane-cli get --json` writes).";
        return false;
    }
    // Works on a copy so that a failure at any step leaves `values` as the caller passed it.
    PartialParameters read = values;
    // Unknown keys are checked first, so a document with both an unknown key and a bad value
    // reports the unknown key.
    if (!RefuseUnknownKeys(document, source, error) ||
        !ReadParametersJson(document, source, read, error)) {
        return false;
    }
    values = read;
    return true;
}

bool ReadBackupFile(const std::string& path, PartialParameters& values, std::string& error) {
    nlohmann::json document;
    // Short-circuits: a file that fails the document checks never reaches the key checks, and
    // `error` holds that earlier failure.
    return ReadParametersDocument(path, document, error) &&
           ReadParameterKeys(document, QuotedPath(path), values, error);
}

bool ReadProfileJson(const nlohmann::json& document, const std::string& source,
                     PartialParameters& profile, std::string& error) {
    // Starts empty rather than from `profile`, so nothing the caller held leaks into the result,
    // and `profile` is assigned only on success.
    PartialParameters values;
    if (!ReadParameterKeys(document, source, values, error)) {
        return false;
    }
    // A document holding only ignored keys, or `{}`, passes ReadParameterKeys but leaves every
    // value empty and is refused here.
    if (std::none_of(values.begin(), values.end(),
                     [](const auto& value) { return value.has_value(); })) {
        error = source + " holds none of " + WrittenKeys() + ": nothing to set.";
        return false;
    }
    profile = values;
    return true;
}

bool ParseProfileText(std::string_view text, const std::string& source, PartialParameters& profile,
                      std::string& error) {
    // allow_exceptions is false, so bad text yields a discarded value instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        error = source + " is not valid JSON (write it with `orvane-cli get --json`).";
        return false;
    }
    return ReadProfileJson(document, source, profile, error);
}

bool ReadProfileFile(const std::string& path, PartialParameters& profile, std::string& error) {
    nlohmann::json document;
    // Same path as ReadBackupFile, but with the profile's rule that at least one value is set.
    return ReadParametersDocument(path, document, error) &&
           ReadProfileJson(document, QuotedPath(path), profile, error);
}

}  // namespace orvane::cli
