#pragma once
// The simulated reader's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/configuration.h"

namespace orvane::sim {

struct SimOptions {
    std::string alias = "USB Serial Port (COM7)";
    std::string aliasFolder;  // empty: the default alias folder
    std::string recordPath;   // empty: no record; "-": standard output
    bool verbose = false;

    CurrentConfiguration state{};

    std::optional<double> silentAfter;  // seconds from start
    std::optional<double> silentFor;    // seconds; none: for ever
    std::optional<double> unplugAfter;  // seconds from start
    std::optional<double> replugAfter;  // seconds after the unplug; none: never
    std::uint32_t garbage = 0;          // noise bytes (never 0x10) before every answer
    bool strayStart = false;            // a lone 0x10 before every answer
    std::uint32_t burst = 0;            // bytes of 0xFF before every answer, in one piece
    std::uint32_t badCrcEvery = 0;      // every Nth answer carries a wrong CRC
    std::uint32_t split = 0;            // answers go out in pieces of this many bytes
    std::uint32_t splitDelayMs = 0;     // pause between two pieces
    bool lineRate = false;              // one byte every 86.8 us, as 115200 8N1 carries them
    bool ignoreWrites = false;          // records SetConfigurationMessage frames, applies none
    // Answers that answer no poll of whoever opens the port: made from `oldState`, they sit in
    // the line before anyone opened it (staleAnswers), or follow the answer to the first poll at
    // once (extraAnswers).
    std::uint32_t staleAnswers = 0;
    std::uint32_t extraAnswers = 0;
    CurrentConfiguration oldState{};           // the state, with the values --old-value gives
    std::optional<std::uint16_t> shortAnswer;  // every answer carries only this many payload bytes
};

/// The state a reader starts with when no option changes it.
CurrentConfiguration DefaultReaderState();

/// Parses the command line. Returns the exit code to end with when the program should stop now
/// (after --help: 0; after a bad option: non-zero, with the reason on standard error).
std::optional<int> ParseOptions(int argc, char** argv, SimOptions& options);

/// "41 42 c3": up to 25 bytes in hexadecimal, separated by blanks.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes, std::string& error);
/// UTF-8 text as Windows-1252 bytes; false when a character has no byte there.
bool EncodeWindows1252(const std::string& utf8, std::vector<std::uint8_t>& bytes,
                       std::string& error);

}  // namespace orvane::sim
