#include "link/log_text.h"

namespace orvane {

// The Windows dialog shows no advice while no port is chosen: "Disconnected from Reader" alone.
std::wstring NoPortHint(const std::string&) { return {}; }

}  // namespace orvane
