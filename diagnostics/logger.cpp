/*
 * Carries error reports from any thread to a log file through a bounded queue and one worker
 * thread. LogError formats a report and puts it into the queue of the Logger named by
 * ScopedLogErrorTarget, or else of the process-wide one. MessageQueue hands records over under its
 * mutex and wakes the reader with a manual-reset event. RunWorker takes one record at a time and
 * passes it, with fresh settings, to LogFileWriter, which picks the dated file, rewinds at the
 * size limit and writes the line. The worker runs the aging pass when it finds the queue idle and
 * the pass is due.
 */
#include "diagnostics/logger.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "diagnostics/log_aging.h"
#include "diagnostics/log_file.h"
#include "diagnostics/log_folder.h"
#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/file_system.h"
#include "foundation/reporting.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kQueueWait{100};
constexpr std::int64_t kFirstAgingDelaySeconds = 900;
constexpr std::int64_t kAgingIntervalSeconds = 7200;
constexpr std::size_t kLineBufferBytes = 4096;
constexpr std::wstring_view kLineEnd = L"\r\n";

// ---- reporting ---------------------------------------------------------------------------------

std::atomic<Logger*> logErrorTarget{nullptr};
// Per thread, counts how many ReportDepth objects are alive, one for each LogError call and for
// the creation of the process-wide Logger.
thread_local int reportDepth = 0;

class ReportDepth {
public:
    ReportDepth() { ++reportDepth; }
    ~ReportDepth() { --reportDepth; }
    ReportDepth(const ReportDepth&) = delete;
    ReportDepth& operator=(const ReportDepth&) = delete;
    bool Nested() const { return reportDepth > 1; }
};

