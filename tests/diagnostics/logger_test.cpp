/*
 * Tests the Logger, whose worker thread takes records off its queue and writes them into one file
 * per local day under the configured folder. Each line carries its own time as a prefix, a banner
 * opens each run, and a size limit sends writing back to the start of the file. The tests also
 * cover file naming, the process-wide settings and instance, LogError's formatting and code page,
 * and how the MessageQueue reports event failures. FailingEvent and a lowered descriptor limit
 * make those failures happen. The fixture's ManualClock fixes the worker's date, so the day file
 * is Setup.250305.log unless a test moves the clock.
 */
#include "diagnostics/logger.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/logger_fixtures.h"
#include "foundation/exception.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace orvane {
namespace {

using testing::LocalMoment;
using testing::ManualClock;
using testing::ReadFileBytes;
using testing::WaitUntil;

constexpr const char* kBanner = "-- Begin Log Session --\r\n";
// 5 March 2025 14:07:09.042, local time, and its line prefix.
const LogTime kMoment = LocalMoment(2025, 3, 5, 14, 7, 9, 42);
// Month, day and four-digit year, then the time to the millisecond, then " - ".
constexpr const char* kPrefix = "03/05/2025 14:07:09.042 - ";

// The stamp defaults to kMoment, so a line's prefix is kPrefix unless a test gives another time.
Logger::Message Record(const std::wstring& text, LogTime time = kMoment) { return {time, text}; }

// Models a write at offset 0 that does not truncate: the line's bytes replace the start of content
// and the rest stays. A line longer than content replaces all of it and extends it.
std::string Overlay(std::string content, const std::string& line) {
    content.replace(0, std::min(line.size(), content.size()), line);
    return content;
}

class LoggerTest : public ::testing::Test {
protected:
    // A limit of a million bytes, which no line here reaches unless a test sets its own.
    void SetUp() override { Configure(1000000); }

    // folderName names a subfolder of the temporary folder. It is only put into the path, not
    // made.
    void Configure(std::uint32_t maxLogFileSize, const std::wstring& folderName = L"") {
        const std::wstring logFolder =
            folderName.empty() ? folder.WidePath() : folder.WidePath(EncodeUtf8(folderName));
        SetLogSettings({logFolder.c_str(), L"Setup", 0, maxLogFileSize});
    }
    // Without the worker, records can be queued before anything is written, and Start runs them
    // later.
    std::unique_ptr<Logger> MakeLogger(bool startWorker = false) {
        return std::make_unique<Logger>(Logger::Options{clock.Function(), {}, startWorker});
    }
    // Puts the records into a Logger of their own, lets its worker write them and stops it.
    void WriteRun(const std::vector<Logger::Message>& records) {
        // Each call is a run of its own, so a second call shows how a run adds to an existing day
        // file.
        const auto logger = MakeLogger();
        for (const Logger::Message& record : records) {
            logger->GetQueue().Put(record);
        }
        logger->Start();
        logger->Stop();
    }
    std::string DayFile(const std::string& date = "250305") const {
        return folder.Path("Setup." + date + ".log");
    }

