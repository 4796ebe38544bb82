/*
 * Turns the simulator's command line into SimOptions. ParseOptions starts from the default reader
 * state, registers the general, state, fault and old-value options with CLI11, and parses. State
 * options are captured as checked text in RawOptions, and ApplyRawOptions then converts each
 * non-empty text into a field of the state. The old state used by stale and extra answers is a
 * copy of that state, changed only by --old-value entries. A parse error ends through CLI11's exit
 * code; a conversion error prints one line and gives 2.
 */
#include "tools/reader_sim/sim_options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "foundation/code_pages.h"

namespace orvane::sim {
namespace {

// The fixed size of the log-text field; it bounds the bytes that --log-hex and --log-text may
// produce.
constexpr std::size_t kLogTextBytes = sizeof(CurrentConfiguration::logText);

constexpr const char* kDescription =
    "orvane-reader-sim: a simulated Orvane reader on a pseudo-terminal.\n"
    "\n"
    "It makes a pseudo-terminal (raw, 115200 8N1), registers it as a port alias (a symbolic link\n"
    "<alias folder>/<alias name>, locked through <alias name>.lock while the simulator runs), and\n"
    "prints two lines once the port can be opened:\n"
    "    device: /dev/pts/N\n"
    "    alias: <full path of the alias>\n"
    "It answers every GetConfigurationMessage with a CurrentConfigurationMessage made from its\n"
    "state and applies every SetConfigurationMessage with a good CRC to that state.";

// Before and after the defaults.
constexpr const char* kFooterStart =
    "Record (--record FILE, '-' for standard output after the two lines): one JSON object per\n"
    "frame received, for example\n"
    "    {\"time\":1520,\"hex\":\"10 01 00 00 01 01 00 00\",\"crc\":\"good\",\"type\":4097,\n"
    "     \"length\":0,\"name\":\"GetConfigurationMessage\"}\n"
    "time is milliseconds since the start; crc is \"good\" or \"bad\"; type is the frame's type "
    "code.\n"
    "\n"
    "Without state options the reader reports firmware 03.01 with CRC 0xA5C3, module 02.00,\n";
// ParseOptions puts DefaultsText("for") between the two footer parts, so the help lists the
// default parameter values.
constexpr const char* kFooterEnd =
    ", and the text\n"
    "\"Orvane reader simulator\".\n"
    "\n"
    "Signals:\n"
    "    SIGUSR1           fall silent / answer again (toggles)\n"
    "    SIGUSR2           unplug: close the pseudo-terminal and remove the alias / replug: make "
    "a\n"
    "                      new pseudo-terminal, register the same alias, print the two lines "
    "again\n"
    "    SIGINT, SIGTERM   remove the alias and end with exit code 0\n"
    "\n"
    "Once a signal or a timed fault has taken effect, a line on standard output says so:\n"
    "\"silent\", \"answering\", \"unplugged\", \"replugged\" (after the two lines); and\n"
    "\"answered: N\" once the last byte of the N-th answer is written.\n"
    "\n"
    "Examples:\n"
    "    orvane-reader-sim --alias 'USB Serial Port (COM9)' --radio-power 12 --record -\n"
    "    orvane-reader-sim --silent-after 5 --silent-for 12      # the link times out and "
    "recovers\n"
    "    orvane-reader-sim --split 7 --split-delay 30 --line-rate\n";

// Accepts decimal, 0x hexadecimal and 0 octal, up to `maximum`.
bool ParseNumber(const std::string& text, std::uint32_t maximum, std::uint32_t& value) {
    // strtoull accepts a leading sign and negates the value, so "-1" would wrap to a huge number;
    // a sign is therefore refused outright.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 lets strtoull choose the base from the prefix: "0x1F" is 31, "017" is 15 and "17" is
    // 17.
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // Trailing characters, as in "12a", leave *end non-zero and fail; ERANGE fails; and a value
    // above maximum fails, e.g. 256 with maximum 255.
    if (errno != 0 || end == nullptr || *end != '\0' || parsed > maximum) {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// Wraps ParseNumber as a CLI11 check, where an empty returned string means accepted and any other
// string is the error text. The second argument, e.g. "0..255", is the description shown in the
// help.
CLI::Validator NumberUpTo(std::uint32_t maximum) {
    return CLI::Validator(
        [maximum](std::string& text) {
            std::uint32_t value = 0;
            return ParseNumber(text, maximum, value)
                       ? std::string()
                       : "expected a number from 0 to " + std::to_string(maximum);
        },
        "0.." + std::to_string(maximum));
}

// A time option must become a duration: no NaN, nothing negative, nothing beyond a year.
constexpr double kMaxSeconds = 365.0 * 24 * 60 * 60;
// Bytes sent before every answer are made in one piece: a count the memory can hold.
constexpr std::uint32_t kMaxExtraBytes = 65536;
constexpr std::uint32_t kMaxSplitDelayMs = 60000;
constexpr std::uint32_t kMaxOldAnswers = 100;
// An answer can be cut to at most one byte fewer than the full payload, so a cut answer is never
// whole.
constexpr int kShortestAnswerCut = CurrentConfigurationMessage::kPayloadSize - 1;

CLI::Validator SecondsCheck() {
    return CLI::Validator(
        [](std::string& text) {
            char* end = nullptr;
            // strtod accepts forms such as "1.5", "2e3" and "inf"; infinity fails the upper bound,
            // and NaN fails both comparisons.
            const double value = std::strtod(text.c_str(), &end);
            const bool inRange = end != text.c_str() && *end == '\0' && value >= 0.0 &&
                                 value <= kMaxSeconds;  // false for NaN
            return inRange ? std::string()
                           : "expected seconds from 0 to " +
                                 std::to_string(static_cast<long long>(kMaxSeconds));
        },
        "SECONDS");
}

// "1.5" as major 1, minor 5.
bool ParseVersion(const std::string& text, std::uint8_t& major, std::uint8_t& minor) {
    // Only the first dot splits, so "1.2.3" leaves "2.3" for the minor part, which ParseNumber
    // rejects. Each part may be written in any base, so "0x10.1" is major 16 and minor 1.
    const std::size_t dot = text.find('.');
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    if (dot == std::string::npos || !ParseNumber(text.substr(0, dot), 255, first) ||
        !ParseNumber(text.substr(dot + 1), 255, second)) {
        return false;
    }
    major = static_cast<std::uint8_t>(first);
    minor = static_cast<std::uint8_t>(second);
    return true;
}

CLI::Validator VersionCheck() {
    return CLI::Validator(
        [](std::string& text) {
            std::uint8_t major = 0;
            std::uint8_t minor = 0;
            return ParseVersion(text, major, minor)
                       ? std::string()
                       : std::string("expected MAJOR.MINOR, each 0..255");
        },
        "MAJOR.MINOR");
}

bool ParseAntipassback(const std::string& text, std::uint8_t& value) {
    // The words are tried first; any other text must be a number from 0 to 255 and is stored as
    // the raw byte.
    static const std::map<std::string, std::uint8_t> kWords = {{"on", 1}, {"off", 0}};
    if (const auto word = kWords.find(text); word != kWords.end()) {
        value = word->second;
        return true;
    }
    std::uint32_t raw = 0;
    if (!ParseNumber(text, 255, raw)) {
        return false;
    }
    value = static_cast<std::uint8_t>(raw);
    return true;
}

// The number options whose values become state fields other than the ranged parameters.
struct NumberField {
    const char* name;
    const char* help;
    std::uint32_t maximum;
    // store narrows the parsed value into its state field; maximum keeps that narrowing lossless.
    void (*store)(CurrentConfiguration&, std::uint32_t);
};
// Each entry gets one option in AddStateOptions and one conversion in ApplyRawOptions; both find
// its text by name in RawOptions::numbers.
const NumberField kNumberFields[] = {
    {"--firmware-crc", "firmware CRC the reader reports (0xBEEF or decimal)", 0xFFFF,
     [](CurrentConfiguration& s, std::uint32_t v) {
         s.firmwareCrc = static_cast<std::uint16_t>(v);
     }},
};

// Each ranged parameter's option ("--radio-power"), any value its field carries.
std::string OptionOf(const ParameterDescription& row) { return std::string("--") + row.option; }

struct RawOptions {
    // Keyed by option name with its dashes. AddStateOptions creates an entry for every number
    // option, so ApplyRawOptions can use at() without meeting a missing key.
    std::map<std::string, std::string> numbers;
    std::vector<std::string> oldValues;  // "radio-power=20", "antipassback=off"
    std::string firmwareVersion;
    std::string moduleVersion;
    std::string antipassback;
    std::string logText;
    std::string logHex;
};

// Where the simulator shows itself and what it tells.
void AddGeneralOptions(CLI::App& app, SimOptions& options) {
    // capture_default_str shows the alias already set in SimOptions as the default in the help.
    app.add_option("--alias", options.alias, "alias name: the port's entry text")
        ->type_name("NAME")
        ->capture_default_str();
    app.add_option("--alias-folder", options.aliasFolder,
                   "alias folder (default: $XDG_DATA_HOME/orvane-setup/ports, or\n"
                   "~/.local/share/orvane-setup/ports)")
        ->type_name("DIR");
    app.add_option("--record", options.recordPath, "write every received frame as a JSON line")
        ->type_name("FILE");
    app.add_flag("--verbose", options.verbose, "tell on standard error what the simulator does");
}

// The reader's state, as checked texts that ApplyRawOptions turns into fields.
void AddStateOptions(CLI::App& app, RawOptions& raw) {
    app.add_option("--firmware-version", raw.firmwareVersion, "firmware version, e.g. 1.5")
        ->check(VersionCheck())
        ->group("Reader state");
    app.add_option("--module-version", raw.moduleVersion, "radio module version, e.g. 2.7")
        ->check(VersionCheck())
        ->group("Reader state");
    for (const NumberField& field : kNumberFields) {
        // raw.numbers[...] inserts the empty string that CLI11 binds to. It stays empty when the
        // option is not given, which ApplyRawOptions takes as keeping the default.
        app.add_option(field.name, raw.numbers[field.name], field.help)
            ->check(NumberUpTo(field.maximum))
            ->group("Reader state");
    }
    for (const ParameterDescription& row : kParameterDescriptions) {
        const std::string name = OptionOf(row);
        // The check's limit comes from the row's own Maximum, so the range in the help and the
        // range enforced are the same.
        app.add_option(name, raw.numbers[name], row.simulatorHelp)
            ->check(NumberUpTo(row.current.Maximum()))
            ->group("Reader state");
    }
    // Not checked at parse time; ApplyRawOptions reports a bad value.
    app.add_option("--antipassback", raw.antipassback, "on, off, or the raw byte (1 is on)")
        ->group("Reader state");
    auto* text = app.add_option("--log-text", raw.logText,
                                "the reader's text, at most 25 characters of Windows-1252")
                     ->group("Reader state");
    // excludes makes giving both --log-text and --log-hex a parse error.
    app.add_option("--log-hex", raw.logHex,
                   "the reader's text as up to 25 raw bytes: \"41 42 ...\"")
        ->excludes(text)
        ->group("Reader state");
}

// The faults the simulated line can show.
void AddFaultOptions(CLI::App& app, SimOptions& options) {
    app.add_option("--silent-after", options.silentAfter, "fall silent S seconds after the start")
        ->check(SecondsCheck())
        ->group("Faults");
    app.add_option("--silent-for", options.silentFor, "answer again after S seconds of silence")
        ->check(SecondsCheck())
        ->group("Faults");
    app.add_option("--unplug-after", options.unplugAfter,
                   "unplug S seconds after the start (close the pseudo-terminal, remove the alias)")
        ->check(SecondsCheck())
        ->group("Faults");
    app.add_option("--replug-after", options.replugAfter,
                   "replug S seconds after an unplug (new pseudo-terminal, same alias)")
        ->check(SecondsCheck())
        ->group("Faults");
    // --garbage and --burst are bounded by kMaxExtraBytes because each answer's extra bytes are
    // built in one buffer.
    app.add_option("--garbage", options.garbage,
                   "N bytes of noise (never 0x10) before every answer")
        ->check(CLI::Range(0u, kMaxExtraBytes))
        ->group("Faults");
    app.add_flag("--stray-start", options.strayStart, "a stray 0x10 before every answer")
        ->group("Faults");
    app.add_option("--burst", options.burst, "a burst of N bytes (0xFF) before every answer")
        ->check(CLI::Range(0u, kMaxExtraBytes))
        ->group("Faults");
    app.add_option("--bad-crc-every", options.badCrcEvery, "every Nth answer with a wrong CRC")
        ->group("Faults");
    app.add_option("--split", options.split, "send answers in pieces of N bytes")->group("Faults");
    app.add_option("--split-delay", options.splitDelayMs, "MS milliseconds between two pieces")
        ->check(CLI::Range(0u, kMaxSplitDelayMs))
        ->group("Faults");
    app.add_flag("--line-rate", options.lineRate,
                 "pace bytes at the line rate of 115200 8N1 (86.8 us a byte)")
        ->group("Faults");
    app.add_flag("--ignore-writes", options.ignoreWrites,
                 "record parameter writes but keep the state as it is (a reader that refuses them)")
        ->group("Faults");
    app.add_option("--stale-answers", options.staleAnswers,
                   "N answers with the old values in the line before anyone opens the port")
        ->check(CLI::Range(0u, kMaxOldAnswers))
        ->group("Faults");
    app.add_option("--extra-answers", options.extraAnswers,
                   "N answers with the old values right after the answer to the first poll")
        ->check(CLI::Range(0u, kMaxOldAnswers))
        ->group("Faults");
    app.add_option("--short-answer", options.shortAnswer,
                   "every answer carries only the first N of its 43 payload bytes")
        ->check(CLI::Range(0, kShortestAnswerCut))
        ->group("Faults");
}

// --old-value NAME=VALUE: the state of stale and extra answers differs from the reader's there.
void AddOldValueOption(CLI::App& app, RawOptions& raw) {
    app.add_option("--old-value", raw.oldValues,
                   "NAME=VALUE: a value of the stale and extra answers, NAME a state option\n"
                   "without its dashes (radio-power=20, antipassback=off); repeatable")
        ->type_name("NAME=VALUE")
        ->group("Faults");
}

void AddOptions(CLI::App& app, SimOptions& options, RawOptions& raw) {
    AddGeneralOptions(app, options);
    AddStateOptions(app, raw);
    AddFaultOptions(app, options);
    AddOldValueOption(app, raw);
}

// One --old-value over `state`: a ranged parameter's option name, or antipassback.
bool ApplyOldValue(const std::string& text, CurrentConfiguration& state, std::string& error) {
    // Without '=', the whole text is the name and the value is empty. Neither branch accepts an
    // empty value, so such an entry fails.
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
    // For example, "antipassback=off" sets the byte to 0, and "radio-power=20" is handled by the
    // loop through the row whose option is radio-power.
    if (name == "antipassback" && ParseAntipassback(value, state.antipassbackEnabled)) {
        return true;
    }
    for (const ParameterDescription& row : kParameterDescriptions) {
        std::uint32_t number = 0;
        if (name == row.option && ParseNumber(value, row.current.Maximum(), number)) {
            state.parameters[row.parameter] = static_cast<std::int32_t>(number);
            return true;
        }
    }
    error = "--old-value " + text +
            ": expected NAME=VALUE, NAME a state option without its dashes and VALUE in its range";
    return false;
}

// Turns the checked texts into state fields.
bool ApplyRawOptions(const RawOptions& raw, CurrentConfiguration& state, std::string& error) {
    // The texts have already passed their CLI11 checks, so an empty text, meaning the option was
    // not given, is the only case skipped here; it keeps the default.
    for (const NumberField& field : kNumberFields) {
        std::uint32_t value = 0;
        const std::string& text = raw.numbers.at(field.name);
        if (!text.empty() && ParseNumber(text, field.maximum, value)) {
            field.store(state, value);
        }
    }
    for (const ParameterDescription& row : kParameterDescriptions) {
        std::uint32_t value = 0;
        const std::string& text = raw.numbers.at(OptionOf(row));
        if (!text.empty() && ParseNumber(text, row.current.Maximum(), value)) {
            state.parameters[row.parameter] = static_cast<std::int32_t>(value);
        }
    }
    // The results are ignored because VersionCheck has already accepted the same text.
    if (!raw.firmwareVersion.empty()) {
        ParseVersion(raw.firmwareVersion, state.firmwareVersionMajor, state.firmwareVersionMinor);
    }
    if (!raw.moduleVersion.empty()) {
        ParseVersion(raw.moduleVersion, state.moduleVersionMajor, state.moduleVersionMinor);
    }
    if (!raw.antipassback.empty() &&
        !ParseAntipassback(raw.antipassback, state.antipassbackEnabled)) {
        error = "--antipassback: expected on, off or a number from 0 to 255";
        return false;
    }
    // The two sources share this buffer; excludes guarantees that at most one of them fills it.
    std::vector<std::uint8_t> text;
    if (!raw.logHex.empty() && !ParseHexBytes(raw.logHex, text, error)) {
        error = "--log-hex: " + error;
        return false;
    }
    if (!raw.logText.empty() && !EncodeWindows1252(raw.logText, text, error)) {
        error = "--log-text: " + error;
        return false;
    }
    // The whole field is zeroed before the copy, so a text shorter than the default leaves none of
    // the default behind. Bytes that fill the field carry no terminating zero.
    if (!raw.logHex.empty() || !raw.logText.empty()) {
        std::memset(state.logText, 0, sizeof state.logText);
        std::memcpy(state.logText, text.data(), text.size());
    }
    return true;
}

}  // namespace

CurrentConfiguration DefaultReaderState() {
    // Value-initialised, so every field not set below is zero, including the unused tail of
    // logText.
    CurrentConfiguration state{};
    state.firmwareVersionMajor = 3;
    state.firmwareVersionMinor = 1;
    state.firmwareCrc = 0xA5C3;
    state.moduleVersionMajor = 2;
    state.moduleVersionMinor = 0;
    state.reservedB = 1;
    state.parameters = kDefaultValues;
    state.antipassbackEnabled = kAntipassbackEnabledSent;
    const char text[] = "Orvane reader simulator";
    // sizeof text - 1 leaves out the terminating zero; the rest of the field stays zero from the
    // initialisation.
    std::memcpy(state.logText, text, sizeof text - 1);
    return state;
}

bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::istringstream words(text);
    std::string word;
    bytes.clear();
    // Words split on any whitespace, so "41 42" and "  41\t42 " both give two bytes; an empty text
    // gives none.
    while (words >> word) {
        std::uint32_t value = 0;
        // Only hex digits, at most two, are allowed, so "0x41" or "+1" is refused. "7" becomes
        // "0x7", which is 7, and "ff" becomes 255.
        const bool hexDigits =
            word.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hexDigits || word.size() > 2 || !ParseNumber("0x" + word, 0xFF, value)) {
            error = "'" + word + "' is not a byte in hexadecimal";
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The count is checked after parsing, so a list that is too long fails whole rather than being
    // cut.
    if (bytes.size() > kLogTextBytes) {
        error = "more than 25 bytes";
        return false;
    }
    return true;
}

bool EncodeWindows1252(const std::string& utf8, std::vector<std::uint8_t>& bytes,
                       std::string& error) {
    // Builds the reverse of DecodeWindows1252 on each call. If two bytes decode to the same
    // character, emplace keeps the first, which is the lower byte.
    std::map<wchar_t, std::uint8_t> byteOf;
    for (unsigned value = 0; value < 256; ++value) {
        byteOf.emplace(DecodeWindows1252(static_cast<std::uint8_t>(value)),
                       static_cast<std::uint8_t>(value));
    }
    bytes.clear();
    // Every decoded character must have a byte, so the limit counts characters at one byte each.
    for (const wchar_t character : DecodeUtf8(utf8)) {
        const auto found = byteOf.find(character);
        if (found == byteOf.end()) {
            error = "a character has no Windows-1252 byte";
            return false;
        }
        bytes.push_back(found->second);
    }
    if (bytes.size() > kLogTextBytes) {
        error = "more than 25 characters";
        return false;
    }
    return true;
}

std::optional<int> ParseOptions(int argc, char** argv, SimOptions& options) {
    CLI::App app{kDescription, "orvane-reader-sim"};
    app.footer(kFooterStart + DefaultsText("for") + kFooterEnd);
    app.get_formatter()->column_width(34);
    // State defaults come first; ApplyRawOptions later overwrites only the fields whose options
    // were given.
    options.state = DefaultReaderState();
    RawOptions raw;
    AddOptions(app, options, raw);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // app.exit prints the help, the version or the error and gives the exit code, which main
        // returns; a help request gives 0.
        return app.exit(failure);
    }
    std::string error;
    if (!ApplyRawOptions(raw, options.state, error)) {
        std::fprintf(stderr, "orvane-reader-sim: %s\n", error.c_str());
        // Exit code 2 is for a value that passed parsing but failed conversion.
        return 2;
    }
    // The old state starts as the configured state, so --old-value changes only the fields it
    // names. It has to come after ApplyRawOptions to include them.
    options.oldState = options.state;
    for (const std::string& text : raw.oldValues) {
        if (!ApplyOldValue(text, options.oldState, error)) {
            std::fprintf(stderr, "orvane-reader-sim: %s\n", error.c_str());
            return 2;
        }
    }
    // No value means the options are complete and the simulator should run.
    return std::nullopt;
}

}  // namespace orvane::sim
