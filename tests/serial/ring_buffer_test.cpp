// The receive ring and the port number of an entry text.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "serial/serial_port.h"
#include "support/wait.h"

namespace orvane {
namespace {

std::vector<std::uint8_t> Drain(RingBuffer& ring) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t byte = 0;
    while (ring.Get(byte)) {
        bytes.push_back(byte);
    }
    return bytes;
}

TEST(RingBuffer, FullRingOverwritesItsOldestBytes) {
    RingBuffer ring;
    std::vector<std::uint8_t> bytes(501);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i + 1);  // bytes "1..501", wrapping at 256
    }
    ring.Put(bytes.data(), 501);
    EXPECT_EQ(ring.Count(), 500u);
    EXPECT_EQ(Drain(ring), std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()));
    std::uint8_t byte = 0;
    EXPECT_FALSE(ring.Get(byte));
    EXPECT_EQ(ring.Count(), 0u);
}

TEST(RingBuffer, KeepsOrderAcrossTheWrapAndCountsExactlyFull) {
    RingBuffer ring;
    std::vector<std::uint8_t> first(300, 0xAA);
    ring.Put(first.data(), 300);
    ASSERT_EQ(Drain(ring).size(), 300u);
    std::vector<std::uint8_t> second(500);
    for (std::size_t i = 0; i < second.size(); ++i) {
        second[i] = static_cast<std::uint8_t>(i * 7);
    }
    ring.Put(second.data(), 500);  // crosses the end of the storage and fills it exactly
    EXPECT_EQ(ring.Count(), 500u);
    EXPECT_EQ(Drain(ring), second);
    EXPECT_TRUE(ring.Put(nullptr, 0));
    EXPECT_EQ(ring.Count(), 0u);
}

// Put and Get from two threads, the producer never overrunning the consumer: every byte arrives
// once and in order. Under the thread sanitizer this also shows that the two exclude each other.
TEST(RingBuffer, PutAndGetFromTwoThreadsLoseNothing) {
    RingBuffer ring;
    constexpr std::uint32_t kTotal = 100'000;
    constexpr std::uint32_t kChunk = 20;
    constexpr std::chrono::microseconds kSpin{0};
    std::atomic<bool> producerStalled{false};
    std::thread producer([&] {
        for (std::uint32_t next = 0; next < kTotal; next += kChunk) {
            const bool room =
                testing::WaitUntil([&] { return ring.Count() <= RingBuffer::kCapacity - kChunk; },
                                   testing::kGenerousDeadline, kSpin);
            if (!room) {
                producerStalled = true;
                return;
            }
            std::uint8_t chunk[kChunk];
            for (std::uint32_t i = 0; i < kChunk; ++i) {
                chunk[i] = static_cast<std::uint8_t>(next + i);
            }
            ring.Put(chunk, kChunk);
        }
    });
    std::uint32_t taken = 0;
    std::uint32_t misplaced = 0;
    std::uint8_t byte = 0;
    while (taken < kTotal &&
           testing::WaitUntil([&] { return ring.Get(byte); }, testing::kGenerousDeadline, kSpin)) {
        misplaced += byte != static_cast<std::uint8_t>(taken) ? 1 : 0;
        ++taken;
    }
    producer.join();
    EXPECT_FALSE(producerStalled) << "the ring stayed full: the consumer took nothing";
    EXPECT_EQ(taken, kTotal) << "bytes lost: none arrived within the deadline";
    EXPECT_EQ(misplaced, 0u);
    EXPECT_FALSE(ring.Get(byte));
}

TEST(PortNumberFromText, TakesATrailingComNumberElseTheFirstRunOfDigits) {
    const struct {
        const wchar_t* text;
        std::uint32_t number;
    } cases[] = {
        {L"USB Serial Port (COM3)", 3},
        {L"COM12", 12},
        {L"USB Serial Port (COM12)", 12},
        {L"Communications Port", 1},
        {L"", 1},
        {L"USB2.0 Serial (COM5)", 5},
        {L"USB-SERIAL CH340 (COM5)", 5},
        {L"Silicon Labs CP210x USB to UART Bridge (COM4)", 4},
        {L"USB-SERIAL CH340 (com14)  ", 14},
        {L"USB2.0 Serial", 2},                    // no trailing "(COMn)": the first run
        {L"USB-SERIAL CH340 (COM5) spare", 340},  // "(COMn)" not at the end
        {L"CH340 (COM)", 340},
        {L"CH340 COM5)", 340},
        {L"CH340 (PORT5)", 340},
        {L"COM007", 7},
        {L"COM99999999999", std::numeric_limits<std::uint32_t>::max()},
        {L"COM\u0663", 1},  // an Arabic-Indic three is no decimal digit here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortNumberFromText(c.text), c.number) << c.number;
    }
}

}  // namespace
}  // namespace orvane
