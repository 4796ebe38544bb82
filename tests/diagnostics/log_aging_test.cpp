/*
 * Tests PurgeOldLogs, DateTime arithmetic and the Logger worker's schedule for aging. PurgeOldLogs
 * deletes the logger's own day files in the configured folder once their last write is older than
 * the day limit, counted back from the moment it is given. The fixture sets the process-wide log
 * settings through Configure, plants files whose last-write time it sets, and captures trace lines
 * and reports. Each test can then check what a pass said as well as what it removed.
 */
#include "diagnostics/log_aging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/logger.h"
#include "diagnostics/logger_fixtures.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace orvane {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LocalMoment;
using testing::SetLastWriteTime;

// A plain 24-hour span. It is used only where a file is weeks past any limit, so a summer-time
// hour cannot change the outcome.
constexpr auto kDay = hours(24);
// The .500 puts the moment inside a second, so a comparison that dropped the milliseconds would
// show.
const LogTime kNow = LocalMoment(2025, 3, 10, 12, 0, 0, 500);

// lstat, not stat, so a symbolic link counts as present on its own, whatever it points at.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

class LogAgingTest : public ::testing::Test {
protected:
    // The settings are process-wide, so each test sets them before its pass. The last field is a
    // file size limit that no test here reaches.
    void Configure(std::uint32_t maxLogAgeDays, const wchar_t* prefix = L"Setup") {
        SetLogSettings({folder.WidePath().c_str(), prefix, maxLogAgeDays, 1000000});
    }
    // A file in the log folder last written at `written`.
    std::string Plant(const std::string& name, LogTime written) {
        const std::string path = folder.Path(name);
        testing::WriteFileBytes(path, "line\r\n");
        // The pass compares this last-write time against the cutoff, not the date in the name:
        // several planted names carry no date at all.
        SetLastWriteTime(path, written);
        return path;
    }

    testing::TempFolder folder;
    testing::ReportCapture reports;
    testing::TraceCapture trace;
};

// The limit is counted in local calendar days: three days before 31 March 12:00 is 28 March 12:00
// by the clock on the wall, 71 hours before when summer time began in between (30 March 2025 in
// the time zone CTest pins, Europe/Berlin).
TEST_F(LogAgingTest, DeletesOnlyFilesOlderThanTheLimitToTheMillisecond) {
    // The same check runs at two moments. From 10 March the three days hold no clock change; from
    // 31 March they hold one.
    struct Case {
        const char* name;
        int nowDay;  // of March 2025, at 12:00:00.500 local time
    };
    const Case cases[] = {{"within winter time", 10}, {"across the change to summer time", 31}};
    ASSERT_EQ(LocalMoment(2025, 3, 31, 12, 0, 0) - LocalMoment(2025, 3, 28, 12, 0, 0), hours(71))
        << "the time zone has no change to summer time on 30 March 2025: is tzdata installed "
           "and TZ=Europe/Berlin set (ctest sets it)?";
    Configure(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogTime now = LocalMoment(2025, 3, c.nowDay, 12, 0, 0, 500);
        // The cutoff is the same wall-clock time three calendar days back, milliseconds included.
        const LogTime cutoff = LocalMoment(2025, 3, c.nowDay - 3, 12, 0, 0, 500);
        const std::string expired = Plant("Setup.expired.log", cutoff - milliseconds(1));
        const std::string atCutoff = Plant("Setup.cutoff.log", cutoff);
        // Counting 72 hours would put the cutoff at 11:00:00.500 on 28 March in the second case.
        // That would keep the expired file, planted at 12:00:00.499, and fail the first
        // expectation.
        const std::string young =
            Plant("Setup.young.log", LocalMoment(2025, 3, c.nowDay - 3, 13, 0, 0));
        // Only this case's pass is compared, not the messages left over from the one before.
        trace.Clear();

        PurgeOldLogs(now);

        // Strictly older goes: one millisecond before the cutoff is deleted, and the file at the
        // cutoff itself stays.
        EXPECT_FALSE(Exists(expired));
        EXPECT_TRUE(Exists(atCutoff));
        EXPECT_TRUE(Exists(young));
        // Only the deleted file is traced. Kept files leave no message, and a deletion is not a
        // report.
        EXPECT_EQ(trace.Messages(),
                  std::vector<std::wstring>{L"Deleting log file " + DecodeUtf8(expired) +
                                            L" due to age greater than 3 days."});
        EXPECT_TRUE(reports.Texts().empty());
        // The kept files are removed so that the next case's pass sees only the files it plants.
        // The expired one is already gone.
        std::filesystem::remove(atCutoff);
        std::filesystem::remove(young);
    }
}

