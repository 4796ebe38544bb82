/*
 * The Linux side of serial_line, built on serial_device. DeviceForPortName turns an entry's text
 * into a device node, OpenLine opens and configures it, WriteAll sends a frame within 200 ms, and
 * CloseLine undoes the open in reverse order. Failures are traced with the Windows API names so
 * that traces from both platforms read alike.
 */
#include "serial/serial_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "diagnostics/trace.h"
#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "foundation/string.h"
#include "serial/port_enumeration.h"
#include "serial/serial_device.h"
#include "serial/serial_port.h"

namespace orvane::serial_line {
namespace {

namespace device = serial_device;

constexpr std::chrono::milliseconds kWriteTimeLimit{200};

// The trace line of each configuration step that can fail.
struct StepTrace {
    device::LineStep step;
    const wchar_t* format;
};
// Each LineStep has one entry, so the lookup in StepTraceFormat always finds one; ClearModemLines
// shares the SetCommState line.
constexpr StepTrace kStepTraces[] = {
    {device::LineStep::ReadSettings, L"GetCommState failed on: %s, reason: %s.\n"},
    {device::LineStep::ApplySettings, L"SetCommState failed on: %s, reason: %s.\n"},
    {device::LineStep::ClearModemLines, L"SetCommState failed on: %s, reason: %s.\n"},
    {device::LineStep::DiscardInput, L"PurgeComm failed on: %s, reason: %s.\n"},
};
constexpr const wchar_t* kOpenFailed = L"CreateFile failed on: %s, reason: %s.\n";
constexpr const wchar_t* kWriteFailed = L"Unable to get overlapped write result, reason: %s.";

const wchar_t* StepTraceFormat(device::LineStep step) {
    const auto* found = std::find_if(std::begin(kStepTraces), std::end(kStepTraces),
                                     [step](const StepTrace& entry) { return entry.step == step; });
    return found->format;
}

void TraceFailure(const wchar_t* format, const std::wstring& path, int error) {
    Trace(true, format, path.c_str(), GetErrorText(error).c_str());
}

}  // namespace

std::uint32_t DeviceForPortName(const std::wstring& portName, std::string& attempted) {
    const std::uint32_t number = PortNumberFromText(portName);
    if (std::optional<std::string> node = DeviceForPortNumber(number)) {
        attempted = std::move(*node);
        return 0;
    }
    // No device owns the number: fail as opening a missing device does, naming the port.
    attempted = "COM" + std::to_string(number);
    // The missing port is traced as an open of "COMn" followed by a failed CreateFile with ENOENT,
    // for example "COM7" when no node owns 7.
    const std::wstring wideName = DecodeUtf8(attempted);
    Trace(true, L"%s", wideName.c_str());
    TraceFailure(kOpenFailed, wideName, ENOENT);
    return ENOENT;
}

OpenResult OpenLine(const std::string& path, const std::string& previousPath, Device& device) {
    const std::wstring widePath = DecodeUtf8(path);
    Trace(true, L"%s", widePath.c_str());

    // Built in a local Device so that `device` is changed only on full success.
    Device opened;
    if (const int error = device::OpenExclusive(path, opened.descriptor); error != 0) {
        TraceFailure(kOpenFailed, widePath, error);
        return {static_cast<std::uint32_t>(error), false};
    }
    Trace(true, L"Opened %s as descriptor %d, previous device: %s.", widePath.c_str(), opened.Get(),
          previousPath.empty() ? L"none" : DecodeUtf8(previousPath).c_str());
    // Saved before ConfigureLine changes anything, so CloseLine can put the found settings back.
    opened.foundSettings = device::SaveSettings(opened.Get());
    if (const device::LineResult line = device::ConfigureLine(opened.Get()); line.error != 0) {
        TraceFailure(StepTraceFormat(line.failedStep), widePath, line.error);
        // CloseLine restores the settings, leaves exclusive mode and closes, so a failed
        // configuration leaves nothing locked; gotDescriptor still reports that the open itself
        // worked.
        CloseLine(opened);
        return {static_cast<std::uint32_t>(line.error), true};
    }
    device = std::move(opened);
    return {0, true};
}

void CloseLine(Device& device) {
    // A network line has no local part, so the connection is simply dropped.
    device.network.reset();
    if (device.descriptor) {
        device::RestoreSettings(device.Get(), device.foundSettings);
        device::ReleaseExclusive(device.Get());
        // Settings are restored and exclusive mode left while the descriptor is still open;
        // closing it also drops the flock.
        device.descriptor.Reset();
        device.foundSettings.clear();
    }
}

bool WriteAll(const Device& device, const std::uint8_t* data, std::uint32_t length) {
    if (device.network) {
        return device.network->Write(data, length);
    }
    const int fd = device.Get();
    // One deadline for the whole frame, not one per write.
    const auto deadline = std::chrono::steady_clock::now() + kWriteTimeLimit;
    std::uint32_t sent = 0;
    while (sent < length) {
        std::size_t put = 0;
        const int error = device::WriteSome(fd, data + sent, length - sent, put);
        // WriteSome sets put to 0 on error, so only real progress is counted.
        sent += static_cast<std::uint32_t>(put);
        if (error != 0 && !device::IsRetryError(error)) {
            Trace(true, kWriteFailed, GetErrorText(error).c_str());
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Stops once everything is sent or the time is up; which of the two happened is checked
        // after the loop.
        if (sent == length || left.count() <= 0) {
            break;
        }
        // Only a retry error waits for POLLOUT; after a partial write the loop tries again at
        // once. The wait's result is not needed because the deadline is checked on each round.
        if (error != 0) {
            device::WaitWritable(fd, static_cast<int>(left.count()));
        }
    }
    if (sent < length) {
        // For example "40 of 64 bytes written in 200 ms".
        const std::wstring reason = FormatWide(L"%u of %u bytes written in %u ms", sent, length,
                                               static_cast<std::uint32_t>(kWriteTimeLimit.count()));
        Trace(true, kWriteFailed, reason.c_str());
        return false;
    }
    return true;
}

bool IsGoneError(std::uint32_t error) { return device::IsGoneError(static_cast<int>(error)); }

std::uint32_t TraceId(const Device& device) {
    // For a local line this is the descriptor number.
    return device.network ? device.network->TraceId() : static_cast<std::uint32_t>(device.Get());
}

}  // namespace orvane::serial_line
