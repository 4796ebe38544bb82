// The whole dialog with the simulated reader on a pseudo-terminal: the start-up open, the shown
// configuration, the spin handlers, the two write commands (checked against the bytes the reader
// recorded), the silent reader, why a port does not open, and the ends of the dialog. The real
// 100 ms tick runs; only the link's 10 s silence is skipped by moving the dialog's clock.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/hex_bytes.h"
#include "protocol/configuration.h"
#include "serial/open_failure.h"
#include "serial/serial_port.h"
#include "tests/support/parameter_values.h"
#include "tests/support/reader_sim_process.h"
#include "tests/support/trace_capture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/port_combo_box.h"
#include "ui/qt/spin_button.h"

namespace orvane {
namespace {

using testing::ValuesOf;

// Every qWaitFor and QTRY wait below gives up after this many milliseconds. A state the dialog
// never reaches then fails the test instead of hanging it.
constexpr int kWait = 10000;  // ms; a watchdog, not a measure

// These are the reader's command-line arguments, which set the state it reports. The tests expect
// the dialog to show these values: version "1.5" as "01.05", radio power 12 as the start for the
// spin and write tests, and antipassback on with 120 sec, which triggers the write question.
const std::vector<std::string> kReaderState{"--firmware-version",
                                            "1.5",
                                            "--firmware-crc",
                                            "0xBEEF",
                                            "--module-version",
                                            "2.7",
                                            "--radio-power",
                                            "12",
                                            "--timed-interval",
                                            "1500",
                                            "--pulse-width",
                                            "40",
                                            "--pulse-period",
                                            "2000",
                                            "--buffer-period",
                                            "3",
                                            "--antipassback",
                                            "on",
                                            "--antipassback-period",
                                            "120",
                                            "--log-text",
                                            "Hi <i>there</i> & co"};

// Spells out the raw bytes of the message struct, all sizeof bytes of it, in the same spaced-hex
// form as the reader's recorded "hex" field. A frame the dialog sent can then be matched by plain
// string comparison.
std::string Hex(const SetConfigurationMessage& message) {
    return SpacedHex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&message),
                                                   sizeof message));
}

/// The simulated reader (recording what it receives) and the main dialog, started as a user
/// starts the program.
struct ReaderAndDialog {
    // readerArgs is taken by value, so appending the record flags never touches the shared
    // kReaderState. Passing start as false builds only the reader, leaving the dialog null until
    // Start is called. This lets a test prepare something first, such as holding the port.
    explicit ReaderAndDialog(std::vector<std::string> readerArgs = kReaderState,
                             bool start = true) {
        // Makes the simulator record every frame it receives, one line each. Received and the wait
        // helpers read those lines.
        readerArgs.insert(readerArgs.end(), {"--record", "-"});
        reader = std::make_unique<testing::ReaderSimProcess>(readerArgs);
        if (start) Start();
    }
    // Builds the dialog with test doubles for the port list, the beeper and the clock, so a test
    // can count beeps and move time without waiting.
    void Start() {
        OrvaneSetupDlg::Options options;
        options.ports = noPorts.Sources();
        options.beeper = &beeper;
        options.clock = clock.Function();
        // The clock is moved before the dialog is built. The dialog's first look at the clock then
        // already sees the advanced time.
        clock.Advance(2000);  // the first tick polls at once
        dialog = std::make_unique<OrvaneSetupDlg>(options);
        // OnInitDialog is called explicitly before show, matching the start-up order of the real
        // program.
        dialog->OnInitDialog();
        dialog->show();
    }

