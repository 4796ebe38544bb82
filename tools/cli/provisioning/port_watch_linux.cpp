#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <utility>

#include "foundation/wake_up.h"
#include "serial/port_enumeration.h"
#include "serial/unique_fd.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/provisioning/port_watch.h"

namespace orvane::cli {
namespace {

// Names coming and going; no IN_ATTRIB, which a listing's own reads cause (access times).
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// udev writes a device's entry under a temporary name and renames it into place.
constexpr std::uint32_t kUdevEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
// How often the ports are listed again while a new node waits for udev.
constexpr timespec kSettleCheck{0, 250'000'000};

using Clock = std::chrono::steady_clock;

sigset_t InterruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&signals, signalNumber);
    }
    return signals;
}

// The alias folder, or the nearest folder above it that exists: its creation is an event too.
std::string NearestExisting(std::filesystem::path folder) {
    std::error_code error;
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        if (folder == folder.parent_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    return folder.string();
}

}  // namespace

struct PortWatch::State {
    bool watchPorts = false;
    std::string aliasFolder;
    PortSources sources = MachinePortSources();
    UniqueFd notify;
    UniqueFd wakeUp;
    int devWatch = -1;
    int udevWatch = -1;
    int aliasWatch = -1;
    std::vector<std::string> departed;
    // New nodes in /dev that udev has not finished with, and since when they are known.
    std::map<std::string, Clock::time_point> unsettled;
    std::string watchedFolder;
    int interruptsTold = 0;
    sigset_t previousMask{};

    // Watches the alias folder, or the folder above it until the alias folder exists. Moves the
    // watch only when that folder changed: removing a watch is an event of its own. A folder made
    // below the watched one just before the watch was in place sends no event, so the watch moves
    // down until the folder it is on is still the nearest after it was added; the listing that
    // follows sees whatever was made before.
    void WatchAliasFolder() {
        for (std::string folder = NearestExisting(aliasFolder);
             aliasWatch < 0 || folder != watchedFolder; folder = NearestExisting(aliasFolder)) {
            if (aliasWatch >= 0) {
                ::inotify_rm_watch(notify.Get(), aliasWatch);
            }
            aliasWatch = ::inotify_add_watch(notify.Get(), folder.c_str(), kFolderEvents);
            watchedFolder = folder;
            if (aliasWatch < 0) {
                return;  // nothing to watch there (no right to read it): listings still come
            }
        }
    }

    // Keeps the path of a name removed from /dev or the alias folder; forgets a watch the kernel
    // dropped (its folder went away), so that it is made again.
    void Note(const inotify_event& notice) {
        if (notice.wd == aliasWatch && (notice.mask & IN_IGNORED) != 0) {
            aliasWatch = -1;
        }
        if ((notice.mask & (IN_DELETE | IN_MOVED_FROM)) == 0 || notice.len == 0) {
            return;
        }
        if (notice.wd == devWatch) {
            departed.push_back(sources.devRoot + "/" + notice.name);
            unsettled.erase(departed.back());
        } else if (notice.wd == aliasWatch && watchedFolder == aliasFolder) {
            departed.push_back(aliasFolder + "/" + notice.name);
        }
    }

    // Reads the notices; true when one may change the listing: udev's entries matter only while
    // a node waits for one.
    bool DrainNotices() {
        alignas(inotify_event) std::array<char, 4096> buffer;
        bool matters = false;
        for (;;) {
            const ssize_t length = ::read(notify.Get(), buffer.data(), buffer.size());
            if (length <= 0) {
                return matters;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* notice = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                Note(*notice);
                matters = matters || udevWatch < 0 || notice->wd != udevWatch || !unsettled.empty();
                at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
            }
        }
    }

    // Forgets the waiting nodes that are gone, or that nobody asked about again in time.
    void ForgetStaleUnsettled() {
        const Clock::time_point now = Clock::now();
        std::erase_if(unsettled, [&](const auto& node) {
            return now - node.second > 2 * kSettleTime || ::access(node.first.c_str(), F_OK) != 0;
        });
    }

