/*
 * Plays a 16-bit mono sine tone at 44100 Hz on the default output. The device and format are
 * chosen on the first Play and kept. Each Play stops the previous sink, refills the one sample
 * buffer and starts a new sink reading from it. Impl owns the samples, the buffer and the sink
 * together, so the data stays alive while a sink plays.
 */
#include "ui/qt/tone_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <cmath>

namespace orvane {

namespace {
constexpr int kSampleRate = 44100;
// 30 percent of the 16-bit peak, about 9830.
constexpr double kAmplitude = 0.3 * 32767;
}  // namespace

struct ToneOutput::Impl {
    bool probed = false;
    QAudioDevice device;
    QAudioFormat format;
    QByteArray samples;
    QBuffer buffer;
    std::unique_ptr<QAudioSink> sink;
};

ToneOutput::ToneOutput() : impl(std::make_unique<Impl>()) {}

ToneOutput::~ToneOutput() {
    if (impl->sink) impl->sink->stop();
}

bool ToneOutput::Play(int frequency, int milliseconds) {
    // The probe runs only once, so a missing device or a refused format fails every later call
    // too.
    if (!impl->probed) {
        impl->probed = true;
        impl->device = QMediaDevices::defaultAudioOutput();
        impl->format.setSampleRate(kSampleRate);
        impl->format.setChannelCount(1);
        impl->format.setSampleFormat(QAudioFormat::Int16);
    }
    if (impl->device.isNull() || !impl->device.isFormatSupported(impl->format)) return false;

    if (impl->sink) impl->sink->stop();
    // The previous sink has already stopped reading, so the buffer can be closed before its data
    // is replaced.
    impl->buffer.close();
    const int count = kSampleRate / 1000 * milliseconds;
    impl->samples.resize(static_cast<qsizetype>(count) * 2);
    auto* data = reinterpret_cast<qint16*>(impl->samples.data());
    for (int i = 0; i < count; ++i) {
        const double phase = 2.0 * M_PI * frequency * i / kSampleRate;
        data[i] = static_cast<qint16>(std::lround(kAmplitude * std::sin(phase)));
    }
    impl->buffer.setData(impl->samples);
    impl->buffer.open(QIODevice::ReadOnly);
    impl->sink = std::make_unique<QAudioSink>(impl->device, impl->format);
    impl->sink->start(&impl->buffer);
    return impl->sink->error() == QAudio::NoError;
}

}  // namespace orvane
