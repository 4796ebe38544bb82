// The program as a process: --help and --version answer without any display, anything else is
// refused, no display ends it with one line; and the pictures drawn at build time decode at their
// sizes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

#include "serial/serial_port.h"
#include "tests/support/reader_sim_process.h"
#include "ui/qt/artwork_images.h"

namespace orvane {

class ProgramTests : public QObject {
    Q_OBJECT

private slots:
    void commandLineIsReadBeforeAnyDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutContains");
        QTest::addColumn<QString>("stderrContains");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "orvane-setup 1.0.0.1\n"
                                 << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: orvane-setup"
                              << "";
        QTest::newRow("other argument") << QStringList{"--port"} << 2 << ""
                                        << "unexpected argument '--port'";
        QTest::newRow("two arguments") << QStringList{"--version", "x"} << 2 << ""
                                       << "--help";
        QTest::newRow("trace and another") << QStringList{"--trace", "--port"} << 2 << ""
                                           << "unexpected argument '--port'";
    }

    void commandLineIsReadBeforeAnyDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutContains);
        QFETCH(QString, stderrContains);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Had the program made its application object, this platform would end it at once.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANE_SETUP_PATH), arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).contains(stdoutContains));
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(stderrContains));
    }

    // Without a display the program says in one line what is missing and ends with 1, before Qt
    // would abort.
    void withoutADisplayItEndsWithOneLine_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("missing");
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "DISPLAY is not set";
        QTest::newRow("X server gone") << "xcb"
                                       << ":987"
                                       << "no X server runs on display :987";
        QTest::newRow("Wayland asked for") << "wayland"
                                           << ":987"
                                           << "WAYLAND_DISPLAY is not set";
        // Not told before the start: the window system refuses, and Qt's reason is the line.
        QTest::newRow("remote display refuses") << "xcb"
                                                << "127.0.0.1:987"
                                                << "could not connect to display 127.0.0.1:987";
    }

    void withoutADisplayItEndsWithOneLine() {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, missing);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (!platform.isEmpty()) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANE_SETUP_PATH), QStringList());
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString error = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(error.count(QLatin1Char('\n')), 1);
        QVERIFY2(error.startsWith(QStringLiteral("orvane-setup: no display")), qPrintable(error));
        QVERIFY2(error.contains(missing), qPrintable(error));
    }

    void programOpensTheReaderByItselfAndEndsCleanlyOnSigterm() {
        testing::ScopedDataHome home;
        testing::ReaderSimProcess reader({"--record", "-"});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVANE_TRACE"), QStringLiteral("0"));
        // A device tree of the test's own (none at all): the program sees no port of the machine.
        environment.insert(QStringLiteral("ORVANE_DEVICE_ROOT"),
                           QString::fromStdString(home.Path()));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANE_SETUP_PATH), QStringList());
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(reader.WaitForOutputLines(1));  // a poll: the port was opened without a choice
        QVERIFY(reader.OutputLines().front().find("10 01 00 00 01 01 00 00") != std::string::npos);

        SerialPort other;
        std::uint32_t error = 0;
        QVERIFY(!other.Open(L"USB Serial Port (COM7)", error));  // the dialog holds it
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(other.Open(L"USB Serial Port (COM7)", error));
    }

    // Trace lines go only where asked for: with --trace to standard error, without it nowhere. The
    // port's opening is traced before the first poll goes out, so its line is there by then.
    void traceLinesOnlyWithTheTraceOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("traced");
        QTest::newRow("asked") << QStringList{"--trace"} << true;
        QTest::newRow("not asked") << QStringList() << false;
    }

    void traceLinesOnlyWithTheTraceOption() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, traced);
        testing::ScopedDataHome home;
        testing::ReaderSimProcess reader({"--record", "-"});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("ORVANE_TRACE"));
        QProcess program;
        environment.insert(QStringLiteral("ORVANE_DEVICE_ROOT"),
                           QString::fromStdString(home.Path()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANE_SETUP_PATH), arguments);
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(reader.WaitForOutputLines(1));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        const QString opened = QStringLiteral(")Opened ") + QString::fromStdString(reader.Device());
        QCOMPARE(errors.contains(opened), traced);
    }

    void picturesDecodeAtTheirSizes() {
        const QImage trueColor = IconTrueColorImage();
        QCOMPARE(trueColor.size(), QSize(32, 32));
        QVERIFY(trueColor.hasAlphaChannel());
        QVERIFY(qAlpha(trueColor.pixel(0, 0)) == 0 && qAlpha(trueColor.pixel(16, 16)) == 255);

        const QImage palette = IconPaletteImage();
        QCOMPARE(palette.size(), QSize(32, 32));
        QCOMPARE(palette.format(), QImage::Format_Indexed8);
        QVERIFY(palette.colorCount() <= 256);

        const QImage logo = LogoImage();
        QCOMPARE(logo.size(), QSize(364, 145));
        QVERIFY(!logo.hasAlphaChannel());
        QVERIFY(logo.pixel(182, 72) != logo.pixel(0, 0));  // something is drawn
        // The white lettering keeps a margin inside the tile's right edge (x = 362), along the
        // edge's straight part (the rounded corners show the background).
        for (int y = 20; y < 125; ++y) {
            for (int x = 362 - 12; x < 362; ++x) {
                QVERIFY2(qRed(logo.pixel(x, y)) < 0x80,
                         qPrintable(QStringLiteral("lettering at %1,%2").arg(x).arg(y)));
            }
        }

        QVERIFY(ProgramIcon().availableSizes().contains(QSize(32, 32)));
    }
};

}  // namespace orvane

QTEST_MAIN(orvane::ProgramTests)
#include "test_program.moc"