TEST_F(LogAgingTest, TouchesNothingButTheLoggersOwnFiles) {
    // With a limit of 0 days every planted file here is past it, so only the name and the kind of
    // entry decide what stays.
    Configure(0);
    const LogTime old = kNow - 30 * kDay;
    const std::string log = Plant("Setup.250201.log", old);
    const std::string otherPrefix = Plant("Other.250201.log", old);
    const std::string otherExtension = Plant("Setup.250201.txt", old);
    const std::string folderLike = folder.Path("Setup.folder.log");
    // A directory named like a log file, with a file inside, is not a regular file of the logger.
    // The pass removes neither it nor its contents.
    std::filesystem::create_directory(folderLike);
    testing::WriteFileBytes(folderLike + "/inside.log", "x");
    SetLastWriteTime(folderLike, old);
    const std::string linkToFolder = folder.Path("Setup.link.log");
    // A link to that directory, also named like a log file. It must survive, and the pass must not
    // follow it into the directory.
    std::filesystem::create_directory_symlink(folderLike, linkToFolder);

    PurgeOldLogs(kNow);

    EXPECT_FALSE(Exists(log));
    // The link is checked through lstat, so it is the link itself that must remain.
    for (const std::string& kept :
         {otherPrefix, otherExtension, folderLike + "/inside.log", linkToFolder}) {
        EXPECT_TRUE(Exists(kept)) << kept;
    }
}

