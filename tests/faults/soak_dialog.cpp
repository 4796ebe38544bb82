// orvane-soak-dialog: the real main dialog, started as the program starts it (the port list picks
// the first "USB Serial Port" entry), left running for a given number of minutes while a user
// presses the Radio Power spin and "Set Parameters" once every interval. scripts/soak runs it
// against the simulated reader and samples the process from outside.
//
//     orvane-soak-dialog MINUTES [PRESS_SECONDS]
//
// Prints one line per press, and "end connected" or "end disconnected" when the time is up.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/main_dialog.h"

namespace {

bool Connected(const orvane::OrvaneSetupDlg& dialog) {
    return static_cast<const QCheckBox*>(dialog.Control(orvane::kConnectedCheck))->isChecked();
}

// One press of the spin (down on odd presses, up on even ones, so the value stays in range) and
// a click on "Set Parameters" when the press enabled it.
void Press(orvane::OrvaneSetupDlg& dialog, int count, double seconds) {
    QWidget* spin = dialog.Control(orvane::kRadioPowerSpin);
    const int y = count % 2 == 1 ? spin->height() * 3 / 4 : spin->height() / 4;
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, y));
    auto* setParameters = static_cast<QPushButton*>(dialog.Control(orvane::kSetParametersButton));
    const bool enabled = setParameters->isEnabled();
    if (enabled) QTest::mouseClick(setParameters, Qt::LeftButton);
    std::printf("press %d at %.1f s: radio power %ls, Set Parameters %s, %s\n", count, seconds,
                dialog.GetText(orvane::kRadioPowerEdit).c_str(), enabled ? "sent" : "disabled",
                Connected(dialog) ? "connected" : "disconnected");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane-soak-dialog MINUTES [PRESS_SECONDS]\n");
        return 2;
    }
    const double minutes = std::atof(argv[1]);
    const int pressSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    if (minutes <= 0 || pressSeconds <= 0) {
        std::fprintf(stderr, "orvane-soak-dialog: MINUTES and PRESS_SECONDS must be positive\n");
        return 2;
    }

    QApplication application(argc, argv);
    orvane::OrvaneSetupDlg dialog;
    QElapsedTimer clock;
    clock.start();

    int presses = 0;
    QTimer pressTimer;
    QObject::connect(&pressTimer, &QTimer::timeout, [&] {
        Press(dialog, ++presses, static_cast<double>(clock.elapsed()) / 1000.0);
    });
    pressTimer.setTimerType(Qt::PreciseTimer);
    pressTimer.start(pressSeconds * 1000);
    QTimer::singleShot(static_cast<int>(minutes * 60'000), Qt::PreciseTimer, &dialog, [&] {
        pressTimer.stop();
        std::printf("end %s after %d presses\n", Connected(dialog) ? "connected" : "disconnected",
                    presses);
        std::fflush(stdout);
        dialog.done(QDialog::Accepted);
    });
    dialog.DoModal();
    return Connected(dialog) ? 0 : 1;
}
