#pragma once
// The platform's parts of the logger: the log file, the queue's event and the worker's name.

#include <cstdint>
#include <string>
#include <thread>

#include "diagnostics/log_aging.h"
#include "diagnostics/logger.h"
#include "foundation/string.h"

namespace orvane {

/// One log file, written through: a line is on disk when its write returns. Closed by the
/// destructor and by the next Open.
class LogFile {
public:
    enum class Access { ReadWrite, WriteOnly };

    LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// Opens `name`, created when missing, at its start; false (the system's error kept for
    /// GetLastErrorText) when it cannot be opened.
    bool Open(const String& name, Access access);
    void Close();
    bool IsOpen() const;
    bool SeekTo(std::uint64_t offset);
    bool SeekToEnd(std::uint64_t& end);
    bool Position(std::uint64_t& position) const;
    /// Every byte, or false.
    bool WriteAll(const std::string& bytes);
    /// The open file for the aging pass (log_aging.h), or kNoOpenLogFile.
    OpenLogFile Native() const;

private:
    std::intptr_t file = kNoOpenLogFile;
};

/// Gives `thread` a name that debuggers and the system's tools show; failures are ignored.
void NameThread(std::thread& thread, const char* name);

}  // namespace orvane
