#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "serial/handles_win32.h"
#include "serial/serial_port_receiver.h"

namespace orvane::serial_receiver {
namespace {

constexpr const wchar_t* kEventsFailed = L"Unable to start background thread on: %s, reason: %s.\n";

}  // namespace

struct Waits {
    Event readEvent;
    Event stopEvent;
    OVERLAPPED readOverlapped{};
};

void WaitsEnd::operator()(Waits* ended) const { delete ended; }

std::uint32_t CreateWaits(const serial_line::Device&, const std::wstring& path, WaitsPtr& waits) {
    WaitsPtr created(new Waits);
    if (created->readEvent.Get() == nullptr || created->stopEvent.Get() == nullptr) {
        return TraceLastError(kEventsFailed, path);
    }
    created->readOverlapped.hEvent = created->readEvent.Get();
    waits = std::move(created);
    return 0;
}

namespace {

// Completes the pending read: waits up to kReadWaitMs for it (or for a stop), cancels it when it
// is still pending and waits for the cancellation, so the buffer and the OVERLAPPED are free
// again. Gives what the read delivered.
DWORD FinishPendingRead(Waits& waits, HANDLE handle) {
    const HANDLE events[] = {waits.readEvent.Get(), waits.stopEvent.Get()};
    if (::WaitForMultipleObjects(2, events, FALSE, kReadWaitMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(handle, &waits.readOverlapped);
    }
    DWORD received = 0;
    if (!::GetOverlappedResult(handle, &waits.readOverlapped, &received, TRUE)) {
        return 0;
    }
    return received;
}

}  // namespace

Pass ReceivePass(Waits& waits, const serial_line::Device& line, RingBuffer& ring,
                 std::atomic<bool>& deviceGone) {
    const HANDLE handle = line.Get();
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle, &errors, &status)) {
        // No count was delivered: nothing to act on.
        if (serial_line::IsGoneError(::GetLastError())) {
            deviceGone = true;
        }
        return Pass::Pause;
    }
    if (status.cbInQue == 0) {
        return Pass::Pause;
    }
    std::uint8_t buffer[kReadChunk] = {};
    const DWORD wanted = std::min<DWORD>(status.cbInQue, kReadChunk);
    DWORD received = 0;
    ::ResetEvent(waits.readEvent.Get());
    if (::ReadFile(handle, buffer, wanted, &received, &waits.readOverlapped)) {
        ring.Put(buffer, received);
        return Pass::Continue;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING) {
        received = FinishPendingRead(waits, handle);
        ring.Put(buffer, received);
        return Pass::Continue;
    }
    if (serial_line::IsGoneError(error)) {
        deviceGone = true;
        return Pass::Pause;
    }
    return Pass::Continue;
}

void Pause(Waits& waits) { ::WaitForSingleObject(waits.stopEvent.Get(), kIdlePauseMs); }

// Never terminates the thread: the stop event ends its waits and the cancel its pending read.
void StopWaits(Waits& waits, const serial_line::Device& line) {
    ::SetEvent(waits.stopEvent.Get());
    ::CancelIoEx(line.Get(), &waits.readOverlapped);
}

}  // namespace orvane::serial_receiver
