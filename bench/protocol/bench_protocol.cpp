// Costs of the CRC and of the frame parser, per byte.
//
// Crc16 runs beside Boost's byte-wise table CRC with the same parameters (CRC-16/XMODEM), over
// one payload (43 bytes) and over 64 KiB. The parser runs over a long stream of valid 51-byte
// frames, and over random bytes, where it mostly skips.

#include <benchmark/benchmark.h>

#include <boost/crc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "protocol/frame_parser.h"
#include "protocol/reader_message.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using BoostXmodem = boost::crc_optimal<16, 0x1021, 0, 0, false, false>;

constexpr std::size_t kFramesInStream = 1024;
constexpr std::size_t kRandomStreamSize = 64 * 1024;

// Uses a fixed seed, so every run gets the same bytes, and BM_Crc16 and BM_BoostCrc16 (both seed
// 1) checksum identical input.
Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(byte(generator));
    }
    return bytes;
}

Bytes ValidFrameStream() {
    // Draws all payloads in one buffer; frame i copies its slice starting at i ×
    // kMaxPayloadLength.
    const Bytes payloads = RandomBytes(kFramesInStream * kMaxPayloadLength, 7);
    Bytes stream;
    for (std::size_t i = 0; i < kFramesInStream; ++i) {
        CurrentConfigurationMessage message;
        std::copy_n(payloads.begin() + static_cast<std::ptrdiff_t>(i * kMaxPayloadLength),
                    kMaxPayloadLength, message.payload);
        // The CRC is set after the payload is copied in, so each frame in the stream carries a
        // checksum that matches its payload.
        UpdateCrc(message);
        const auto frame = FrameBytes(message);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Google Benchmark turns this total into bytes per second: for example, 1,000,000 iterations over
// the 43-byte input count 43,000,000 bytes.
void SetThroughput(benchmark::State& state, std::size_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytesPerIteration));
}

void BM_Crc16(benchmark::State& state) {
    const Bytes data = RandomBytes(static_cast<std::size_t>(state.range(0)), 1);
    for (auto _ : state) {
        // Marks the constant input as used inside the loop, so the checksum must be computed again
        // on each iteration.
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(Crc16(data.data(), data.size()));
    }
    SetThroughput(state, data.size());
}
BENCHMARK(BM_Crc16)->Arg(43)->Arg(64 * 1024);

void BM_BoostCrc16(benchmark::State& state) {
    const Bytes data = RandomBytes(static_cast<std::size_t>(state.range(0)), 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.data());
        // A fresh object each iteration starts from the initial value 0, like each separate Crc16
        // call.
        BoostXmodem crc;
        crc.process_bytes(data.data(), data.size());
        benchmark::DoNotOptimize(crc.checksum());
    }
    SetThroughput(state, data.size());
}
BENCHMARK(BM_BoostCrc16)->Arg(43)->Arg(64 * 1024);

void FeedAll(benchmark::State& state, const Bytes& stream) {
    // One parser serves all iterations, so a frame the random stream leaves unfinished carries
    // into the next pass.
    FrameParser parser;
    std::size_t messages = 0;
    for (auto _ : state) {
        for (const std::uint8_t byte : stream) {
            if (auto message = parser.Feed(byte)) {
                ++messages;
                benchmark::DoNotOptimize(*message);
            }
        }
    }
    benchmark::DoNotOptimize(messages);
    SetThroughput(state, stream.size());
    // kIsRate divides the total by the elapsed time, so the counter shows messages per second.
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

// The stream is built while the call's arguments are evaluated, before any timing starts.
void BM_FeedValidFrames(benchmark::State& state) { FeedAll(state, ValidFrameStream()); }
BENCHMARK(BM_FeedValidFrames);

void BM_FeedRandomBytes(benchmark::State& state) {
    FeedAll(state, RandomBytes(kRandomStreamSize, 3));
}
BENCHMARK(BM_FeedRandomBytes);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
