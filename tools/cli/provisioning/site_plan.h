#pragma once
// A site plan: which door's reader sits on which port, and what each door gets. CSV (RFC 4180,
// as a spreadsheet saves it: comma separated, CR LF or LF line ends, an optional UTF-8 byte order
// mark), a header row naming the columns, then one row per door. Columns: `door` and `port` (as
// --port takes it), and any of the record's names of the written parameters (radio_power,
// timed_interval, pulse_width, pulse_period, buffer_period). An empty cell takes the profile's
// value; a parameter without a column keeps the profile's value, or else each reader's own. Cells
// are taken without the blanks around them; a row with no text at all is skipped. Rows are
// numbered as a spreadsheet numbers them: the header is row 1. Pure: no file, no port.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/parameters.h"

namespace orvane::cli {

struct PlanDoor {
    std::size_t row = 0;       // its row, the header being row 1
    std::string door;          // as the plan names it
    std::string port;          // as --port takes it
    PartialParameters values;  // the plan's cells, the profile's values where the plan has none
};

/// The largest plan read: a site of thousands of doors is well under it.
inline constexpr std::size_t kMaxSitePlanSize = 4 * 1024 * 1024;

/// Reads and checks the whole plan; `source` names it in messages (quoted), `profile` holds the
/// values of --from when given. On failure false, with `error` naming the row and the column at
/// fault: an empty plan or one without doors, a header without `door` or `port`, an unknown or
/// repeated column, a row with more cells than the header, an empty door or port, a door or a
/// port named twice (ports compared ignoring ASCII case), a value that is no whole number or out
/// of range, an empty cell that no profile fills, and a plan that sets nothing (no parameter
/// column and no profile).
bool ParseSitePlan(std::string_view text, const std::string& source,
                   const std::optional<PartialParameters>& profile, std::vector<PlanDoor>& doors,
                   std::string& error);

}  // namespace orvane::cli
