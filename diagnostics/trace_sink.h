#pragma once
// The platform's default trace sink, used while no sink of a test is installed.

#include <cstdint>
#include <string_view>

namespace orvane {

/// Sends one line where the platform's listeners are, as diagnostics/trace.h describes; never
/// throws and leaves the system's last error as it was.
void WriteToDefaultTraceSink(std::wstring_view line);

/// The calling thread's last error code where the platform keeps one beside `errno` (Windows'
/// `GetLastError`; 0 elsewhere), and setting it back.
std::uint32_t SystemErrorCode();
void SetSystemErrorCode(std::uint32_t code);

}  // namespace orvane
