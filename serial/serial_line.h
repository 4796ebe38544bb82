#pragma once
// What every way to the reader shares: which device a port number means, opening that device for
// this process alone with the line set to raw 115200 8N1, and writing a whole frame within a time
// limit. SerialPort (with its receive thread) and SynchronousPort (for one command at a time)
// both open and write through here; failures are traced with the same lines for both.

#include <cstdint>
#include <optional>
#include <string>

#include "serial/unique_fd.h"

namespace orvane::serial_line {

/// The device node that owns the port number of `portName` now (see PortNumberFromText and
/// port_enumeration.h). `attempted` becomes the node, or "COMn" when no device owns the number;
/// that case is traced as a failed open of "COMn" (ENOENT).
std::optional<std::string> DeviceForPortName(const std::wstring& portName, std::string& attempted);

struct OpenResult {
    int error = 0;               // 0, or the errno of the failed step (traced)
    bool gotDescriptor = false;  // the device itself opened; a later step may still have failed
};

/// Traces `path`, opens it exclusively (serial_device::OpenExclusive: a node that is no terminal
/// is refused before it is opened for writing), keeps its settings for CloseLine and configures
/// the line (serial_device::ConfigureLine). `previousPath` only names the previous device in the
/// trace. On failure `device` stays empty and nothing is left locked.
OpenResult OpenLine(const std::string& path, const std::string& previousPath, UniqueFd& device);

/// Puts back the line settings OpenLine found, leaves the terminal's exclusive mode and closes
/// the descriptor; nothing when it is empty.
void CloseLine(UniqueFd& device);

/// Writes every byte of `data` or gives up after 200 ms in all. False when a write failed or the
/// time ran out (both traced).
bool WriteAll(int device, const std::uint8_t* data, std::uint32_t length);

}  // namespace orvane::serial_line