TEST_F(LogAgingTest, NameThatPathCleaningWouldLeadOutOfTheFolderIsLeftAlone) {
    const LogTime old = kNow - 30 * kDay;
    const std::string victim = Plant("victim.log", old);
    std::filesystem::create_directory(folder.Path("logs"));
    std::filesystem::create_directory(folder.Path("logs/Setup"));
    // Cleaned, "Setup\..\..\victim.log" becomes the path logs/Setup/../../victim.log.
    const std::string escaping = Plant("logs/Setup\\..\\..\\victim.log", old);
    // The log folder is logs and the age limit is 0. Both planted files are thirty days old, so
    // only the handling of the name keeps the pass from reaching victim.log above the folder.
    SetLogSettings({folder.WidePath("logs").c_str(), L"Setup", 0, 1000000});

    PurgeOldLogs(kNow);

    EXPECT_TRUE(Exists(victim));
    EXPECT_TRUE(Exists(escaping));
    // Nothing is traced either: the name is passed over, not tried and refused.
    EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(LogAgingTest, HiddenFilesAndAnEmptyPrefixLeaveEverythingAlone) {
    const LogTime old = kNow - 30 * kDay;
    const std::string hidden = Plant(".Setup.250201.log", old);
    // The hidden file matches the prefix .Setup and is old enough, yet it stays.
    Configure(0, L".Setup");
    PurgeOldLogs(kNow);
    EXPECT_TRUE(Exists(hidden));

    const std::string log = Plant("Setup.250201.log", old);
    // An empty prefix makes the pass delete nothing, even a file named like a day log.
    Configure(0, L"");
    PurgeOldLogs(kNow);
    EXPECT_TRUE(Exists(log));
    EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(LogAgingTest, LeavesTheFileTheWorkerHasOpenAndSaysNothingOfIt) {
    Configure(0);
    const LogTime old = kNow - kDay;
    const std::string open = Plant("Setup.250309.log", old);
    const std::string closed = Plant("Setup.250308.log", old);
    // This descriptor stands for the file the worker holds open. PurgeOldLogs is given it and
    // leaves the file it refers to.
    const int descriptor = ::open(open.c_str(), O_RDWR);
    ASSERT_GE(descriptor, 0);

    PurgeOldLogs(kNow, descriptor);
    ::close(descriptor);

    EXPECT_TRUE(Exists(open));
    EXPECT_FALSE(Exists(closed));
    // Not even a trace line names the file that was skipped.
    EXPECT_EQ(trace.Count(DecodeUtf8(open)), 0u);
    EXPECT_TRUE(reports.Texts().empty());
}

TEST_F(LogAgingTest, FailedDeletionIsReportedAndTracedAndThePassGoesOn) {
    InstallReportHooks();  // as every program does at its start
    Configure(3);
    // Four days old against a limit of three, so both files are due.
    const LogTime old = kNow - 4 * kDay;
    const std::string readOnly = Plant("Setup.250301.log", old);
    ::chmod(readOnly.c_str(), 0444);
    const std::string other = Plant("Setup.250302.log", old);

    PurgeOldLogs(kNow);

    EXPECT_TRUE(Exists(readOnly));
    // The pass goes on after the failed delete: the second file is still removed.
    EXPECT_FALSE(Exists(other));
    const std::wstring path = DecodeUtf8(readOnly);
    EXPECT_EQ(reports.Texts(),
              std::vector<std::wstring>{L"FileSystem::Delete - Unable to delete file: " + path +
                                        L", reason: Permission denied."});
    // The trace gives the configured limit, 3, as the age, not the file's four days.
    EXPECT_TRUE(trace.Contains(L"Unable to delete 3 day old log file " + path +
                               L", reason:Permission denied."));
}

// Worked cases. One millisecond before 1 March 2025 is 28 February, as 2025 has no leap day. One
// day before 1 March 2024 lands on 29 February. Three days and 6 ms before 1 January 2025
// 00:00:00.005 crosses the year to 28 December 23:59:59.999.
TEST(DateTime, DayNumbersAndSubtractionAcrossMonthsYearsAndLeapDays) {
    struct Case {
        CalendarTime from;
        std::uint64_t span;
        CalendarTime expected;
    };
    const Case cases[] = {
        {{2025, 3, 1, 0, 0, 0, 0}, 1, {2025, 2, 28, 23, 59, 59, 999}},
        {{2024, 3, 1, 12, 0, 0, 0}, DateTime::kMillisecondsPerDay, {2024, 2, 29, 12, 0, 0, 0}},
        {{2025, 1, 1, 0, 0, 0, 5},
         3 * DateTime::kMillisecondsPerDay + 6,
         {2024, 12, 28, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        const DateTime result = DateTime::FromCalendar(c.from).Minus(c.span);
        const DateTime expected = DateTime::FromCalendar(c.expected);
        // A DateTime is a day number and a millisecond within that day, so both fields are
        // compared.
        EXPECT_EQ(result.day, expected.day) << c.from.year << "-" << c.from.month;
        EXPECT_EQ(result.milliseconds, expected.milliseconds) << c.from.year << "-" << c.from.month;
    }
    // A span beyond the start of the day count holds at its start, so nothing counts as older.
    const DateTime clamped =
        DateTime::FromCalendar({2025, 3, 1, 0, 0, 0, 0}).Minus(~std::uint64_t{0});
    EXPECT_EQ(clamped.day, 0u);
    EXPECT_EQ(clamped.milliseconds, 0u);
}

// The file is planted ten days old against a limit of one day, so every pass that runs deletes it.
// The first pass runs as the worker starts. Each later pass must leave the file one second before
// it is due and remove it once due: at 900 seconds, then at 900 + 7200 = 8100.
TEST(LoggerAging, RunsAtStartAfter900SecondsAndThenEvery7200SecondsOfTheWorkersClock) {
    testing::TempFolder folder;
    SetLogSettings({folder.WidePath().c_str(), L"Setup", 1, 1000000});
    const LogTime start = LocalMoment(2025, 3, 10, 12, 0, 0);
    testing::ManualClock clock(start);
    const std::string old = folder.Path("Setup.250101.log");
    const auto plant = [&] {
        testing::WriteFileBytes(old, "line\r\n");
        SetLastWriteTime(old, start - 10 * kDay);
    };
    const auto waitUntilGone = [&] {
        ASSERT_TRUE(testing::WaitUntil([&] { return !Exists(old); })) << old << " still there";
    };
    // The time just before each pass is due, and the time it is due.
    const LogTime steps[][2] = {{start + seconds(899), start + seconds(900)},
                                {start + seconds(900 + 7199), start + seconds(900 + 7200)}};

    plant();
    Logger logger(Logger::Options{clock.Function(), {}, true});
    waitUntilGone();
    for (const auto& step : steps) {
        plant();
        clock.Set(step[0]);
        // Two reads after the move mean at least one whole worker pass saw the time one second
        // early. The file still being there then shows no pass ran ahead of time.
        clock.WaitForReads(2);
        EXPECT_TRUE(Exists(old));
        clock.Set(step[1]);
        waitUntilGone();
    }
    logger.Stop();
}

}  // namespace
}  // namespace orvane