std::wstring DecodeFunctionName(const char* function) {
    const std::string_view name = function != nullptr ? function : "";
    return DecodeWindows1252(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

// ---- the log file ------------------------------------------------------------------------------

// The worker's file: which one is open, where the next line goes, whether the banner is due.
class LogFileWriter {
public:
    OpenLogFile Native() const { return logFile.Native(); }

    void Write(const Logger::Message& record, const LogSettings& settings, LogTime now) {
        const String name = LogFileName(settings.logFolder, settings.logPrefix, now);
        // The name is rebuilt for every record from the current settings and date, so a new day or
        // a changed folder or prefix moves writing to another file; names compare by the
        // platform's case rule.
        if (!SameFileName(name.c_str(), currentFileName.c_str(), FileNamesIgnoreCase())) {
            SwitchTo(name);
        }
        bool banner = false;
        const std::wstring prefix = LinePrefix(record.time, banner);
        // Characters count as bytes because the line is written in code page 437. Example:
        // writeOffset 990, limit 1000, a 26-character prefix and 10 characters of text give 36,
        // and 1026 > 1000 rewinds.
        const std::uint64_t length = prefix.size() + record.text.size();
        if (length + writeOffset > settings.maxLogFileSize) {
            Rewind(name);
        } else if (logFile.IsOpen()) {
            logFile.SeekTo(writeOffset);
        }
        std::wstring line = prefix + record.text;
        if (!line.ends_with(kLineEnd)) {
            line += kLineEnd;
        }
        // The banner stays pending until a line carrying it is written, so after a failed write
        // the next line carries it again.
        if (WriteLine(line) && banner) {
            bannerPending = false;
        }
        std::uint64_t position = 0;
        if (logFile.IsOpen() && logFile.Position(position)) {
            writeOffset = position;
        }
    }

private:
    void SwitchTo(const String& name) {
        // On failure currentFileName keeps its old value, so the next record, whose name still
        // differs, tries to open the file again.
        if (!logFile.Open(name, LogFile::Access::ReadWrite)) {
            const String reason = GetLastErrorText();
            Trace(true, L"Unable to open log file %s, reason: %s", name.c_str(), reason.c_str());
            return;
        }
        currentFileName = name;
        std::uint64_t end = 0;
        writeOffset = logFile.SeekToEnd(end) ? end : 0;
    }

    // The size limit: the lines start again at the beginning of the file, which keeps its length.
    void Rewind(const String& name) {
        if (logFile.Open(name, LogFile::Access::WriteOnly)) {
            logFile.SeekTo(0);
        }
    }

    std::wstring LinePrefix(LogTime time, bool& banner) const {
        CalendarTime local;
        if (!ToLocalCalendarTime(time, local)) {
            return {};
        }
        const wchar_t* format = L"%02d/%02d/%04d %02d:%02d:%02d.%03d - ";
        if (bannerPending) {
            banner = true;
            // At offset 0 the banner starts the file; otherwise a leading line break separates it
            // from the last line already in the file.
            format = writeOffset == 0
                         ? L"-- Begin Log Session --\r\n%02d/%02d/%04d %02d:%02d:%02d.%03d - "
                         : L"\r\n-- Begin Log Session --\r\n%02d/%02d/%04d %02d:%02d:%02d.%03d - ";
        }
        return FormatWide(format, local.month, local.day, local.year, local.hour, local.minute,
                          local.second, local.milliseconds);
    }

    // Code page 437 is one byte per character, so each piece of the line fills at most one
    // conversion buffer.
    bool WriteLine(std::wstring_view line) {
        if (!logFile.IsOpen()) {
            return false;
        }
        // Example: a 10000-character line goes out in pieces of 4096, 4096 and 1808; the first
        // failed piece stops the rest.
        for (std::size_t start = 0; start < line.size(); start += kLineBufferBytes) {
            if (!logFile.WriteAll(EncodeOemExact(line.substr(start, kLineBufferBytes)))) {
                return false;
            }
        }
        return true;
    }

    LogFile logFile;
    String currentFileName;
    std::uint64_t writeOffset = 0;
    bool bannerPending = true;
};

std::int64_t SecondsSinceEpoch(LogTime time) {
    return std::chrono::floor<seconds>(time.time_since_epoch()).count();
}

// ---- the queue's report names ------------------------------------------------------------------

template <typename T, std::size_t N>
struct QueueReportNames;

// Only this specialisation is defined, so only this queue type has report names; a MessageQueue of
// another T or N would not compile.
template <>
struct QueueReportNames<Logger::Message, Logger::kQueueCapacity> {
    static constexpr const char* kConstructor =
        "MessageQueue<struct Logger::Message,20>::MessageQueue";
    static constexpr const char* kDestructor =
        "MessageQueue<struct Logger::Message,20>::~MessageQueue";
    static constexpr const char* kValidateQueue =
        "MessageQueue<struct Logger::Message,20>::ValidateQueue";
    static constexpr const char* kPut = "MessageQueue<struct Logger::Message,20>::Put";
    static constexpr const char* kGet = "MessageQueue<struct Logger::Message,20>::Get";
};

}  // namespace

// ---- MessageQueue ------------------------------------------------------------------------------

template <typename T, std::size_t N>
MessageQueue<T, N>::MessageQueue(const QueueEventFactory& makeEvent)
    : event(makeEvent ? makeEvent() : MakeQueueEvent()) {
    // While Instance is making the process-wide Logger, this report runs inside its ReportDepth
    // and is therefore traced, not queued.
    if (!event) {
        const String reason = GetLastErrorText();
        LogError(QueueReportNames<T, N>::kConstructor,
                 L"Failed to create event for queue, reason: %s.\n", reason.c_str());
    }
}

template <typename T, std::size_t N>
MessageQueue<T, N>::~MessageQueue() {
    if (!event || event->Close()) {
        return;
    }
    const String reason = GetLastErrorText();
    // LogError can throw, for example when the target queue has no event; the catch keeps that
    // from leaving the destructor.
    try {
        LogError(QueueReportNames<T, N>::kDestructor,
                 L"Failed to destroy event for queue, reason: %s.\n", reason.c_str());
    } catch (...) {
        // A destructor does not throw; the report had nowhere to go.
    }
}

template <typename T, std::size_t N>
std::uint32_t MessageQueue<T, N>::ValidateQueue() {
    if (!event) {
        throw Exception(QueueReportNames<T, N>::kValidateQueue,
                        L"Attempted to access an unallocated queue.");
    }
    MutexGuard guard(mutex);
    return count;
}

template <typename T, std::size_t N>
void MessageQueue<T, N>::Put(const T& record) {
    ValidateQueue();
    MutexGuard guard(mutex);
    // A full queue drops the record. Positions wrap modulo N: with N 20, slot 19 is followed by
    // slot 0.
    if (count < N) {
        items[writePosition] = record;
        writePosition = static_cast<std::uint32_t>((writePosition + 1) % N);
        ++count;
    }
    // The event is set while the mutex is still held, and Get resets it only under the same mutex.
    // A record put just after Get found the queue empty therefore sets the event again after that
    // reset, and is not missed.
    if (!event->Set()) {
        const String reason = GetLastErrorText();
        LogError(QueueReportNames<T, N>::kPut, L"Failed to set event for queue, reason: %s.\n",
                 reason.c_str());
    }
}

template <typename T, std::size_t N>
bool MessageQueue<T, N>::Get(T& record) {
    ValidateQueue();
    // A timeout is not an error: the count is checked anyway, so a waiting record is still taken
    // within 100 ms.
    const int waited = event->Wait(kQueueWait);
    if (waited != QueueEvent::kSignalled && waited != QueueEvent::kTimedOut) {
        LogError(QueueReportNames<T, N>::kGet,
                 L"Unexpected return (%d) from WaitForSingleObject.\n", waited);
        return false;
    }
    MutexGuard guard(mutex);
    if (count != 0) {
        record = std::exchange(items[readPosition], T{});
        readPosition = static_cast<std::uint32_t>((readPosition + 1) % N);
        --count;
        return true;
    }
    // While records remain the event stays signalled, so each Get returns without waiting until
    // the queue is drained.
    if (!event->Reset()) {
        const String reason = GetLastErrorText();
        LogError(QueueReportNames<T, N>::kGet, L"Failed to reset event for queue, reason: %s.\n",
                 reason.c_str());
    }
    return false;
}

template class MessageQueue<Logger::Message, Logger::kQueueCapacity>;

// ---- Logger ------------------------------------------------------------------------------------

Logger::Logger() : Logger(Options{}) {}

Logger::Logger(Options options) : clock(std::move(options.clock)), queue(options.makeEvent) {
    if (options.startWorker) {
        Start();
    }
}

Logger::~Logger() { Stop(); }

Logger& Logger::Instance() {
    static Logger& instance = []() -> Logger& {
        // Reports made while it is made (its queue's) are traced: the Logger does not exist yet.
        const ReportDepth creating;
        // Never destroyed: its worker runs until the process ends.
        return *new Logger();
    }();
    return instance;
}

void Logger::Start() {
    if (worker.joinable()) {
        return;
    }
    // The flag is cleared before the thread exists, so a flag left by an earlier Stop does not end
    // the new worker at once.
    stopRequested = false;
    try {
        worker = std::thread([this] { WorkerThread(); });
    } catch (const std::system_error&) {
        return;
    }
    NameThread(worker, "Logger");
}

void Logger::Stop() {
    stopRequested = true;
    // A worker that calls Stop on itself is not joined, since a thread cannot join itself; the
    // flag alone ends its loop.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) {
        worker.join();
    }
}

