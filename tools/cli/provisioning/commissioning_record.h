#pragma once
// The commissioning record: one CSV row (RFC 4180, CR LF) per reader that `provision` finished,
// appended to a file that opens in a spreadsheet. Columns: time (UTC, ISO 8601), port, device,
// result (ok or failed), reason, firmware_version, firmware_crc, module_version, reader_text,
// then NAME_before and NAME_after for radio_power, timed_interval, pulse_width, pulse_period,
// buffer_period, antipassback and antipassback_period (empty where nothing was read), and door
// (the site plan's name; empty without a plan).

#include <chrono>
#include <string>
#include <string_view>

#include "tools/cli/provisioning/provision_steps.h"
#include "tools/cli/provisioning/record_file.h"

namespace orvane::cli {

/// One field as RFC 4180 wants it: in double quotes (inner ones doubled) when it holds a double
/// quote, CR, LF or a separator a spreadsheet may be set to (comma, semicolon, tab). Text that a
/// spreadsheet would take for a formula (starting with =, +, -, @, a tab or CR) gets a leading
/// apostrophe, so that no reader text runs as one.
std::string CsvField(std::string_view text);

/// "2026-12-17T13:20:05Z".
std::string UtcTimeStamp(std::chrono::system_clock::time_point time);

/// The header row, ending in CR LF.
std::string RecordHeader();

/// The outcome's row, whole, ending in CR LF. The port and the device show as ShowDevicePath
/// shows them, reader text is escaped as the command line prints it.
std::string RecordRow(const ReaderOutcome& outcome);

class CommissioningRecord {
public:
    /// Checks that rows may go to `path` (RecordFile::Prepare); creates nothing. False with
    /// `error` saying why and what to do.
    bool Prepare(const std::string& path, std::string& error);
    /// Appends the outcome's row (creating the file with its header first when there is none),
    /// flushed to the disk before it returns; false with `error`, naming the port, when the row
    /// is not in the record.
    bool Append(const ReaderOutcome& outcome, std::string& error);

private:
    RecordFile file;
};

}  // namespace orvane::cli
