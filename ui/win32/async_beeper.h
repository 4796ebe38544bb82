#pragma once
// The refusal beep off the dialog's thread: the tone (Beep(700, 500) blocks its caller for half a
// second) plays on a worker thread of its own. A beep asked for while one sounds is dropped, so
// presses held on a spin at its limit never queue up seconds of sound. Portable C++: the tone is
// given.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

class AsyncBeeper {
public:
    /// `tone` plays one beep and returns when it has ended; it runs on the worker thread.
    explicit AsyncBeeper(std::function<void()> tone);
    /// Waits for a beep that sounds to end, then stops the worker.
    ~AsyncBeeper();
    AsyncBeeper(const AsyncBeeper&) = delete;
    AsyncBeeper& operator=(const AsyncBeeper&) = delete;

    /// Starts a beep and returns at once: true when it starts, false when one sounds (dropped).
    bool Request();
    /// True from an accepted Request until its tone has returned.
    bool Sounding() const { return sounding.load(); }

private:
    void Run();

    std::function<void()> tone;
    std::atomic<bool> sounding{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;   // guarded by mutex
    bool stopping = false;  // guarded by mutex
    std::thread worker;
};

}  // namespace orvane
