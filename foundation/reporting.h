#pragma once
// Where the bottom layer reports what it cannot hand back to its caller: the message of an error
// it raises, and a failed system call it recovers from. Foundation calls these; a layer above
// installs what they do (every program calls diagnostics' InstallReportHooks at the start of
// main: trace lines and the error log). Without an installed hook a report goes nowhere.
//
// Hooks are plain function pointers, installed and read atomically: any thread may report, and a
// hook may be replaced while reports are made.

namespace orvane {

/// Receives the message of every RaiseError.
using ErrorTraceHook = void (*)(const wchar_t* message);
/// Receives a failure: the function it happened in ("FileSystem::Delete") and its message.
using FailureReportHook = void (*)(const char* function, const wchar_t* message);

/// Installs `hook` (nullptr: none); returns the one it replaces.
ErrorTraceHook InstallErrorTraceHook(ErrorTraceHook hook);
FailureReportHook InstallFailureReportHook(FailureReportHook hook);

/// Hands `message` to the installed hook, if any.
void ReportRaisedError(const wchar_t* message);
void ReportFailure(const char* function, const wchar_t* message);

}  // namespace orvane