    testing::TempFolder folder;
    ManualClock clock{kMoment};
};

TEST_F(LoggerTest, TwentyRecordsWaitAndAreWrittenInOrderTheTwentyFirstIsDropped) {
    const auto logger = MakeLogger();
    for (int i = 1; i <= 21; ++i) {
        logger->GetQueue().Put(Record(L"F - record " + std::to_wstring(i)));
    }
    // The queue holds twenty records. The 21st Put is dropped, and the file shows the banner and
    // records 1 to 20 in order.
    EXPECT_EQ(logger->GetQueue().ValidateQueue(), 20u);
    logger->Start();
    logger->Stop();

    std::string expected = kBanner;
    for (int i = 1; i <= 20; ++i) {
        expected += kPrefix + ("F - record " + std::to_string(i)) + "\r\n";
    }
    EXPECT_EQ(ReadFileBytes(DayFile()), expected);
}

TEST_F(LoggerTest, SecondRunOnTheSameDayAppendsAfterAnEmptyLineAndItsOwnBanner) {
    // A text ending in "\r\n" is written as it is. One ending in a bare "\n" gets "\r\n" after it,
    // giving "\n\r\n". The second run opens with an empty line, then its own banner.
    WriteRun({Record(L"F - ends in a line break\r\n"), Record(L"F - ends in a bare feed\n")});
    WriteRun({Record(L"G - second run")});

    EXPECT_EQ(ReadFileBytes(DayFile()), std::string(kBanner) + kPrefix +
                                            "F - ends in a line break\r\n" + kPrefix +
                                            "F - ends in a bare feed\n\r\n" + "\r\n" + kBanner +
                                            kPrefix + "G - second run\r\n");
}

TEST_F(LoggerTest, RecordWrittenAfterMidnightGoesToTheNewDaysFileWithItsOwnTime) {
    // The worker starts at 23:59:59.900.
    clock.Set(LocalMoment(2025, 3, 5, 23, 59, 59, 900));
    const auto logger = MakeLogger(true);
    logger->GetQueue().Put(Record(L"F - before", LocalMoment(2025, 3, 5, 23, 59, 59, 800)));
    const std::string firstDay = std::string(kBanner) + "03/05/2025 23:59:59.800 - F - before\r\n";
    // Waiting here makes sure the first record is written before the clock passes midnight.
    testing::WaitForFileSize(DayFile(), firstDay.size());

    // The day file follows the worker's clock when it writes, not the record's stamp. The next
    // record is stamped 23:59:59.950 but written at 00:00:00.100, so it goes to 250306 with its
    // own stamp and no banner, as this run wrote its banner already.
    clock.Set(LocalMoment(2025, 3, 6, 0, 0, 0, 100));
    logger->GetQueue().Put(
        Record(L"F - reported before midnight", LocalMoment(2025, 3, 5, 23, 59, 59, 950)));
    logger->Stop();

    EXPECT_EQ(ReadFileBytes(DayFile()), firstDay);
    EXPECT_EQ(ReadFileBytes(DayFile("250306")),
              "03/05/2025 23:59:59.950 - F - reported before midnight\r\n");
}

TEST_F(LoggerTest, SizeLimitZeroWritesEveryLineAtOffsetZeroWithoutTruncating) {
    // Limit 0, with a day file already holding 120 'x' bytes.
    Configure(0);
    const std::string old(120, 'x');
    testing::WriteFileBytes(DayFile(), old);
    WriteRun({Record(L"F - one"), Record(L"F - second line")});

    // The empty line before the banner comes from the file already having content. This first line
    // goes at offset 0, the second is written at 0 over it, and the x bytes past both stay.
    const std::string first = std::string("\r\n") + kBanner + kPrefix + "F - one\r\n";
    const std::string second = std::string(kPrefix) + "F - second line\r\n";
    EXPECT_EQ(ReadFileBytes(DayFile()), Overlay(Overlay(old, first), second));
}

TEST_F(LoggerTest, SizeLimitRewindsOnlyWhenTheLineWouldPassIt) {
    // The banner belongs to the first line, being written with it.
    const std::string lines[] = {
        std::string(kBanner) + kPrefix + "F - a\r\n", std::string(kPrefix) + "F - b\r\n",
        std::string(kPrefix) + "F - c\r\n", std::string(kPrefix) + "F - d\r\n"};
    // The limit counts the characters of prefix and text, without the line break.
    const std::size_t exactFit = lines[0].size() + lines[1].size() + lines[2].size() - 2;
    // The limit is two bytes, one line break, under what the first three lines take, so c still
    // fits while d would pass it. d is written from offset 0 over the banner, and the rest of the
    // file stays.
    Configure(static_cast<std::uint32_t>(exactFit));
    WriteRun({Record(L"F - a"), Record(L"F - b"), Record(L"F - c"), Record(L"F - d")});

    EXPECT_EQ(ReadFileBytes(DayFile()), Overlay(lines[0] + lines[1] + lines[2], lines[3]));
}

TEST(LogFileName, FolderPrefixAndTwoDigitDateFields) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* prefix;
        LogTime now;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L"", LocalMoment(2025, 3, 5, 12, 0, 0), L"/.250305.log"},  // the initial settings
        {L"D:/Logs", L"Setup", LocalMoment(2025, 12, 14, 0, 0, 0), L"D:/Logs/Setup.251214.log"},
        {L"/var/log/orvane", L"Setup", LocalMoment(2009, 1, 2, 23, 59, 59),
         L"/var/log/orvane/Setup.090102.log"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LogFileName(c.folder, c.prefix, c.now).c_str(), c.expected) << c.expected;
    }
}

