#pragma once
// The refusal beep: 700 Hz for 500 ms. Where an audio output exists (and the program was built with
// Qt Multimedia) it is a real tone; otherwise the desktop bell. It never blocks, and a beep asked
// for while one still sounds is dropped, so that a held spin arrow does not pile them up.

#include <cstdint>
#include <functional>
#include <memory>

namespace orvane {

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

inline constexpr int kBeepFrequency = 700;  // Hz
inline constexpr int kBeepDuration = 500;   // ms

class SystemBeeper final : public Beeper {
public:
    using Sound = std::function<void()>;
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic

    /// `sound` makes the noise (default: the tone, or the bell when no audio output answers);
    /// `clock` defaults to a monotonic clock. Tests pass both.
    explicit SystemBeeper(Sound sound = {}, Clock clock = {});
    ~SystemBeeper() override;
    SystemBeeper(const SystemBeeper&) = delete;
    SystemBeeper& operator=(const SystemBeeper&) = delete;

    /// Sounds unless the previous beep started less than 500 ms ago. UI thread only.
    void Beep() override;

private:
    void SoundDefault();

    struct Tone;
    std::unique_ptr<Tone> tone;
    Sound sound;
    Clock clock;
    bool sounded = false;
    std::int64_t lastStart = 0;
};

}  // namespace orvane
