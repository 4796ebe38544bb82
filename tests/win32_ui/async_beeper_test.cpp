// The beep's worker: the caller never waits for the tone, and a beep asked for while one sounds is
// dropped, not queued.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/win32/async_beeper.h"

namespace orvane {
namespace {

// A tone that sounds until the test lets it end.
struct HeldTone {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;

    void Play() {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        released = false;
    }
    bool WaitStarted(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return started >= count; });
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

bool WaitQuiet(const AsyncBeeper& beeper) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (beeper.Sounding()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(AsyncBeeper, ReturnsAtOnceAndDropsBeepsAskedForWhileOneSounds) {
    HeldTone tone;
    AsyncBeeper beeper([&] { tone.Play(); });
    EXPECT_TRUE(beeper.Request());  // returns while the tone is held
    ASSERT_TRUE(tone.WaitStarted(1));
    EXPECT_TRUE(beeper.Sounding());
    EXPECT_FALSE(beeper.Request());
    EXPECT_FALSE(beeper.Request());
    tone.Release();
    ASSERT_TRUE(WaitQuiet(beeper));
    EXPECT_EQ(tone.started, 1);

    EXPECT_TRUE(beeper.Request());  // the next beep after the tone ended plays
    ASSERT_TRUE(tone.WaitStarted(2));
    tone.Release();
    ASSERT_TRUE(WaitQuiet(beeper));
}

TEST(AsyncBeeper, DestructionWaitsForTheToneThatSounds) {
    HeldTone tone;
    {
        AsyncBeeper beeper([&] { tone.Play(); });
        beeper.Request();
        ASSERT_TRUE(tone.WaitStarted(1));
        tone.Release();
    }
    EXPECT_EQ(tone.started, 1);
}

}  // namespace
}  // namespace orvane