LogTime Logger::Now() const { return clock ? clock() : std::chrono::system_clock::now(); }

void Logger::WorkerThread() {
    running = true;
    // Nothing the worker meets may end the process; without a queue event it has nothing to do.
    try {
        RunWorker();
    } catch (const Exception& error) {
        Trace(true, L"Logger worker ends: %hs - %hs", error.Function(), error.what());
    } catch (const std::exception& error) {
        Trace(true, L"Logger worker ends: %hs", error.what());
    }
    running = false;
}

void Logger::RunWorker() {
    LogFileWriter writer;
    const LogTime start = Now();
    // The first pass runs at once; the next is due 900 seconds later, then 7200 seconds after each
    // pass. A start at second 1000 gives passes at 1000, at the first idle moment from 1900, and
    // 7200 seconds after that.
    PurgeOldLogs(start, writer.Native());
    std::int64_t nextAgingTime = SecondsSinceEpoch(start) + kFirstAgingDelaySeconds;
    for (;;) {
        // The flag is read before Get, so the loop ends only when a Get made after stopping was
        // seen finds no record; every record queued before Stop is written first.
        const bool stopping = stopRequested.load();
        const LogTime now = Now();
        Message record;
        if (queue.Get(record)) {
            writer.Write(record, GetLogSettings(), Now());
            continue;
        }
        if (stopping) {
            return;
        }
        // Aging is only considered on an idle iteration, so a steady stream of records postpones
        // it.
        if (SecondsSinceEpoch(now) >= nextAgingTime) {
            PurgeOldLogs(now, writer.Native());
            nextAgingTime = SecondsSinceEpoch(now) + kAgingIntervalSeconds;
        }
    }
}

// ---- LogError ----------------------------------------------------------------------------------

void LogError(const char* function, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring message = FormatWideV(format, args);
    va_end(args);
    std::wstring text =
        FormatWide(L"%s - %s", DecodeFunctionName(function).c_str(), message.c_str());

    // The guard covers Instance() and Put below, so a failure reported from inside either becomes
    // a trace instead of a recursive report.
    const ReportDepth depth;
    if (depth.Nested()) {
        Trace(true, L"%s", text.c_str());
        return;
    }
    Logger* target = logErrorTarget.load();
    Logger& logger = target != nullptr ? *target : Logger::Instance();
    logger.GetQueue().Put(Logger::Message{std::chrono::system_clock::now(), std::move(text)});
}

void LogFailure(const char* function, const wchar_t* message) {
    LogError(function, L"%s", message);
}

void InstallReportHooks() {
    InstallErrorTraceHook([](const wchar_t* message) { Trace(true, L"%s", message); });
    InstallFailureReportHook(&LogFailure);
}

ScopedLogErrorTarget::ScopedLogErrorTarget(Logger& target)
    : previous(logErrorTarget.exchange(&target)) {}

ScopedLogErrorTarget::~ScopedLogErrorTarget() { logErrorTarget.store(previous); }

}  // namespace orvane
