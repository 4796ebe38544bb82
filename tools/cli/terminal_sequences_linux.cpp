#include "tools/cli/progress.h"

namespace orvane::cli {

// Every terminal that Linux programs meet takes the few sequences the progress display uses.
bool TerminalTakesSequences() { return true; }

}  // namespace orvane::cli
