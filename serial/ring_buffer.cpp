/*
 * A byte ring guarded by one mutex, so Put and Get may run on different threads; when it is full,
 * Put overwrites the oldest byte, so it never fails.
 */
#include <mutex>

#include "serial/serial_port.h"

namespace orvane {

bool RingBuffer::Put(const std::uint8_t* bytes, std::uint32_t count) {
    std::lock_guard<std::mutex> guard(lock);
    for (std::uint32_t i = 0; i < count; ++i) {
        data[writeIndex] = bytes[i];
        if (full) {
            readIndex = (readIndex + 1) % kCapacity;
        }
        writeIndex = (writeIndex + 1) % kCapacity;
        // Equal indices mean either empty or full; this flag tells the two apart.
        full = writeIndex == readIndex;
    }
    return true;
}

bool RingBuffer::Get(std::uint8_t& byte) {
    std::lock_guard<std::mutex> guard(lock);
    if (!full && writeIndex == readIndex) {
        return false;
    }
    byte = data[readIndex];
    full = false;
    readIndex = (readIndex + 1) % kCapacity;
    return true;
}

std::uint32_t RingBuffer::Count() const {
    std::lock_guard<std::mutex> guard(lock);
    // With a capacity of 8, write index 2 and read index 6 give (2 + 8 - 6) % 8 = 4 bytes.
    return full ? kCapacity : (writeIndex + kCapacity - readIndex) % kCapacity;
}

}  // namespace orvane