TEST(LogSettings, StartEmptyAndCanBeSetByCode) {
    // The initial values, seen from a fresh run of this test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style reruns this test binary for the block. The child sees the settings as a
    // fresh process starts, not as earlier tests in this process left them.
    EXPECT_EXIT(
        {
            const LogSettings initial = GetLogSettings();
            const bool empty = initial.logFolder.Length() == 0 && initial.logPrefix.Length() == 0 &&
                               initial.maxLogAgeDays == 0 && initial.maxLogFileSize == 0;
            std::exit(empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    SetLogSettings({L"/tmp/logs", L"Setup", 3, 4096});
    const LogSettings set = GetLogSettings();
    EXPECT_STREQ(set.logFolder.c_str(), L"/tmp/logs");
    EXPECT_STREQ(set.logPrefix.c_str(), L"Setup");
    EXPECT_EQ(set.maxLogAgeDays, 3u);
    EXPECT_EQ(set.maxLogFileSize, 4096u);
}

TEST_F(LoggerTest, LogErrorWritesFunctionAndMessageInCodePage437) {
    const auto logger = MakeLogger();
    {
        // While target is in scope, LogError puts its records on this logger's queue.
        const ScopedLogErrorTarget target(*logger);
        // The function name is Windows-1252 text; percent signs in arguments stay as they are.
        LogError("Caf\xE9::Open", L"%s %d%%", L"50% \u00E9\u20AC\u4E2D\u00DF %s %n", 7);
    }
    logger->Start();
    logger->Stop();

    const std::string content = ReadFileBytes(DayFile());
    ASSERT_GT(content.size(), std::string(kBanner).size() + std::string(kPrefix).size());
    // Banner and prefix are skipped; only the text after them is under test.
    EXPECT_EQ(content.substr(std::string(kBanner).size() + std::string(kPrefix).size()),
              "Caf\x82::Open - 50% \x82??\xE1 %s %n 7%\r\n");
}

TEST_F(LoggerTest, LineLongerThanTheConversionBufferIsWrittenWhole) {
    // Ten thousand characters go past the conversion buffer. The accented character at the end
    // must still arrive, as the single byte after them, so the line is converted whole and not
    // cut.
    const std::wstring text = L"F - " + std::wstring(10000, L'y') + L"\u00E9";
    WriteRun({Record(text)});
    EXPECT_EQ(ReadFileBytes(DayFile()),
              std::string(kBanner) + kPrefix + "F - " + std::string(10000, 'y') + "\x82\r\n");
}

TEST_F(LoggerTest, FileThatCannotBeOpenedIsTracedAndTriedAgainWithTheNextRecord) {
    // The folder named missing does not exist yet, so the first open fails.
    Configure(1000000, L"missing");
    const std::string missing = folder.Path("missing");
    testing::TraceCapture trace;
    const auto logger = MakeLogger(true);
    logger->GetQueue().Put(Record(L"F - lost"));
    const std::wstring expected = L"Unable to open log file " + DecodeUtf8(missing) +
                                  L"/Setup.250305.log, reason: No such file or directory";
    // Waiting for the trace makes sure the first record was tried before the folder appears.
    ASSERT_TRUE(WaitUntil([&] { return trace.Contains(expected); }))
        << "no trace of the refused open";
    // The lost record is not written later: only the record taken after the folder exists reaches
    // the file.
    std::filesystem::create_directory(missing);
    logger->GetQueue().Put(Record(L"F - written"));
    logger->Stop();

    // Nothing is left on the queue after Stop.
    EXPECT_EQ(logger->GetQueue().ValidateQueue(), 0u);
    // The banner goes with the first line that reaches the file.
    EXPECT_EQ(ReadFileBytes(missing + "/Setup.250305.log"),
              std::string(kBanner) + kPrefix + "F - written\r\n");
}

TEST_F(LoggerTest, WorkerThreadIsNamedLogger) {
    const auto threadNames = [] {
        std::multiset<std::string> names;
        // Each thread of the process has a comm file under /proc/self/task holding its name
        // followed by a newline.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            names.insert(ReadFileBytes(task.path().string() + "/comm"));
        }
        return names;
    };
    const std::size_t before = threadNames().count("Logger\n");  // a process-wide one may run
    const auto logger = MakeLogger(true);
    // Starting the worker adds one thread named Logger, and Stop ends it.
    EXPECT_EQ(threadNames().count("Logger\n"), before + 1);
    logger->Stop();
    EXPECT_EQ(threadNames().count("Logger\n"), before);
}

TEST_F(LoggerTest, WriteTheDiskRefusesLosesOnlyThatRecord) {
    // Every write to /dev/full fails for lack of space, so the day file takes nothing.
    std::filesystem::create_symlink("/dev/full", DayFile());
    const auto logger = MakeLogger(true);
    logger->GetQueue().Put(Record(L"F - refused"));
    // The worker takes the refused record off the queue instead of keeping it for another try.
    ASSERT_TRUE(WaitUntil([&] { return logger->GetQueue().ValidateQueue() == 0; }))
        << "the worker left the refused record in the queue";
    clock.WaitForReads(2);  // the worker has read the date for that record and written it

    // On the next day the worker writes to a new file. The refused record does not appear there,
    // and the banner, which never reached a file, goes with this line.
    clock.Set(LocalMoment(2025, 3, 6, 9, 0, 0));
    logger->GetQueue().Put(Record(L"F - next day"));
    logger->Stop();

    EXPECT_EQ(ReadFileBytes(DayFile("250306")),
              std::string(kBanner) + kPrefix + "F - next day\r\n");
}

TEST_F(LoggerTest, ManyThreadsReportingAtOnceLoseNothingBelowTheQueueBound) {
    const auto logger = MakeLogger(true);
    const ScopedLogErrorTarget target(*logger);
    constexpr int kThreads = 20;
    // The latch holds every thread until all twenty are ready, so their LogError calls overlap.
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&start, i] {
            start.arrive_and_wait();
            LogError("Reporter::Run", L"thread %d", i);
        });
    }
    // Clearing the jthreads joins them, so every report has been queued before Stop.
    threads.clear();
    logger->Stop();

    const std::string content = ReadFileBytes(DayFile());
    std::set<std::string> found;
    // Each report's line runs from its function name to the next line break. Twenty distinct lines
    // means none was lost or mixed with another.
    for (std::size_t at = content.find("Reporter::Run - "); at != std::string::npos;
         at = content.find("Reporter::Run - ", at + 1)) {
        found.insert(content.substr(at, content.find("\r\n", at) - at));
    }
    EXPECT_EQ(found.size(), static_cast<std::size_t>(kThreads));
    EXPECT_EQ(found.count("Reporter::Run - thread 0"), 1u);
    EXPECT_EQ(found.count("Reporter::Run - thread 19"), 1u);
}