    QWidget* Control(int id) const { return dialog->Control(id); }
    QString Text(int id) const { return QString::fromStdWString(dialog->GetText(id)); }
    // Assumes the control with this id is a QCheckBox; the static_cast does no check.
    bool Connected() const {
        return static_cast<QCheckBox*>(Control(kConnectedCheck))->isChecked();
    }
    // Being connected alone is not taken as proof that the boxes are filled. This waits until the
    // radio power box also has text, which means a configuration answer has been shown.
    bool WaitForConfiguration() {
        return QTest::qWaitFor([&] { return Connected() && !Text(kRadioPowerEdit).isEmpty(); },
                               kWait);
    }
    /// The hex of every frame the reader received.
    std::vector<std::string> Received() const {
        // Each recorded line is parsed as JSON, and its "hex" field is taken. at() throws if a
        // line lacks that field, so a malformed record ends the test loudly.
        std::vector<std::string> frames;
        for (const std::string& line : reader->OutputLines()) {
            frames.push_back(nlohmann::json::parse(line).at("hex").get<std::string>());
        }
        return frames;
    }
    // Re-reads the reader's whole record on every check and needs an exact match of a complete
    // frame. Any earlier frame with the same bytes also satisfies it.
    bool WaitForReceived(const std::string& hex) {
        return QTest::qWaitFor(
            [&] {
                for (const std::string& frame : Received()) {
                    if (frame == hex) return true;
                }
                return false;
            },
            kWait);
    }
    /// Once a question box is the active modal window, records its text and clicks `button`, as
    /// a user would; a box for which no answer was set stays open (the watchdog fails the test).
    void AnswerNextQuestion(QMessageBox::StandardButton button) {
        // The timer is started before the button is clicked. The box's modal loop keeps the click
        // call from returning until the box is answered, so the answer must come from this timer
        // inside that loop. Its parent is the dialog, so an unused timer is deleted with it.
        auto* timer = new QTimer(dialog.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // While no box is up, or the active modal box is not a question, the timer keeps
            // polling every 10 ms.
            if (box == nullptr || box->icon() != QMessageBox::Question) return;
            // Stopping and deleting the timer here answers exactly one question. A later question
            // needs another call, or it stays open until the watchdog fails the test.
            timer->stop();
            timer->deleteLater();
            questions.push_back(box->text());
            // Combined with AND across all answered boxes, so a single question without No as
            // default turns the flag false for good.
            noByDefault = noByDefault && box->defaultButton() == box->button(QMessageBox::No);
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        });
        timer->start(10);
    }
    // rfind with position 0 is a prefix test. It is true once any received frame starts with the
    // four set-configuration bytes.
    bool SetMessageReceived() const {
        for (const std::string& frame : Received()) {
            if (frame.rfind(kSetPrefix, 0) == 0) return true;
        }
        return false;
    }
    /// Waits until the reader received two more polls: a message queued before them is out.
    bool WaitForTwoMoreFrames() {
        // The count is taken first, so only frames that arrive after this call count toward the
        // two.
        const std::size_t heard = Received().size();
        return QTest::qWaitFor([&] { return Received().size() >= heard + 2; }, kWait);
    }
    // A click in the upper quarter of a spin is the up arrow. The lower three-quarters, used in
    // the spin test, is the down arrow.
    void ClickUp(int spinId) {
        auto* spin = static_cast<SpinButton*>(Control(spinId));
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() / 4));
    }

    // Members are destroyed in reverse order, so the dialog goes first, then the reader. Only
    // after that go the clock, beeper and port doubles whose addresses and functions the dialog
    // was given.
    testing::ScopedDataHome home;
    testing::NoKernelPorts noPorts;
    testing::RecordingBeeper beeper;
    testing::ShiftedClock clock;
    std::unique_ptr<testing::ReaderSimProcess> reader;
    std::unique_ptr<OrvaneSetupDlg> dialog;
    QStringList questions;
    bool noByDefault = true;  // every question asked had No as its default button
    // The first four bytes of every set-configuration frame as spaced hex, 11 characters. It is
    // used both to spot a write among polls and to check the start of a built message.
    static inline const std::string kSetPrefix = "10 02 00 0B";
};

}  // namespace

