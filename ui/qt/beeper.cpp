/*
 * Limits how often the refusal beep sounds: Beep reads the clock and drops a request made within
 * kBeepDuration of the last accepted one. Otherwise it runs the injected sound, or the default,
 * which tries the tone output when built with it and falls back to the desktop bell.
 */
#include "ui/qt/beeper.h"

#include <QApplication>
#include <QElapsedTimer>

#ifdef ORVANE_HAVE_TONE
#include "ui/qt/tone_output.h"
#endif

namespace orvane {

#ifdef ORVANE_HAVE_TONE
struct SystemBeeper::Tone {
    ToneOutput output;
};
#else
struct SystemBeeper::Tone {};
#endif

SystemBeeper::SystemBeeper(Sound soundFunction, Clock clockFunction)
    : tone(std::make_unique<Tone>()),
      sound(std::move(soundFunction)),
      clock(std::move(clockFunction)) {
    // With no injected clock, a QElapsedTimer started here counts milliseconds from construction;
    // the shared_ptr keeps it alive inside the stored lambda.
    if (!clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock = [timer] { return static_cast<std::int64_t>(timer->elapsed()); };
    }
}

SystemBeeper::~SystemBeeper() = default;

void SystemBeeper::Beep() {
    const std::int64_t now = clock();
    // Example: a beep at 0 sounds; one at 300 is dropped (300 < 500) and lastStart stays 0; one at
    // 500 sounds. `sounded` keeps the first beep from being measured against the initial 0.
    if (sounded && now - lastStart < kBeepDuration) return;
    sounded = true;
    lastStart = now;
    if (sound) {
        sound();
    } else {
        SoundDefault();
    }
}

void SystemBeeper::SoundDefault() {
#ifdef ORVANE_HAVE_TONE
    // Play returning false means no audio output took the tone, so the bell sounds instead.
    if (tone->output.Play(kBeepFrequency, kBeepDuration)) return;
#endif
    QApplication::beep();
}

}  // namespace orvane