TEST(ProcessWideLogger, IsMadeOnceWhenThreadsReportAtTheSameMoment) {
    testing::TempFolder folder;
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 0, 1000000});
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<Logger*> instances(kThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            LogError("Reporter::Run", L"first report %d", i);
            // Each thread asks for Instance only after reporting, so the first use of the
            // process-wide logger comes from the overlapping LogError calls. All eight must see
            // the same object.
            instances[static_cast<std::size_t>(i)] = &Logger::Instance();
        });
    }
    threads.clear();
    for (Logger* instance : instances) {
        EXPECT_EQ(instance, instances[0]);
    }
    // Its worker never stops: wait for all eight lines (in one file unless midnight passed).
    std::size_t lines = 0;
    // Every file in the folder is counted, in case the lines were split over two days.
    EXPECT_TRUE(WaitUntil([&] {
        lines = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string content = ReadFileBytes(entry.path().string());
            for (std::size_t at = content.find(" - first report "); at != std::string::npos;
                 at = content.find(" - first report ", at + 1)) {
                ++lines;
            }
        }
        return lines >= kThreads;
    })) << lines
        << " of " << kThreads << " reports written";
    // Exactly eight: no report was written twice.
    EXPECT_EQ(lines, static_cast<std::size_t>(kThreads));
}