class EndToEndTests : public QObject {
    Q_OBJECT

private slots:
    void startOpensTheReaderAndShowsItsConfiguration() {
        // Trace capture starts before the dialog, so messages from start-up and the first
        // configuration are caught.
        testing::TraceCapture trace;
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        QCOMPARE(r.Text(kFirmwareVersionEdit), QStringLiteral("01.05"));
        QCOMPARE(r.Text(kFirmwareCrcEdit), QStringLiteral("0xBEEF"));
        QCOMPARE(r.Text(kModuleVersionEdit), QStringLiteral("02.07"));
        QCOMPARE(r.Text(kRadioPowerEdit), QStringLiteral("12"));
        QCOMPARE(r.Text(kQueryPeriodEdit), QStringLiteral("1500"));
        QCOMPARE(r.Text(kPulseWidthEdit), QStringLiteral("40"));
        QCOMPARE(r.Text(kPulsePeriodEdit), QStringLiteral("2000"));
        QCOMPARE(r.Text(kBufferPeriodEdit), QStringLiteral("3"));
        QCOMPARE(r.Text(kAntipassbackPeriodEdit), QStringLiteral("120"));
        QVERIFY(static_cast<QCheckBox*>(r.Control(kAntiPassbackCheck))->isChecked());
        QCOMPARE(r.Text(kLogEdit), QStringLiteral("Hi <i>there</i> & co"));  // as plain text
        // Showing the first configuration clears the dirty flag, and that step leaves this trace
        // line.
        QVERIFY(trace.Contains(L"Clearing dirty flag"));

        // Nothing has been edited yet, so Set Parameters is off while Set Defaults is available.
        // The antipassback period spin is disabled even though its box is filled.
        QVERIFY(!r.Control(kSetParametersButton)->isEnabled());
        QVERIFY(r.Control(kSetDefaultsButton)->isEnabled());
        QVERIFY(!r.Control(kReprogramButton)->isEnabled());
        QVERIFY(!r.Control(kAntipassbackPeriodSpin)->isEnabled());
        QVERIFY(r.Control(kRadioPowerSpin)->isEnabled());
        QCOMPARE(r.dialog->Link().GetLinkState(), LinkState::Connected);
    }

    // Each row gives the spin, its box, the starting value, the arrow, the expected first trace
    // line, the value the box then shows, and the beeps. The steps are 100 for query and pulse
    // period, 10 for pulse width and antipassback, and 1 for radio power and buffer period.
    void spinHandlersTraceClampAndMarkTheEdit_data() {
        QTest::addColumn<int>("spinId");
        QTest::addColumn<int>("editId");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("beeps");
        // 60000 plus 100 goes past the range. The trace reports the unclamped 60100, but the box
        // stays at 60000 and one beep sounds.
        QTest::newRow("timed interval above the range")
            << int(kQueryPeriodSpin) << int(kQueryPeriodEdit) << 60000 << true
            << "Changing Query Period from 60000 to 60100 msec."
            << "60000" << 1;
        // One below 0 traces as 4294967295, which is 2^32 − 1, the step taken as an unsigned
        // 32-bit value. The box is clamped back to 0 with one beep.
        QTest::newRow("buffer period below the range")
            << int(kBufferPeriodSpin) << int(kBufferPeriodEdit) << 0 << false
            << "Changing Buffer Period from 0 to 4294967295 sec."
            << "0" << 1;
        QTest::newRow("radio power") << int(kRadioPowerSpin) << int(kRadioPowerEdit) << 12 << true
                                     << "Changing radio power from 12 to 13 dBm."
                                     << "13" << 0;
        QTest::newRow("pulse width") << int(kPulseWidthSpin) << int(kPulseWidthEdit) << 40 << false
                                     << "Changing pulse width from 40 to 30 usec."
                                     << "30" << 0;
        QTest::newRow("pulse period") << int(kPulsePeriodSpin) << int(kPulsePeriodEdit) << 2000
                                      << true << "Changing pulse period from 2000 to 2100 usec."
                                      << "2100" << 0;
        QTest::newRow("antipassback period (disabled spin, handler called)")
            << int(kAntipassbackPeriodSpin) << int(kAntipassbackPeriodEdit) << 120 << true
            << "Changing antipassback period from 120 to 130 sec."
            << "130" << 0;
    }

