#pragma once
// The program's error log. `LogError` turns a report into one record and puts it into the bounded
// queue of the process-wide `Logger`; the Logger's worker thread ("Logger") writes each record as
// one line to a daily file and, from time to time, runs the log aging pass. The reporting thread
// never waits for the disk.
//
// Log files are named "%s/%s.%02d%02d%02d.log" from `logFolder`, `logPrefix` and the local date
// (year modulo 100, month, day) at the moment of writing. They are opened for reading and writing,
// created when missing, continued at their end and written through (O_DSYNC): a line is on disk
// when its write returns. Each run's first written line is preceded by "-- Begin Log Session --"
// (and by an empty line when the file was not empty). Lines are "MM/DD/YYYY hh:mm:ss.mmm - "
// followed by "function - message" in code page 437 ('?' for characters it lacks), ending in
// "\r\n". A line that would take the file past `maxLogFileSize` bytes rewinds it: that line and
// the next ones overwrite the file from its start, which is not truncated. A line of any length is
// written whole, in pieces of at most 4096 bytes.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "diagnostics/log_settings.h"
#include "foundation/mutex.h"
#include "foundation/string.h"

namespace orvane {

/// Where the worker reads "now": the date of the file to write and the time of the aging pass.
using LogClock = std::function<LogTime()>;

/// The manual-reset event of a `MessageQueue`: it stays signalled until reset.
class QueueEvent {
public:
    static constexpr int kSignalled = 0;
    static constexpr int kTimedOut = 258;
    static constexpr int kFailed = -1;

    virtual ~QueueEvent() = default;
    /// False, with `errno` telling why, when the event cannot be signalled.
    virtual bool Set() = 0;
    /// False, with `errno` telling why, when the event cannot be reset.
    virtual bool Reset() = 0;
    /// `kSignalled`, `kTimedOut`, or another value when the wait failed.
    virtual int Wait(std::chrono::milliseconds timeout) = 0;
    /// False, with `errno` telling why, when the event cannot be released.
    virtual bool Close() = 0;
};

/// Makes an event, or gives null with `errno` telling why.
using QueueEventFactory = std::function<std::unique_ptr<QueueEvent>()>;
/// The system's event: an eventfd. Null, with `errno` set, when it cannot be made.
std::unique_ptr<QueueEvent> MakeQueueEvent();

/// A bounded queue of records between any number of reporting threads and one reader. Its mutex
/// guards the records; its event is signalled by every `Put` and reset by `Get` only when it finds
/// the queue empty, so no record goes unnoticed. Failures of the event are reported through
/// `LogError` (with names such as "MessageQueue<struct Logger::Message,20>::Put").
template <typename T, std::size_t N>
class MessageQueue {
public:
    /// Makes the event with `makeEvent` (the system's when empty). When that fails the failure is
    /// reported and the queue goes on without an event: every later `Put`, `Get` and
    /// `ValidateQueue` throws. Throws the `Exception` of the mutex when the mutex cannot be made.
    explicit MessageQueue(const QueueEventFactory& makeEvent = {});
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /// Copies the record in, or drops it without a report when N records wait; signals the event
    /// in both cases. Waits only for the mutex. May be called from any thread, also while the
    /// calling thread holds the queue's mutex.
    void Put(const T& record);
    /// True with the oldest waiting record; false when none arrived within 100 ms.
    bool Get(T& record);
    /// The number of waiting records. Throws `Exception` ("...::ValidateQueue", "Attempted to
    /// access an unallocated queue.") when the queue has no event.
    std::uint32_t ValidateQueue();

private:
    Mutex mutex;
    std::unique_ptr<QueueEvent> event;
    std::uint32_t count = 0;
    std::array<T, N> items{};
    std::uint32_t writePosition = 0;
    std::uint32_t readPosition = 0;
};

class Logger {
public:
    struct Message {
        LogTime time{};     ///< moment of the report (system clock)
        std::wstring text;  ///< "function - message"; empty in a default record
    };
    static constexpr std::size_t kQueueCapacity = 20;
    using Queue = MessageQueue<Message, kQueueCapacity>;

    struct Options {
        LogClock clock;               ///< empty: the system clock
        QueueEventFactory makeEvent;  ///< empty: the system's event
        bool startWorker = true;      ///< false: the worker starts with `Start`
    };

    /// The system clock and event; the worker starts at once.
    Logger();
    explicit Logger(Options options);
    /// `Stop`.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The process-wide Logger, made on the first call (once, also when threads call at the same
    /// moment) and never destroyed: its worker runs until the process ends. When it cannot be
    /// made the exception reaches the caller and the next call tries again.
    static Logger& Instance();

    /// Starts the worker thread, named "Logger", unless it runs. A thread that cannot be started
    /// is not reported; the records then wait unwritten.
    void Start();
    /// Lets the worker write the records that wait, then ends it and waits for it. For tests and
    /// owners of their own Logger; the process-wide one is never stopped.
    void Stop();
    /// True while the worker loops.
    bool IsRunning() const noexcept { return running.load(); }

    Queue& GetQueue() noexcept { return queue; }

private:
    void WorkerThread();
    void RunWorker();
    LogTime Now() const;

    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    LogClock clock;
    Queue queue;
    std::thread worker;
};

extern template class MessageQueue<Logger::Message, Logger::kQueueCapacity>;

/// Reports a failed system call: "function - message" with `format` expanded (the dialect of
/// foundation/string.h), stamped with the system time and put into the process-wide Logger's queue
/// (made on the first report). Any thread may call it, the worker included. A report made while
/// the same thread is already inside `LogError` (a failure of the queue itself) is traced instead
/// of queued, so reports never recurse. Throws the queue's `Exception` when the queue has no
/// event, and the mutex's when the Logger cannot be made.
void LogError(const char* function, const wchar_t* format, ...);

/// The failure hook of foundation/reporting.h: `LogError(function, L"%s", message)`.
void LogFailure(const char* function, const wchar_t* message);

/// Installs the hooks of foundation/reporting.h: a raised error's message becomes a trace line, a
/// failure a record of the error log (LogFailure). Every program calls it first thing in main.
void InstallReportHooks();

/// Tests: while it lives, `LogError` puts its records into `target` instead of the process-wide
/// Logger. Make it before the threads that report start and let it go after they end.
class ScopedLogErrorTarget {
public:
    explicit ScopedLogErrorTarget(Logger& target);
    ~ScopedLogErrorTarget();
    ScopedLogErrorTarget(const ScopedLogErrorTarget&) = delete;
    ScopedLogErrorTarget& operator=(const ScopedLogErrorTarget&) = delete;

private:
    Logger* previous;
};

}  // namespace orvane
