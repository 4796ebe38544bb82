#pragma once
// A sine tone on the default audio output (Qt Multimedia). Built only when Qt Multimedia is found.

#include <memory>

namespace orvane {

class ToneOutput {
public:
    ToneOutput();
    ~ToneOutput();
    ToneOutput(const ToneOutput&) = delete;
    ToneOutput& operator=(const ToneOutput&) = delete;

    /// Starts the tone and returns at once; a tone still playing is cut off. False when there is
    /// no audio output or it refuses the format (the caller then rings the bell).
    bool Play(int frequency, int milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace orvane