    void spinHandlersTraceClampAndMarkTheEdit() {
        QFETCH(int, spinId);
        QFETCH(int, editId);
        QFETCH(int, start);
        QFETCH(bool, up);
        QFETCH(QString, trace);
        QFETCH(QString, shown);
        QFETCH(int, beeps);
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        // The test needs a clean link to start from. That way the dirty flag seen after the press
        // can only come from the press.
        QVERIFY(!r.dialog->Link().Dirty());
        r.dialog->StopTickTimer();  // nothing received may change the boxes meanwhile
        // Sets the box and spin to the row's start without a beep, as the following assertion
        // checks. This happens before the snapshot, so the snapshot holds the start value.
        r.dialog->SetRangedValue(editId, start);
        QCOMPARE(r.beeper.count, 0);
        std::map<int, QString> before;
        for (const BuiltControl& entry : r.dialog->Controls())
            before[entry.control->id] = r.Text(entry.control->id);

        // Capture starts after setup, so message 0 is the press's own "Changing" line.
        testing::TraceCapture capture;
        auto* spin = static_cast<SpinButton*>(r.Control(spinId));
        const QPoint arrow(spin->width() / 2, up ? spin->height() / 4 : spin->height() * 3 / 4);
        // A disabled spin ignores mouse clicks. In that case the delta handler is called directly
        // with the current position and a delta of ±10, the antipassback step.
        if (spin->isEnabled()) {
            QTest::mouseClick(spin, Qt::LeftButton, {}, arrow);
        } else {  // the antipassback period's spin is disabled in every look
            int result = -1;
            r.dialog->OnDeltaPos(kAntipassbackPeriodSpin, {spin->GetPos32(), up ? 10 : -10},
                                 &result);
            QCOMPARE(result, 0);
        }
        QCOMPARE(QString::fromStdWString(capture.Messages().at(0)), trace);
        QCOMPARE(r.Text(editId), shown);
        QCOMPARE(r.beeper.count, beeps);
        // The spin's position follows the box, including when the box was clamped.
        QCOMPARE(spin->GetPos32(), shown.toInt());
        // The first change of a clean link sets the dirty flag and enables both write buttons.
        // Nothing is sent yet.
        QVERIFY(capture.Contains(L"Setting dirty flag"));
        QVERIFY(r.dialog->Link().Dirty());
        QVERIFY(!r.dialog->Link().ChangesSent());
        QVERIFY(r.Control(kSetParametersButton)->isEnabled());
        QVERIFY(r.Control(kSetDefaultsButton)->isEnabled());
        for (const auto& [id, text] : before) {  // a press changes no other box
            if (id != editId) QCOMPARE(r.Text(id), text);
        }

        // The link is already dirty now. A second press must trace its change once and must not
        // set the flag again.
        capture.Clear();  // the next press only traces and sets the value
        r.dialog->SetRangedValue(editId, start);
        // result only receives a value on the disabled-spin path; the enabled path leaves it
        // unused.
        int result = -1;
        if (spin->isEnabled()) {
            QTest::mouseClick(spin, Qt::LeftButton, {}, arrow);
        } else {
            r.dialog->OnDeltaPos(kAntipassbackPeriodSpin, {spin->GetPos32(), up ? 10 : -10},
                                 &result);
        }
        QCOMPARE(capture.Count(L"Changing "), std::size_t{1});
        QVERIFY(!capture.Contains(L"Setting dirty flag"));
    }

    void setParametersSendsTheBoxesExactly() {
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        // One up from the reader's 12 makes radio power 13 and the link dirty.
        r.ClickUp(kRadioPowerSpin);
        QVERIFY(r.Control(kSetParametersButton)->isEnabled());
        r.AnswerNextQuestion(QMessageBox::Yes);  // the reader has antipassback at 120 sec
        QTest::mouseClick(r.Control(kSetParametersButton), Qt::LeftButton);
        QCOMPARE(r.questions.size(), 1);
        // The button turns off once the write has gone.
        QVERIFY(!r.Control(kSetParametersButton)->isEnabled());
        // The expected frame combines the edited radio power with the other boxes as read from the
        // reader, in the order radio power, query period, pulse width, pulse period, buffer
        // period.
        const ReaderParameters sent{13, 1500, 40, 2000, 3};
        QVERIFY(r.WaitForReceived(Hex(BuildSetConfiguration(sent))));
        // The reader applies it; once it answers, its value stands in the box again.
        QVERIFY(QTest::qWaitFor([&] { return !r.dialog->Link().Dirty(); }, kWait));
        QCOMPARE(r.Text(kRadioPowerEdit), QStringLiteral("13"));
    }

