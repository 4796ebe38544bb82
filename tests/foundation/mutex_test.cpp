#include "foundation/mutex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "captured_reports.h"
#include "foundation/exception.h"

namespace orvane {
namespace {

// The system's error code for a release by a thread that does not own the mutex.
#ifdef _WIN32
constexpr int kNotOwner = 288;  // ERROR_NOT_OWNER
#else
constexpr int kNotOwner = EPERM;
#endif

bool Reported(const testing::CapturedReports& reports, const std::wstring& fragment) {
    for (const std::wstring& error : reports.Errors()) {
        if (error.find(fragment) != std::wstring::npos) return true;
    }
    return false;
}

// True when another thread can take the mutex right now (it is not held).
bool FreeForOthers(Mutex& mutex) {
    bool taken = false;
    std::thread other([&] {
        MutexGuard guard(mutex);
        taken = true;
    });
    other.join();
    return taken;
}

TEST(Mutex, GuardReleasesOnUnwindingAndLocksRecursively) {
    Mutex mutex;
    try {
        MutexGuard outer(mutex);
        MutexGuard inner(mutex);
        throw std::runtime_error("leave the block");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(FreeForOthers(mutex));
}

TEST(Mutex, UnlockByAnotherThreadIsReportedAndDropped) {
    testing::CapturedReports reports;
    Mutex mutex;
    auto guard = std::make_unique<MutexGuard>(mutex);
    std::thread stranger([&] { guard.reset(); });  // the guard dies on a thread that does not own
    stranger.join();
    const std::wstring notOwner =
        std::wstring(L"Failed to release lock, reason: ") + GetErrorText(kNotOwner).c_str();
    EXPECT_TRUE(Reported(reports, notOwner)) << notOwner;
    mutex.Unlock();  // still ours
    EXPECT_TRUE(FreeForOthers(mutex));
}

TEST(Mutex, LockAfterTheOwnerDiedSucceeds) {
    Mutex mutex;
    std::thread owner([&] { mutex.Lock(); });  // ends holding it
    owner.join();
    testing::CapturedReports reports;
    { MutexGuard guard(mutex); }
    EXPECT_TRUE(reports.Errors().empty());
    EXPECT_TRUE(FreeForOthers(mutex));
}

TEST(Mutex, UnallocatedMutexRaises) {
    testing::CapturedReports reports;
    Mutex missing{Mutex::Unallocated{}};
    try {
        MutexGuard guard(missing);
        FAIL() << "locked a mutex without a system object";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Function(), "Mutex::Lock");
        EXPECT_STREQ(e.what(), "Attempted to lock an unallocated mutex.");
    }
    EXPECT_THROW(missing.Unlock(), Exception);
    EXPECT_TRUE(Reported(reports, L"Attempted to unlock an unallocated mutex."));
}

}  // namespace
}  // namespace orvane
