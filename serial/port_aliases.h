#pragma once
// The port aliases: symbolic links in the alias folder, each naming a device to open.

#include <string>
#include <vector>

namespace orvane {

struct PortAlias {
    std::string name;    // the link's file name: the entry text
    std::string target;  // the device node the link leads to, all links resolved
};

/// A symbolic link in the alias folder that is not a port now, and why ("its target /dev/pts/9
/// does not exist").
struct SkippedAlias {
    std::string name;
    std::string reason;
};

/// Every symbolic link in `folder` whose target exists and is a terminal device of its own (not
/// /dev/zero, not /dev/tty or a console); nothing is opened to tell. A link to a pseudo-terminal
/// counts only while some process holds a lock (`flock`) on "<name>.lock" beside it: the system
/// hands a pseudo-terminal's number to other programs once its owner is gone. An unreadable
/// folder, or an empty `folder` (no data home), gives an empty list.
std::vector<PortAlias> ReadPortAliases(const std::string& folder);

/// The symbolic links in `folder` that ReadPortAliases leaves out, each with the reason.
std::vector<SkippedAlias> SkippedPortAliases(const std::string& folder);

/// Whether some process holds a `flock` on `lockFile` now. A missing file, and anything that is
/// not a regular file (a FIFO), is not held; the look never blocks.
bool LockHeld(const std::string& lockFile);

}  // namespace orvane