    void setDefaultsSendsTheExact19BytesAndTheBoxesShowTheReadersDefaults() {
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        r.AnswerNextQuestion(QMessageBox::Yes);
        QTest::mouseClick(r.Control(kSetDefaultsButton), Qt::LeftButton);
        QCOMPARE(r.questions.size(), 1);
        const SetConfigurationMessage defaults = BuildSetConfiguration(kDefaultParameters);
        // This size makes Hex cover exactly 19 bytes. The prefix check that follows makes sure the
        // built message starts like every set-configuration frame.
        QCOMPARE(sizeof defaults, std::size_t{19});
        QCOMPARE(Hex(defaults).substr(0, 11), ReaderAndDialog::kSetPrefix);
        QVERIFY(r.WaitForReceived(Hex(defaults)));
        // The reader's answer to a poll after the write fills every box with what it now holds.
        QTRY_COMPARE_WITH_TIMEOUT(r.Text(kRadioPowerEdit), QStringLiteral("25"), kWait);
        QCOMPARE(r.Text(kQueryPeriodEdit), QStringLiteral("1000"));
        QCOMPARE(r.Text(kPulseWidthEdit), QStringLiteral("80"));
        QCOMPARE(r.Text(kPulsePeriodEdit), QStringLiteral("1600"));
        QCOMPARE(r.Text(kBufferPeriodEdit), QStringLiteral("2"));
        // The reader's default antipassback period is 60 sec, the same value the question text in
        // the next test says a write sets.
        QCOMPARE(r.Text(kAntipassbackPeriodEdit), QStringLiteral("60"));
        QVERIFY(!r.dialog->Link().Dirty());
    }

    void aWriteThatChangesAntipassbackIsAskedFirstAndSentOnlyOnYes() {
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        auto* period = static_cast<QLineEdit*>(r.Control(kAntipassbackPeriodEdit));
        // The antipassback period box is read-only. Typing into it leaves 120 unchanged, so the
        // user cannot be the source of the 60 the write carries.
        QVERIFY(period->isReadOnly());
        period->setFocus();
        QTest::keyClicks(period, QStringLiteral("5"));
        QCOMPARE(period->text(), QStringLiteral("120"));

        r.ClickUp(kRadioPowerSpin);
        // Answering No must send nothing and keep the edit. The button stays on, the box keeps 13,
        // and two later polls pass without any set frame reaching the reader.
        r.AnswerNextQuestion(QMessageBox::No);
        QTest::mouseClick(r.Control(kSetParametersButton), Qt::LeftButton);
        QCOMPARE(r.questions,
                 QStringList{QStringLiteral("AntiPassback is on with 120 sec on the reader; this "
                                            "write sets it on with 60 sec. Write anyway?")});
        QVERIFY(r.noByDefault);
        QVERIFY(r.Control(kSetParametersButton)->isEnabled());
        QCOMPARE(r.Text(kRadioPowerEdit), QStringLiteral("13"));  // the user's edit stays
        QVERIFY(r.WaitForTwoMoreFrames());
        QVERIFY(!r.SetMessageReceived());

        r.AnswerNextQuestion(QMessageBox::Yes);
        QTest::mouseClick(r.Control(kSetParametersButton), Qt::LeftButton);
        QCOMPARE(r.questions.size(), 2);
        // On Yes, the frame carries the box values, with radio power at 13. The reader then
        // reports its antipassback period as 60.
        QVERIFY(r.WaitForReceived(
            Hex(BuildSetConfiguration(ValuesOf({{Parameter::RadioPower, 13},
                                                {Parameter::QueryPeriod, 1500},
                                                {Parameter::PulseWidth, 40},
                                                {Parameter::PulsePeriod, 2000},
                                                {Parameter::BufferPeriod, 3}})))));
        QTRY_COMPARE_WITH_TIMEOUT(r.Text(kAntipassbackPeriodEdit), QStringLiteral("60"), kWait);
        QVERIFY(!r.dialog->Link().Dirty());

        // The reader now has it on with 60 sec: the next write goes without a question.
        r.AnswerNextQuestion(QMessageBox::No);
        // An answer timer is armed, yet the question count stays at 2. Any question here would
        // have been answered No and raised the count, so the count shows none was asked.
        QTest::mouseClick(r.Control(kSetDefaultsButton), Qt::LeftButton);
        QCOMPARE(r.questions.size(), 2);
        QVERIFY(r.WaitForReceived(Hex(BuildSetConfiguration(kDefaultParameters))));
    }

