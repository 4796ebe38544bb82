#pragma once
// The commands of orvane-cli. Each prints its result to standard output and its errors to
// standard error, and returns the exit status: 0 done; 1 the port or the reader failed (cannot
// open, no answer, verification failed); 2 usage or validation error (nothing was sent); 130
// interrupted before it was done.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/cli/parameters.h"

namespace orvane::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // as a shell shows a process ended by SIGINT

inline constexpr std::chrono::milliseconds kDefaultTimeout{3000};

struct PortOptions {
    std::optional<std::string> port;  // --port: entry text, number or device path
    std::chrono::milliseconds timeout = kDefaultTimeout;  // for each wait for the reader
};

struct GetOptions {
    PortOptions port;
    bool json = false;
};

struct SetOptions {
    PortOptions port;
    /// The command line's texts, indexed like kWrittenParameters; they win over the file.
    std::array<std::optional<std::string>, kWrittenCount> values;
    std::optional<std::string> from;  // a file that `get --json` wrote
    bool verify = true;
    bool acceptAntipassback = false;  // write a reader whose antipassback is not on with 60 sec
};

struct DefaultsOptions {
    PortOptions port;
    bool verify = true;
    bool acceptAntipassback = false;
};

struct MonitorOptions {
    std::optional<std::string> port;
    std::optional<std::uint64_t> count;  // stop after this many frames received
    bool json = false;
};

int RunPorts(bool json);
int RunGet(const GetOptions& options);
int RunSet(const SetOptions& options);
int RunDefaults(const DefaultsOptions& options);
int RunMonitor(const MonitorOptions& options);

}  // namespace orvane::cli
