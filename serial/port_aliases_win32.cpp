// Windows names every port itself (COMn, in the device database): there is no alias folder, so
// no alias is listed and none is left out.
#include "serial/port_aliases.h"

namespace orvane {

std::vector<PortAlias> ReadPortAliases(const std::string&) { return {}; }

std::vector<SkippedAlias> SkippedPortAliases(const std::string&) { return {}; }

bool LockHeld(const std::string&) { return false; }

}  // namespace orvane