    // A character device directly in /dev, while udev keeps entries and has none for it yet.
    bool AwaitsUdev(const std::string& devicePath) const {
        if (std::filesystem::path(devicePath).parent_path() != sources.devRoot) {
            return false;  // an alias's pseudo-terminal: udev never makes an entry for those
        }
        struct stat node {};
        if (::stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode) ||
            !std::filesystem::is_directory(sources.udevDataFolder)) {
            return false;
        }
        const std::string entry = sources.udevDataFolder + "/c" +
                                  std::to_string(major(node.st_rdev)) + ":" +
                                  std::to_string(minor(node.st_rdev));
        return ::access(entry.c_str(), F_OK) != 0;
    }
};

PortWatch::PortWatch(bool watchPorts, const std::string& aliasFolder)
    : state(std::make_unique<State>()) {
    state->watchPorts = watchPorts;
    state->aliasFolder = aliasFolder;
    const sigset_t signals = InterruptSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &state->previousMask);
    state->wakeUp = UniqueFd(MakeWakeUp());
    if (watchPorts) {
        state->notify = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        state->devWatch =
            ::inotify_add_watch(state->notify.Get(), state->sources.devRoot.c_str(), kFolderEvents);
        state->udevWatch = ::inotify_add_watch(state->notify.Get(),
                                               state->sources.udevDataFolder.c_str(), kUdevEvents);
        state->WatchAliasFolder();
    }
}

PortWatch::~PortWatch() { ::pthread_sigmask(SIG_SETMASK, &state->previousMask, nullptr); }

PortWatch::Event PortWatch::Wait() {
    // Interrupts may arrive only inside ppoll; one that came before is still pending and ends it
    // at once.
    sigset_t during = state->previousMask;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigdelset(&during, signalNumber);
    }
    std::array<pollfd, 2> entries = {
        {{state->wakeUp.Get(), POLLIN, 0}, {state->notify.Get(), POLLIN, 0}}};
    const nfds_t count = state->notify.Valid() ? 2 : 1;
    for (;;) {
        state->ForgetStaleUnsettled();
        if (const int interrupts = InterruptCount(); interrupts > state->interruptsTold) {
            state->interruptsTold = interrupts;
            return Event::Interrupted;
        }
        const int ready = ::ppoll(entries.data(), count,
                                  state->unsettled.empty() ? nullptr : &kSettleCheck, &during);
        if (ready < 0) {
            continue;  // EINTR: the loop looks at the flag
        }
        if (ready == 0) {
            return Event::PortsMayHaveChanged;  // a node that waits for udev: look again
        }
        if ((entries[0].revents & POLLIN) != 0) {
            ClearWakeUp(state->wakeUp.Get());
            return Event::Woken;
        }
        if (count == 2 && (entries[1].revents & POLLIN) != 0) {
            const bool matters = state->DrainNotices();
            state->WatchAliasFolder();
            if (matters) {
                return Event::PortsMayHaveChanged;
            }
        }
    }
}

const char* const PortWatch::kNewPortNote =
    " A new device node is opened once udev is done with it (at most 5 s).";

bool PortWatch::Settled(const std::string& devicePath) {
    if (!state->watchPorts || !state->AwaitsUdev(devicePath)) {
        state->unsettled.erase(devicePath);
        return true;
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point since = state->unsettled.try_emplace(devicePath, now).first->second;
    if (now - since < kSettleTime) {
        return false;
    }
    state->unsettled.erase(devicePath);  // udev is not running after all: open it as it is
    return true;
}

std::vector<std::string> PortWatch::TakeDeparted() { return std::exchange(state->departed, {}); }

void PortWatch::Wake() { SignalWakeUp(state->wakeUp.Get()); }

}  // namespace orvane::cli
