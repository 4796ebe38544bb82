// The dialog's port list: the start-up choice and open, and the rebuild on every drop-down. Ports
// are aliases in the test's own data folder: simulated readers, or pseudo-terminals of the test's
// own (their lock held, nobody answering) where a port only has to be listed; and network ports
// named in the network ports file of that folder.

#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/reader_sim_process.h"
#include "tests/support/ser2net_fixture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/port_combo_box.h"

namespace orvane {
namespace {

struct PortListFixture {
    PortListFixture() { QDir().mkpath(QString::fromStdString(home.AliasFolder())); }

    /// An alias that is listed but answers nothing: a pseudo-terminal of the test's own, with the
    /// lock beside it held as the simulated reader holds it.
    void AddSilentAlias(const QString& name) {
        auto terminal = std::make_unique<testing::PseudoTerminalPair>();
        QVERIFY(!terminal->device.empty());
        QVERIFY(QFile::link(QString::fromStdString(terminal->device), AliasPath(name)));
        UniqueFd lock(::open(AliasPath(name + QStringLiteral(".lock")).toLocal8Bit().constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(lock && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0);
        silentTerminals.push_back(std::move(terminal));
        locks.push_back(std::move(lock));
    }
    /// Replaces the network ports file in the test's data folder with `text`.
    void WriteNetworkPorts(const QByteArray& text) const {
        QFile file(QString::fromStdString(home.Path() + "/orvane-setup/network-ports"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
    }
    void RemoveAlias(const QString& name) const { QVERIFY(QFile::remove(AliasPath(name))); }
    QString AliasPath(const QString& name) const {
        return QString::fromStdString(home.AliasFolder()) + QLatin1Char('/') + name;
    }
    std::unique_ptr<testing::ReaderSimProcess> Reader(const char* alias) const {
        return std::make_unique<testing::ReaderSimProcess>(
            std::vector<std::string>{"--alias", alias});
    }
    void MakeDialog() {
        OrvaneSetupDlg::Options options;
        options.ports = noPorts.Sources();
        options.beeper = &beeper;
        dialog = std::make_unique<OrvaneSetupDlg>(options);
        list = static_cast<PortComboBox*>(dialog->Control(kPortCombo));
    }
    QStringList Entries() const {
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->GetLBText(i);
        return entries;
    }
    QString Selected() const {
        return list->GetCurSel() < 0 ? QString() : list->GetLBText(list->GetCurSel());
    }

    std::vector<std::unique_ptr<testing::PseudoTerminalPair>> silentTerminals;
    std::vector<UniqueFd> locks;
    testing::ScopedDataHome home;
    testing::NoKernelPorts noPorts;
    testing::RecordingBeeper beeper;
    std::unique_ptr<OrvaneSetupDlg> dialog;
    PortComboBox* list = nullptr;
};

}  // namespace

class PortListTests : public QObject {
    Q_OBJECT

private slots:
    void startupOpensTheFirstUsbSerialPortInListOrder() {
        PortListFixture f;
        auto com3 = f.Reader("USB Serial Port (COM3)");
        auto com10 = f.Reader("USB Serial Port (COM10)");
        f.AddSilentAlias(QStringLiteral("usb serial port (COM5)"));
        f.AddSilentAlias(QStringLiteral("Communications Port (COM1)"));
        f.MakeDialog();
        f.dialog->OnInitDialog();

        QCOMPARE(f.Entries(), (QStringList{"Communications Port (COM1)", "USB Serial Port (COM10)",
                                           "USB Serial Port (COM3)", "usb serial port (COM5)"}));
        QCOMPARE(f.Selected(), QStringLiteral("USB Serial Port (COM10)"));
        QVERIFY(f.dialog->Link().Port().IsOpen());
        QCOMPARE(f.dialog->Link().Port().DevicePath(), com10->Device());
        QVERIFY(f.dialog->TickTimerActive());
        QVERIFY(f.list->itemData(1, Qt::ToolTipRole)
                    .toString()
                    .contains(QString::fromStdString(com10->Device())));
    }

    void withoutUsbSerialPortNothingIsOpened() {
        PortListFixture f;
        f.AddSilentAlias(QStringLiteral("usb serial port (COM5)"));  // other case: not chosen
        f.AddSilentAlias(QStringLiteral("Communications Port (COM1)"));
        f.MakeDialog();
        f.dialog->OnInitDialog();
        QCOMPARE(f.Entries().size(), 2);
        QCOMPARE(f.list->GetCurSel(), -1);
        QVERIFY(!f.dialog->Link().Port().IsOpen());
        QVERIFY(!f.dialog->TickTimerActive());
    }

    void dropDownKeepsTheSelectionWithoutRegardToCase() {
        PortListFixture f;
        f.AddSilentAlias(QStringLiteral("USB Serial Port (COM4)"));
        f.MakeDialog();
        f.dialog->OnInitDialog();
        f.dialog->StopTickTimer();
        QCOMPARE(f.Selected(), QStringLiteral("USB Serial Port (COM4)"));

        f.RemoveAlias(QStringLiteral("USB Serial Port (COM4)"));
        f.AddSilentAlias(QStringLiteral("usb serial port (com4)"));
        f.AddSilentAlias(QStringLiteral("Communications Port (COM2)"));  // plugged in since
        f.dialog->RefreshPortList();
        QCOMPARE(f.Entries(),
                 (QStringList{"Communications Port (COM2)", "usb serial port (com4)"}));
        QCOMPARE(f.Selected(), QStringLiteral("usb serial port (com4)"));
    }

    void dropDownForgetsAVanishedPortButLeavesItOpen() {
        PortListFixture f;
        auto reader = f.Reader("USB Serial Port (COM3)");
        f.MakeDialog();
        f.dialog->OnInitDialog();
        f.dialog->StopTickTimer();  // the tick would notice the device going
        QVERIFY(f.dialog->Link().Port().IsOpen());
        QCOMPARE(f.Selected(), QStringLiteral("USB Serial Port (COM3)"));

        f.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
        f.list->showPopup();  // the same path a user takes: the list is rebuilt before it shows
        QCOMPARE(f.Selected(), QStringLiteral("USB Serial Port (COM3)"));
        f.list->hidePopup();

        reader->Stop();  // its alias goes with it
        f.list->showPopup();
        QCOMPARE(f.list->count(), 0);
        QCOMPARE(f.list->GetCurSel(), -1);
        QVERIFY(f.dialog->Link().Port().IsOpen());
        f.list->hidePopup();
    }

    void networkPortsFollowTheLocalOnesAndAreNeverTheStartupChoice() {
        PortListFixture f;
        f.AddSilentAlias(QStringLiteral("Communications Port (COM1)"));
        // Names that sort before the local entry and hold the start-up choice's words.
        f.WriteNetworkPorts(
            "# the east wing\n"
            "USB Serial Port 1 = socket://127.0.0.1:1\n"
            "A <b>door</b> (east) = rfc2217://[::1]:4002\n"
            "broken line\n");
        f.MakeDialog();
        f.dialog->OnInitDialog();

        QCOMPARE(f.Entries(), (QStringList{"Communications Port (COM1)",
                                           "USB Serial Port 1 (socket://127.0.0.1:1)",
                                           "A <b>door</b> (east) (rfc2217://[::1]:4002)"}));
        QCOMPARE(f.list->GetCurSel(), -1);
        QVERIFY(!f.dialog->Link().Port().IsOpen());
        QVERIFY(!f.dialog->TickTimerActive());
        QVERIFY(f.list->itemData(2, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("rfc2217://[::1]:4002")));

        // Chosen by the user, the "1" in its name is no port number: COM1 is not opened for it.
        f.list->SetCurSel(1);
        f.dialog->Link().OnPortSelChange();
        f.dialog->StopTickTimer();
        QVERIFY(f.dialog->Link().Port().AttemptedPath() != f.silentTerminals[0]->device);
        QVERIFY(!f.dialog->Link().Port().IsOpen());
    }

    void dropDownReadsTheChangedNetworkPortsFile() {
        PortListFixture f;
        f.WriteNetworkPorts("Door 1 = socket://127.0.0.1:4001\nDoor 2 = socket://127.0.0.1:4002\n");
        f.MakeDialog();
        f.dialog->OnInitDialog();
        f.list->SetCurSel(1);
        QCOMPARE(f.Selected(), QStringLiteral("Door 2 (socket://127.0.0.1:4002)"));

        f.WriteNetworkPorts(
            "Door 3 = socket://127.0.0.1:4003\r\nDoor 2 = socket://127.0.0.1:4002\r\n");
        f.AddSilentAlias(QStringLiteral("Communications Port (COM2)"));  // plugged in since
        f.dialog->RefreshPortList();
        QCOMPARE(f.Entries(),
                 (QStringList{"Communications Port (COM2)", "Door 3 (socket://127.0.0.1:4003)",
                              "Door 2 (socket://127.0.0.1:4002)"}));
        QCOMPARE(f.Selected(), QStringLiteral("Door 2 (socket://127.0.0.1:4002)"));
    }

    void networkPortOpensThroughSer2netAndComesBackWithTheServer() {
        PortListFixture f;
        QTemporaryDir elsewhere;  // the simulator's own alias stays out of the list
        testing::ReaderSimProcess reader(
            std::vector<std::string>{"--alias-folder", elsewhere.path().toStdString()});
        testing::Ser2netServer server(reader.Device());
        const std::string url = server.Url(testing::Ser2netServer::Mode::Rfc2217);
        f.WriteNetworkPorts(QByteArray::fromStdString("Door 1 = " + url + "\n"));
        f.MakeDialog();
        f.dialog->OnInitDialog();
        const QString entry = QString::fromStdString("Door 1 (" + url + ")");
        QCOMPARE(f.Entries(), QStringList{entry});
        QCOMPARE(f.list->GetCurSel(), -1);

        f.list->SetCurSel(0);
        f.dialog->Link().OnPortSelChange();
        const auto state = [&] { return f.dialog->Link().GetLinkState(); };
        constexpr int kWaitMs = 20000;  // only a hang reaches it
        QVERIFY(QTest::qWaitFor([&] { return state() == LinkState::Connected; }, kWaitMs));
        QCOMPARE(f.dialog->Link().Port().DevicePath(), url);

        server.Stop();  // the connection closes: the reader went away
        QVERIFY(QTest::qWaitFor([&] { return state() == LinkState::Unopened; }, kWaitMs));
        server.Start();  // the tick opens the entry again by itself
        QVERIFY(QTest::qWaitFor([&] { return state() == LinkState::Connected; }, kWaitMs));
        QCOMPARE(f.Selected(), entry);
    }
};

}  // namespace orvane

QTEST_MAIN(orvane::PortListTests)
#include "test_port_list.moc"