    void unchangedAnswersRewriteNoBoxAndKeepTheUsersSelection() {
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        auto* log = static_cast<QPlainTextEdit*>(r.Control(kLogEdit));
        auto* crc = static_cast<QLineEdit*>(r.Control(kFirmwareCrcEdit));
        int logWrites = 0;
        // Counts every rewrite of the log. Unchanged answers must cause none, which also keeps the
        // selections made next.
        QObject::connect(log, &QPlainTextEdit::textChanged, [&] { ++logWrites; });
        crc->selectAll();  // a user about to copy the CRC, or a line of the log
        log->selectAll();

        // Two more polls go out, a second apart: the answer to the first is shown in between.
        const std::size_t heard = r.Received().size();
        // Two polls are awaited, so the answer to at least the first has come back and been
        // handled before the checks.
        QVERIFY(QTest::qWaitFor([&] { return r.Received().size() >= heard + 2; }, kWait));
        QCOMPARE(logWrites, 0);
        QVERIFY(crc->hasSelectedText());
        QVERIFY(log->textCursor().hasSelection());
        QCOMPARE(r.Text(kFirmwareCrcEdit), QStringLiteral("0xBEEF"));
        QCOMPARE(r.Text(kLogEdit), QStringLiteral("Hi <i>there</i> & co"));
        QVERIFY(r.Connected());
    }