// An event whose operations fail as the test asks, for faults a real eventfd does not show.
struct FailingEvent : QueueEvent {
    bool failSet = false;
    bool failReset = false;
    bool failWait = false;
    bool failClose = false;

    // Sets errno as a failing system call would, so the reports carry the text for EIO.
    static bool Fail() {
        errno = EIO;
        return false;
    }
    bool Set() override { return failSet ? Fail() : true; }
    bool Reset() override { return failReset ? Fail() : true; }
    // The timeout is ignored. Unless told to fail, Wait reports the event as signalled at once, so
    // a Get never blocks.
    int Wait(std::chrono::milliseconds) override { return failWait ? kFailed : kSignalled; }
    bool Close() override { return failClose ? Fail() : true; }
};

// Each event the factory makes is configured by the captured function, so a queue built from it
// gets that fault.
QueueEventFactory Failing(std::function<void(FailingEvent&)> configure) {
    return [configure] {
        auto event = std::make_unique<FailingEvent>();
        configure(*event);
        return std::unique_ptr<QueueEvent>(std::move(event));
    };
}

TEST(MessageQueue, EventFailuresAreReportedWithTheQueuesNames) {
    struct Case {
        std::function<void(FailingEvent&)> fault;
        std::function<void(Logger::Queue&)> use;
        const wchar_t* report;
    };
    const Case cases[] = {
        {[](FailingEvent& e) { e.failSet = true; }, [](Logger::Queue& q) { q.Put(Record(L"x")); },
         L"MessageQueue<struct Logger::Message,20>::Put - Failed to set event for queue, reason: "
         L"Input/output error.\n"},
        {[](FailingEvent& e) { e.failReset = true; },
         [](Logger::Queue& q) {
             Logger::Message out;
             EXPECT_FALSE(q.Get(out));
         },
         L"MessageQueue<struct Logger::Message,20>::Get - Failed to reset event for queue, reason: "
         L"Input/output error.\n"},
        {[](FailingEvent& e) { e.failWait = true; },
         [](Logger::Queue& q) {
             // The Put succeeds, and after the failed Get the record is still queued.
             q.Put(Record(L"waiting"));
             Logger::Message out;
             EXPECT_FALSE(q.Get(out));
             EXPECT_EQ(q.ValidateQueue(), 1u);
         },
         L"MessageQueue<struct Logger::Message,20>::Get - Unexpected return (-1) from "
         L"WaitForSingleObject.\n"},
        {[](FailingEvent& e) { e.failClose = true; }, [](Logger::Queue&) {},
         L"MessageQueue<struct Logger::Message,20>::~MessageQueue - Failed to destroy event for "
         L"queue, reason: Input/output error.\n"},
    };
    for (const Case& c : cases) {
        testing::ReportCapture reports;
        {
            // The inner scope ends the queue, so the failed Close of the last case is reported
            // before the texts are read.
            Logger::Queue queue(Failing(c.fault));
            c.use(queue);
        }
        const std::vector<std::wstring> texts = reports.Texts();
        // Each fault gives exactly one report.
        ASSERT_EQ(texts.size(), 1u) << c.report;
        EXPECT_EQ(texts[0], c.report);
    }
}

