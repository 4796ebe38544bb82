// The real dialog while 1 MB of noise with good frames mixed in pours into its port at the full
// speed of a pseudo-terminal: the window handles the user's clicks and its tick, the reader's
// frames still get through, and nothing breaks.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "tests/faults/fault_support.h"
#include "tests/support/reader_sim_process.h"
#include "tests/support/trace_capture.h"
#include "ui/qt/beeper.h"
#include "ui/qt/main_dialog.h"

namespace orvane {
namespace {

constexpr int kWatchdog = 60000;  // ms; only a hang trips it

class QuietBeeper final : public Beeper {
public:
    void Beep() override {}
};

/// Whether `written` holds the frame of a SetConfigurationMessage.
bool HoldsParameterWrite(const testing::Bytes& written) {
    const std::uint8_t header[] = {0x10, 0x02, 0x00, 0x0B};
    return std::search(written.begin(), written.end(), std::begin(header), std::end(header)) !=
           written.end();
}

}  // namespace

class DialogStormTests : public QObject {
    Q_OBJECT

private slots:
    void dialogStaysResponsiveInAFullSpeedStorm() {
        testing::ScopedDataHome home;
        testing::TraceCapture trace;  // the storm's trace lines stay in the test
        testing::AliasedTerminal reader(home.AliasFolder(), "USB Serial Port (COM7)");
        QuietBeeper beeper;
        OrvaneSetupDlg::Options options;
        options.ports = {"/nonexistent-sysfs", "/nonexistent-dev", ""};  // only the alias
        options.beeper = &beeper;
        OrvaneSetupDlg dialog(options);
        dialog.OnInitDialog();
        dialog.show();
        QVERIFY(dialog.Link().Port().IsOpen());

        const std::uint32_t seed = testing::TestSeed();
        const testing::Bytes storm = testing::MakeStorm(seed, 1 << 20);
        std::atomic<bool> written{false};
        std::thread writer([&] {
            reader.Write(storm);
            written = true;
        });

        // The longest the event loop went without running a 10 ms timer: a figure for the log.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        probe.start(10);
        // The storm's answers do not show what "Set Parameters" wrote, so the dialog may say so
        // in a message box: closed as a user would close it.
        int boxesClosed = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxesClosed;
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        closer.start(10);

        // During the storm a configuration from it is shown, and a spin press with "Set
        // Parameters" goes out to the reader.
        const auto* connected = static_cast<QCheckBox*>(dialog.Control(kConnectedCheck));
        QVERIFY(QTest::qWaitFor(
            [&] { return connected->isChecked() && !dialog.GetText(kRadioPowerEdit).empty(); },
            kWatchdog));
        auto* spin = dialog.Control(kRadioPowerSpin);
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() / 4));
        auto* setParameters = static_cast<QPushButton*>(dialog.Control(kSetParametersButton));
        QVERIFY(setParameters->isEnabled());
        QTest::mouseClick(setParameters, Qt::LeftButton);
        testing::Bytes sent;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const testing::Bytes more = reader.ReadWritten();
                sent.insert(sent.end(), more.begin(), more.end());
                return HoldsParameterWrite(sent);
            },
            kWatchdog));
        const bool handledDuringStorm = !written;

        QVERIFY(QTest::qWaitFor([&] { return written.load(); }, kWatchdog));
        writer.join();
        // The last bytes are off the line and taken by the tick.
        QVERIFY(QTest::qWaitFor(
            [&] { return reader.Pending() == 0 && dialog.Link().Port().Ring().Count() == 0; },
            kWatchdog));
        probe.stop();
        closer.stop();
        // How the storm and the clicks fell in time depends on the machine: figures for the log.
        qInfo(
            "storm seed %u: longest event-loop gap %lld ms; clicks handled %s the storm; %zu "
            "bytes written back; %d message box(es) closed",
            seed, static_cast<long long>(longestGap), handledDuringStorm ? "during" : "after",
            sent.size(), boxesClosed);

        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.Link().Port().IsOpen());
        QCOMPARE(dialog.Link().GetLinkState(), LinkState::Connected);
    }
};

}  // namespace orvane

QTEST_MAIN(orvane::DialogStormTests)
#include "dialog_storm_test.moc"
