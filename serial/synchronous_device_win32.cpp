#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

#include "serial/handles_win32.h"
#include "serial/synchronous_device.h"

namespace orvane::synchronous_device {
namespace {

using Clock = std::chrono::steady_clock;

// The rest of what waits in the driver is read at once; this only bounds a driver that stalls.
constexpr DWORD kRestWaitMs = 1000;

// A read whose time-out ran out with nothing: Windows completes it with 0 bytes, Wine fails it
// with the time-out status.
bool IsTimeoutError(DWORD error) {
    return error == WAIT_TIMEOUT || error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT ||
           error == ERROR_OPERATION_ABORTED;
}

// Set once by InterruptWaits and never reset: every later wait ends at once.
HANDLE InterruptEvent() {
    static const Event interrupt;
    return interrupt.Get();
}

bool Interrupted() { return ::WaitForSingleObject(InterruptEvent(), 0) == WAIT_OBJECT_0; }

// The wait in milliseconds until `deadline`, rounded up; INFINITE without a deadline.
DWORD MillisecondsUntil(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
        return INFINITE;
    }
    const auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<decltype(rounded)>(rounded, INFINITE - 1));
}

enum class Wait { Completed, Stopped };

// One read of up to `capacity` bytes into `buffer`, complete when this returns: a pending read is
// waited for until `milliseconds` pass or an interrupt comes, then cancelled and completed, so
// that `buffer` is free again. `error` is 0 for a read that only timed out.
DWORD ReadInto(HANDLE handle, HANDLE readEvent, std::uint8_t* buffer, DWORD capacity,
               DWORD milliseconds, Wait& wait, DWORD& error) {
    wait = Wait::Completed;
    error = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent;
    ::ResetEvent(readEvent);
    DWORD received = 0;
    if (::ReadFile(handle, buffer, capacity, &received, &overlapped)) {
        return received;
    }
    if (const DWORD failure = ::GetLastError(); failure != ERROR_IO_PENDING) {
        error = IsTimeoutError(failure) ? 0 : failure;
        return 0;
    }
    const HANDLE waits[] = {readEvent, InterruptEvent()};
    if (::WaitForMultipleObjects(2, waits, FALSE, milliseconds) != WAIT_OBJECT_0) {
        wait = Wait::Stopped;
        ::CancelIoEx(handle, &overlapped);
    }
    if (!::GetOverlappedResult(handle, &overlapped, &received, TRUE)) {
        const DWORD failure = ::GetLastError();
        error = IsTimeoutError(failure) ? 0 : failure;
        return 0;
    }
    return received;
}

// After the first byte: whatever else waits in the driver, up to `room` bytes.
DWORD ReadRest(HANDLE handle, HANDLE readEvent, std::uint8_t* buffer, DWORD room) {
    DWORD errors = 0;
    COMSTAT status{};
    if (room == 0 || !::ClearCommError(handle, &errors, &status) || status.cbInQue == 0) {
        return 0;
    }
    Wait wait = Wait::Completed;
    DWORD error = 0;
    return ReadInto(handle, readEvent, buffer, std::min(status.cbInQue, room), kRestWaitMs, wait,
                    error);
}

}  // namespace

void InterruptWaits() { ::SetEvent(InterruptEvent()); }

}  // namespace orvane::synchronous_device

namespace orvane {

HANDLE InterruptWaitsEvent() { return synchronous_device::InterruptEvent(); }

}  // namespace orvane

namespace orvane::synchronous_device {

// One byte is read with the port's 100 ms read time-out, again until it arrives, the time runs
// out or an interrupt comes; then whatever else waits in the driver joins it.
ReadEnd WaitAndRead(const serial_line::Device& device, std::uint8_t* buffer, std::size_t capacity,
                    int milliseconds, std::size_t& received, std::uint32_t& error) {
    received = 0;
    error = 0;
    if (capacity == 0) {
        return ReadEnd::TimedOut;
    }
    const Event readEvent;
    if (readEvent.Get() == nullptr) {
        error = ::GetLastError();
        return ReadEnd::Failed;
    }
    std::optional<Clock::time_point> deadline;
    if (milliseconds >= 0) {
        deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    }
    const DWORD room = static_cast<DWORD>(std::min<std::size_t>(capacity, INT_MAX));
    const HANDLE handle = device.Get();
    for (;;) {
        if (Interrupted()) {
            return ReadEnd::Interrupted;
        }
        Wait wait = Wait::Completed;
        DWORD failure = 0;
        const DWORD first = ReadInto(handle, readEvent.Get(), buffer, 1,
                                     MillisecondsUntil(deadline), wait, failure);
        if (failure != 0) {
            error = failure;
            return serial_line::IsGoneError(failure) ? ReadEnd::Gone : ReadEnd::Failed;
        }
        if (first > 0) {
            received = first + ReadRest(handle, readEvent.Get(), buffer + 1, room - 1);
            return ReadEnd::Received;
        }
        if (wait == Wait::Stopped) {
            return Interrupted() ? ReadEnd::Interrupted : ReadEnd::TimedOut;
        }
        if (deadline && Clock::now() >= *deadline) {
            return ReadEnd::TimedOut;
        }
    }
}

}  // namespace orvane::synchronous_device