    void silentReaderIsShownDisconnectedAndFoundAgain() {
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        // From here on the reader receives polls but does not answer them.
        QVERIFY(r.reader->SetSilent(true));
        const std::size_t heard = r.Received().size();
        // The wait until a poll goes out is needed so that the silence timed below is real silence
        // after a request.
        QVERIFY(QTest::qWaitFor([&] { return r.Received().size() > heard; },
                                kWait));  // a poll unanswered
        // Ten silent seconds pass on the dialog's clock (moved on until it notices, in case an
        // answer was already on its way when the reader fell silent).
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!r.Connected()) return true;
                // Each check moves the dialog's clock a twentieth of the link timeout. Twenty
                // unanswered checks cover the whole timeout, and more are taken if an answer
                // arrived late.
                r.clock.Advance(kLinkTimeout / 20);
                return false;
            },
            kWait));
        // What to check, below the line, broken to the box's width.
        const QString prefix = QStringLiteral("Disconnected from Reader\n\n");
        const QString log = r.Text(kLogEdit);
        QVERIFY(log.startsWith(prefix));
        // Compares only the words, since the log box breaks the explanation into lines of its own
        // width.
        const auto words = [](QString text) {
            return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
        };
        QCOMPARE(words(log.mid(prefix.size())),
                 words(QString::fromWCharArray(link_texts::kSilentExplanation)));
        QVERIFY(!r.Control(kSetDefaultsButton)->isEnabled());
        QVERIFY(!r.Control(kRadioPowerEdit)->isEnabled());
        // While disabled, the box keeps the last value read, 12, rather than being cleared.
        QCOMPARE(r.Text(kRadioPowerEdit), QStringLiteral("12"));

        QVERIFY(r.reader->SetSilent(false));
        QVERIFY(QTest::qWaitFor([&] { return r.Connected(); }, kWait));
        QVERIFY(r.Control(kSetDefaultsButton)->isEnabled());
        // After reconnecting, the next configuration answer replaces the disconnection text with
        // the reader's log.
        QTRY_COMPARE_WITH_TIMEOUT(r.Text(kLogEdit), QStringLiteral("Hi <i>there</i> & co"), kWait);
    }

    // Unplugged while Connected: the dialog shows the disconnected look at once, with the reason
    // below "Disconnected from Reader", not after ten seconds of silence.
    void unpluggedReaderIsShownDisconnectedAtOnce() {
        testing::TraceCapture trace;
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        // Removes the reader's device while the link is connected.
        QVERIFY(r.reader->Unplug());
        QVERIFY(QTest::qWaitFor([&] { return !r.Connected(); }, kWait));
        // The trace gives the missing device as the reason. It has none of the timeout wording,
        // which shows the dialog reacted to the device going away instead of waiting out the
        // silence.
        QVERIFY(trace.Contains(L"the port's device is gone"));
        QVERIFY(!trace.Contains(L"after 10."));
        QVERIFY(r.Text(kLogEdit).startsWith(QStringLiteral("Disconnected from Reader\n\n")));
        QVERIFY(!r.Control(kSetDefaultsButton)->isEnabled());
        QVERIFY(!r.Control(kSetParametersButton)->isEnabled());

        QVERIFY(r.reader->Replug());
        QVERIFY(r.WaitForConfiguration());
        QTRY_COMPARE_WITH_TIMEOUT(r.Text(kLogEdit), QStringLiteral("Hi <i>there</i> & co"), kWait);
    }

    void portHeldByAnotherProgramIsExplainedUntilItOpens() {
        testing::TraceCapture trace;
        // The dialog is not started yet, so the other port object can open the reader's port
        // first.
        ReaderAndDialog r(kReaderState, false);
        SerialPort other;  // another program holds the reader's port
        std::uint32_t error = 0;
        QVERIFY(other.Open(L"USB Serial Port (COM7)", error));
        r.Start();

        // The explanation, broken into lines that fit the box.
        const auto words = [](const QString& text) {
            return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
        };
        // The expected text is the explanation for a busy port (EBUSY) on the reader's device,
        // below the disconnected heading.
        const QString expected =
            QStringLiteral("Disconnected from Reader\n\n") +
            QString::fromStdWString(ExplainOpenFailure(EBUSY, r.reader->Device()));
        QTRY_COMPARE_WITH_TIMEOUT(words(r.Text(kLogEdit)), words(expected), kWait);
        QVERIFY(r.Text(kLogEdit).startsWith(QStringLiteral("Disconnected from Reader\n\n")));
        // Keeps the word comparison above from passing on a trivially short explanation.
        QVERIFY(expected.size() > 40);

        // The retries of the tick fail the same way and leave what the user typed alone.
        auto* log = static_cast<QPlainTextEdit*>(r.Control(kLogEdit));
        // Overwrites the log as a user might. The failed retries that follow must leave this text
        // alone.
        log->setPlainText(QStringLiteral("typed by the user"));
        // Counts failures from here on. Five more prove the tick keeps retrying the open.
        const std::size_t failedBefore = trace.Count(L"CreateFile failed on:");
        QVERIFY(QTest::qWaitFor(
            [&] { return trace.Count(L"CreateFile failed on:") >= failedBefore + 5; }, kWait));
        QCOMPARE(r.Text(kLogEdit), QStringLiteral("typed by the user"));

        // Releasing the port lets a later retry open it and load the configuration, which replaces
        // the typed text with the reader's log.
        other.Close();
        QVERIFY(r.WaitForConfiguration());
        QCOMPARE(r.Text(kLogEdit), QStringLiteral("Hi <i>there</i> & co"));
    }

    void everyEndClosesThePortWithTheDialog_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("Exit") << "Exit";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close box";
    }

    void everyEndClosesThePortWithTheDialog() {
        QFETCH(QString, end);
        ReaderAndDialog r;
        QVERIFY(r.WaitForConfiguration());
        // The dialog must be the active window, so that the Escape key reaches it through the
        // focus widget.
        QVERIFY(QTest::qWaitForWindowActive(r.dialog.get()));
        if (end == "Exit") {
            QTest::mouseClick(r.Control(kExitButton), Qt::LeftButton);
        } else if (end == "Escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            r.dialog->close();
        }
        QVERIFY(!r.dialog->isVisible());
        // All three ends reject the dialog and stop its tick.
        QCOMPARE(r.dialog->result(), int(QDialog::Rejected));
        QVERIFY(!r.dialog->TickTimerActive());
        // Closing only hides the dialog. The port stays open until the dialog object is destroyed.
        QVERIFY(r.dialog->Link().Port().IsOpen());  // until the object goes

        SerialPort next;
        std::uint32_t error = 0;
        // A second open of the same port fails while the hidden dialog still holds it. It succeeds
        // once reset() destroys the dialog.
        QVERIFY(!next.Open(L"USB Serial Port (COM7)", error));  // still held
        r.dialog.reset();
        QVERIFY(next.Open(L"USB Serial Port (COM7)", error));
    }
};

}  // namespace orvane

// QTEST_MAIN creates the QApplication and runs each private slot. Data rows run once each through
// the slot of the same name without the _data suffix. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(orvane::EndToEndTests)
#include "test_end_to_end.moc"