TEST(MessageQueue, ReportAboutTheQueuesOwnFailureDoesNotRecurse) {
    testing::TraceCapture trace;
    // Every Set of this queue's event fails. The worker is not started, so records stay queued and
    // can be counted.
    Logger logger(Logger::Options{{}, Failing([](FailingEvent& e) { e.failSet = true; }), false});
    const ScopedLogErrorTarget target(logger);
    const std::wstring failure =
        L"MessageQueue<struct Logger::Message,20>::Put - Failed to set event for queue, reason: "
        L"Input/output error.\n";

    // Inside LogError the set failure of its own Put is traced, not reported again.
    LogError("Caller::Run", L"report");
    // The record is queued although Set failed, and the failure is traced once.
    EXPECT_EQ(logger.GetQueue().ValidateQueue(), 1u);
    EXPECT_EQ(trace.Count(failure), 1u);

    // A Put from elsewhere reports its failure once; that report's own failure is traced.
    logger.GetQueue().Put(Record(L"direct"));
    // Worked count: the first report, the direct record, and the report of the direct Put's
    // failure, which LogError puts on this same queue, make 3. That report's own Put failure is
    // the second trace.
    EXPECT_EQ(logger.GetQueue().ValidateQueue(), 3u);
    EXPECT_EQ(trace.Count(failure), 2u);
}

// Lowers the limit of open descriptors to those open now, so that no new one can be made.
class DescriptorLimit {
public:
    DescriptorLimit() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // dup returns the lowest free descriptor number. Closing it again and setting the soft
        // limit to that number leaves every lower number in use and no higher one allowed. The
        // next open then fails with too many open files.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    // Restores the limit saved by the constructor.
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved{};
};

TEST(MessageQueue, WithoutAnEventEveryReportThrowsAndTheWorkerEndsAlone) {
    testing::TempFolder folder;
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 0, 1000000});
    testing::TraceCapture trace;
    testing::ReportCapture reports;
    // Only the event is made without a descriptor to spare: the report of its failure then runs
    // with descriptors again, as the sanitizers' own checks need one (UBSan probes memory through
    // a pipe and, without one, takes every virtual call for a bad one).
    const QueueEventFactory eventWithoutDescriptors = [] {
        std::unique_ptr<QueueEvent> event;
        int error = 0;
        {
            const DescriptorLimit noMoreDescriptors;
            event = MakeQueueEvent();
            // errno is copied inside the scope and set again after the limit is restored. The
            // constructor's report then reads MakeQueueEvent's error, not whatever the restore
            // leaves.
            error = errno;
        }
        errno = error;
        return event;
    };
    const auto logger =
        std::make_unique<Logger>(Logger::Options{{}, eventWithoutDescriptors, false});
    // The constructor reports the failed event once and goes on, leaving a queue without an event.
    EXPECT_EQ(reports.Texts(),
              std::vector<std::wstring>{
                  L"MessageQueue<struct Logger::Message,20>::MessageQueue - Failed to "
                  L"create event for queue, reason: Too many open files.\n"});

    const ScopedLogErrorTarget target(*logger);
    // Two reports show that the throw repeats: each LogError throws from ValidateQueue and never
    // returns.
    for (int report = 0; report < 2; ++report) {
        try {
            LogError("Caller::Run", L"report %d", report);
            ADD_FAILURE() << "LogError returned";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "Attempted to access an unallocated queue.");
            EXPECT_STREQ(error.Function(),
                         "MessageQueue<struct Logger::Message,20>::ValidateQueue");
        }
    }

    // The worker meets the same exception on its first pass, traces it and ends on its own. Stop
    // then finds it gone.
    logger->Start();
    const std::wstring ending =
        L"Logger worker ends: MessageQueue<struct Logger::Message,20>::ValidateQueue - Attempted "
        L"to "
        L"access an unallocated queue.";
    ASSERT_TRUE(WaitUntil([&] { return trace.Contains(ending); }))
        << "the worker did not trace why it ended";
    logger->Stop();
    EXPECT_FALSE(logger->IsRunning());
}

}  // namespace
}  // namespace orvane
