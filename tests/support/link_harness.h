#pragma once
// One link controller under test with what surrounds it in the dialog: a private data home (no
// port list outside the test's own folder), the trace captured, fake controls that record what
// the link does, and a clock the test drives, 100 ms a tick. Optionally the simulated reader,
// whose record the ticks follow:
//
//     LinkHarness<> h;
//     h.StartReader({"--radio-power", "12"});
//     h.controls.entries = {L"USB Serial Port (COM7)"};
//     h.link.OnPortSelChange();
//     ASSERT_TRUE(h.TickUntilState(LinkState::Connected));
//
// With the reader, a tick that sends frames waits until the reader has recorded them and, for
// every poll it answers, until its answer is in the port's ring: the reader has written it, the
// line holds nothing unread and the port's receive thread is back in its pause. The next tick
// finds the answer, however slow the machine. The link's time passes only with the ticks.

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/link_controller.h"
#include "serial/serial_port.h"
#include "serial/unique_fd.h"
#include "support/data_home.h"
#include "support/process_threads.h"
#include "support/reader_sim_process.h"
#include "support/recording_controls.h"
#include "support/trace_capture.h"
#include "support/wait.h"
#include "support/wire_bytes.h"

namespace orvane::testing {

template <typename Controls = RecordingControls>
class LinkHarness {
public:
    /// Starts the simulated reader with `args` and `--record -`. `answerBytes` is how many bytes
    /// each answer puts into the port's ring (noise or a burst before the frame adds to it; the
    /// ring keeps 500 at most).
    void StartReader(std::vector<std::string> args = {},
                     std::size_t answerBytes = kAnswerFrameSize) {
        args.insert(args.end(), {"--record", "-"});
        simulator.emplace(std::move(args));
        bytesPerAnswer = std::min<std::size_t>(answerBytes, RingBuffer::kCapacity);
        WatchLine();
    }
    /// Plugs the reader in again and watches its new line; false when it did not say so.
    bool ReplugReader() {
        if (!simulator->Replug()) return false;
        WatchLine();
        return true;
    }

    /// The link's timer at `time` on its clock; with a reader, settled as described above.
    /// False when the reader did not take or answer what the tick sent within the generous
    /// deadline.
    bool TickAt(std::uint32_t time) {
        const std::uint64_t sentBefore = link.MessagesSent();
        const std::size_t recordedBefore = simulator ? simulator->OutputLines().size() : 0;
        now = time;
        link.OnTimer();
        return Settle(link.MessagesSent() - sentBefore, recordedBefore);
    }
    bool Tick() { return TickAt(now + kTickPeriod); }
    /// The timer without waiting for the reader: what follows happens while its answer is on
    /// its way.
    void TickUnsettled() {
        now += kTickPeriod;
        link.OnTimer();
    }

    /// Ticks until `condition` holds; false after `limit` ticks or when a tick did not settle.
    template <typename Condition>
    bool TickUntil(Condition condition, int limit = 400) {
        for (int tick = 0; tick < limit; ++tick) {
            if (!Tick()) return false;
            if (condition()) return true;
        }
        return false;
    }
    bool TickUntilState(LinkState state) {
        return TickUntil([&] { return link.GetLinkState() == state; });
    }

    ScopedDataHome dataHome;
    TraceCapture trace;
    Controls controls;
    std::uint32_t now = 0;
    LinkController link{controls, [this] { return now; }};
    std::optional<ReaderSimProcess> simulator;

private:
    bool Settle(std::uint64_t sent, std::size_t recordedBefore) {
        if (!simulator || sent == 0 || !simulator->Plugged() || !link.Port().IsOpen() ||
            link.Port().DeviceGone()) {
            return true;
        }
        if (!simulator->WaitForOutputLines(recordedBefore + sent)) return false;
        const std::uint32_t due = simulator->AnswersDue();
        if (due == answersAwaited) return true;
        answersAwaited = due;
        return simulator->WaitForAnswers(due) && WaitUntil([&] {
                   return Unread() == 0 && portThreads.AllAsleep() &&
                          link.Port().Ring().Count() >= bytesPerAnswer;
               });
    }

    // A descriptor of the reader's terminal, opened before the port takes it for itself, to ask
    // how many bytes wait there unread; never read.
    void WatchLine() {
        lineProbe.Reset(
            ::open(simulator->Device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    }
    int Unread() const {
        int waiting = 0;
        return lineProbe && ::ioctl(lineProbe.Get(), FIONREAD, &waiting) == 0 ? waiting : 0;
    }

    NewThreads portThreads;  // made before the port opens: its receive thread is among them
    UniqueFd lineProbe;
    std::size_t bytesPerAnswer = kAnswerFrameSize;
    std::uint32_t answersAwaited = 0;
};

}  // namespace orvane::testing
