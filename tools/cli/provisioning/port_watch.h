#pragma once
// Where `provision` and `check` wait between events: a worker finishing (Wake), a port appearing
// or going away (when watching), or an interrupt. Waiting costs nothing while none comes (and
// no new node waits for udev).
//
// Linux: inotify on /dev (the kernel makes and removes the nodes), on udev's data folder (udev
// adds a device's entry once it has set the node's group and mode) and on the alias folder (or,
// while that does not exist, the nearest folder above it), an eventfd for Wake, and ppoll: the
// object blocks SIGINT, SIGTERM and SIGHUP in the thread that makes it (threads started afterwards
// inherit that) and lets them in only inside Wait, so an interrupt always ends a Wait and never
// lands between a look at the flag and the wait.
// Windows: device-interface notifications for COM ports, and a listing once a second behind them
// (Wine sends none for a port linked into its prefix); Ctrl-C ends the next Wait within a second.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {

class PortWatch {
public:
    /// `watchPorts` false: Wait ends only for Wake and interrupts. `aliasFolder` is the folder of
    /// port aliases to watch.
    PortWatch(bool watchPorts, const std::string& aliasFolder);
    ~PortWatch();  // lets the interrupts in again
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    enum class Event {
        PortsMayHaveChanged,  // list the ports again
        Woken,                // Wake was called
        Interrupted,          // an interrupt arrived (InterruptCount grew)
    };

    /// Waits for the next event; Interrupted comes once for each interrupt (or for several that
    /// came together), later waits go on for the others. The thread that made the object calls it.
    Event Wait();

    /// Ends the current or the next Wait with Woken. Any thread may call it.
    void Wake();

    /// Whether a port's node may be opened now: false for a new node in /dev that udev has not
    /// finished with yet (it is made for root alone and gets its group and mode from udev a moment
    /// later), until udev has or for at most kSettleTime; Wait then ends by itself to list the
    /// ports again. True for any other node, on a machine without udev, when not watching, and on
    /// Windows.
    bool Settled(const std::string& devicePath);
    static constexpr std::chrono::seconds kSettleTime{5};
    /// What --help says about new ports on this platform (Settled), starting with a space; empty
    /// on Windows.
    static const char* const kNewPortNote;

    /// The paths of the device nodes and port aliases seen removed since the last call (Linux;
    /// empty on Windows), so that a port unplugged and plugged back between two listings is still
    /// known to have gone.
    std::vector<std::string> TakeDeparted();

private:
    struct State;  // the platform's descriptors or handles
    std::unique_ptr<State> state;
};

}  // namespace orvane::cli
