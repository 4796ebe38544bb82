// orvane-setup with two probes, for the start-up benchmark: the time from the launch of the process
// to the first paint of the main dialog, and to the first moment its "Connected" box is checked.
// The launch time comes from the starter in ORVANE_BENCH_LAUNCH_NS (CLOCK_REALTIME nanoseconds,
// `date +%s%N`). Prints "shown_ms=... connected_ms=..." and ends the dialog once connected.
//
// The application object and the dialog are the program's own; only the probes are added.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QCheckBox>

#include "link/control_ids.h"
#include "ui/qt/application.h"
#include "ui/qt/main_dialog.h"

namespace {

double SinceLaunchMs(long long launchNs) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return static_cast<double>(nowNs - launchNs) / 1e6;
}

class Probe : public QObject {
public:
    explicit Probe(long long launch) : launchNs(launch) {
        poll.setInterval(2);
        connect(&poll, &QTimer::timeout, this, [this] { CheckConnected(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* painted = qobject_cast<orvane::OrvaneSetupDlg*>(watched);
        if (painted && event->type() == QEvent::Paint && shownMs < 0) {
            shownMs = SinceLaunchMs(launchNs);
            dialog = painted;
            poll.start();
        }
        return false;
    }

    double shownMs = -1;
    double connectedMs = -1;

private:
    void CheckConnected() {
        auto* box = qobject_cast<QCheckBox*>(dialog->Control(orvane::kConnectedCheck));
        if (!box->isChecked()) return;
        connectedMs = SinceLaunchMs(launchNs);
        poll.stop();
        dialog->reject();
    }

    long long launchNs;
    QTimer poll;
    orvane::OrvaneSetupDlg* dialog = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const char* launch = std::getenv("ORVANE_BENCH_LAUNCH_NS");
    if (!launch) {
        std::fputs("set ORVANE_BENCH_LAUNCH_NS to the launch time (date +%s%N)\n", stderr);
        return 2;
    }
    orvane::OrvaneSetupApp application(argc, argv);
    Probe probe(std::atoll(launch));
    qApp->installEventFilter(&probe);
    QTimer::singleShot(15000, qApp, &QApplication::closeAllWindows);  // watchdog: no reader
    application.InitInstance();
    std::printf("shown_ms=%.1f connected_ms=%.1f\n", probe.shownMs, probe.connectedMs);
    return probe.connectedMs < 0 ? 1 : 0;
}
