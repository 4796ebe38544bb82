// The controls of our own, on their own: the spin button, the ranged box, the port combo box and
// the beeper's dropping of overlapping beeps.

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/qt/beeper.h"
#include "ui/qt/port_combo_box.h"
#include "ui/qt/ranged_edit.h"
#include "ui/qt/spin_button.h"

namespace orvane {
namespace {

using testing::RecordingBeeper;

/// Collects the notifications of a spin and answers them with `answer`.
struct NotificationLog {
    // Every DeltaPos the spin emits is appended to seen, and answer is written back through
    // result. The refusing test shows that an answer of 1 leaves the position where it was. The
    // connection has no context object, so the log must outlive any further emission from the
    // spin.
    explicit NotificationLog(SpinButton& spin, int answer = 0) {
        QObject::connect(&spin, &SpinButton::DeltaPos,
                         [this, answer](const UpDownNotification& n, int* result) {
                             seen.push_back(n);
                             *result = answer;
                         });
    }
    // Each entry carries the position before the step (iPos) and the step asked for (iDelta), in
    // the order emitted.
    std::vector<UpDownNotification> seen;
};

// With the 27 by 59 size SpinWindow sets, this is (13, 14) in the upper half and the lower arrow's
// point is (13, 44), since 59 * 3 / 4 rounds down to 44.
QPoint UpperArrow(const SpinButton& spin) { return {spin.width() / 2, spin.height() / 4}; }
QPoint LowerArrow(const SpinButton& spin) { return {spin.width() / 2, spin.height() * 3 / 4}; }

/// A shown window holding a spin and a line edit (the spin's buddy in some tests).
struct SpinWindow {
    // The layout reparents both widgets to window, so they are deleted with it. The fixed size
    // keeps the arrow points inside the spin's two halves.
    SpinWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(spin = new SpinButton);
        layout->addWidget(box = new QLineEdit);
        spin->setFixedSize(27, 59);
        window.show();
    }
    QWidget window;
    SpinButton* spin;
    QLineEdit* box;
};

}  // namespace

class WidgetTests : public QObject {
    Q_OBJECT

private slots:
    // ---- spin button ----------------------------------------------------------------------------

    void spinNotifiesEveryStepAlsoAtTheLimits() {
        // Range 0..10 with a single acceleration step of 2, starting at the maximum. Each click is
        // notified, even one that cannot move.
        SpinWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.spin->SetRange32(0, 10);
        w.spin->SetAccel({{0, 2}});
        w.spin->SetPos32(10);
        NotificationLog log(*w.spin);

        QTest::mouseClick(w.spin, Qt::LeftButton, {}, UpperArrow(*w.spin));
        QCOMPARE(w.spin->GetPos32(), 10);  // stays at the limit
        QTest::mouseClick(w.spin, Qt::LeftButton, {}, LowerArrow(*w.spin));
        QCOMPARE(w.spin->GetPos32(), 8);

        // Both notifications report iPos 10: the first because the up step was kept at the limit,
        // the second because iPos is the position before the step, 10 - 2 = 8.
        QCOMPARE(log.seen.size(), std::size_t{2});
        QCOMPARE(log.seen[0].iPos, 10);
        QCOMPARE(log.seen[0].iDelta, 2);
        QCOMPARE(log.seen[1].iPos, 10);
        QCOMPARE(log.seen[1].iDelta, -2);
    }

    // The log answers 1 to every notification, so the click is reported once, but the position
    // stays at 50.
    void spinKeepsItsPositionWhenTheStepIsRefused() {
        SpinWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.spin->SetRange32(0, 100);
        w.spin->SetPos32(50);
        NotificationLog log(*w.spin, 1);
        QTest::mouseClick(w.spin, Qt::LeftButton, {}, UpperArrow(*w.spin));
        QCOMPARE(log.seen.size(), std::size_t{1});
        QCOMPARE(w.spin->GetPos32(), 50);
    }

    // SetPos32 takes 601, beyond the maximum, without a notification, and setting the same range
    // again does not pull it back.
    void spinTakesAnyPositionSilentlyAndStepsBackIntoRange() {
        SpinWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.spin->SetRange32(10, 600);
        w.spin->SetAccel({{0, 10}});
        NotificationLog log(*w.spin);
        w.spin->SetPos32(601);
        w.spin->SetRange32(10, 600);
        QCOMPARE(w.spin->GetPos32(), 601);
        QVERIFY(log.seen.empty());

        // The step is reported from 601 with delta 10, and the result, 611, is brought back to the
        // maximum, 600.
        QTest::mouseClick(w.spin, Qt::LeftButton, {}, UpperArrow(*w.spin));
        QCOMPARE(log.seen.at(0).iPos, 601);
        QCOMPARE(log.seen.at(0).iDelta, 10);
        QCOMPARE(w.spin->GetPos32(), 600);
    }

    // No range or acceleration is set, so the spin's defaults apply. Because that range runs
    // downward, the upper arrow reports a delta of -1.
    void defaultRangeTurnsTheArrowsRound() {
        SpinWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        NotificationLog log(*w.spin);
        QTest::mouseClick(w.spin, Qt::LeftButton, {}, UpperArrow(*w.spin));
        QCOMPARE(log.seen.at(0).iPos, 0);
        QCOMPARE(log.seen.at(0).iDelta, -1);  // minimum 100, maximum 0
    }

    // SetBuddy returns the previous buddy: nullptr on the first call, the box when it is detached.
    void buddyArrowKeysStepTheSpinUnlessItIsDisabled() {
        SpinWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.spin->SetRange32(0, 100);
        w.spin->SetAccel({{0, 5}});
        QCOMPARE(w.spin->SetBuddy(w.box), nullptr);
        NotificationLog log(*w.spin);

        // Up and Down in the buddy step by plus and minus the acceleration step of 5. Left is
        // ignored, so only two notifications arrive.
        QTest::keyClick(w.box, Qt::Key_Up);
        QTest::keyClick(w.box, Qt::Key_Down);
        QTest::keyClick(w.box, Qt::Key_Left);  // not a step
        QCOMPARE(log.seen.size(), std::size_t{2});
        QCOMPARE(log.seen[0].iDelta, 5);
        QCOMPARE(log.seen[1].iDelta, -5);

        // A disabled spin ignores the buddy's keys. A re-enabled spin without a buddy does not
        // hear them either.
        w.spin->setEnabled(false);
        QTest::keyClick(w.box, Qt::Key_Up);
        QCOMPARE(log.seen.size(), std::size_t{2});

        QCOMPARE(w.spin->SetBuddy(nullptr), w.box);
        w.spin->setEnabled(true);
        QTest::keyClick(w.box, Qt::Key_Up);
        QCOMPARE(log.seen.size(), std::size_t{2});
    }

    // Holding the button must bring at least four notifications. After release, three repeat
    // intervals pass with none. All steps are +10 within 0..1000, so the position is 10 times the
    // count, for example 60 after six.
    void heldArrowRepeatsUntilReleased() {
        SpinWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.spin->SetRange32(0, 1000);
        w.spin->SetAccel({{0, 10}});
        NotificationLog log(*w.spin);
        QTest::mousePress(w.spin, Qt::LeftButton, {}, UpperArrow(*w.spin));
        QVERIFY(QTest::qWaitFor([&] { return log.seen.size() >= 4; }, 5000));
        QTest::mouseRelease(w.spin, Qt::LeftButton, {}, UpperArrow(*w.spin));
        const std::size_t afterRelease = log.seen.size();
        QTest::qWait(3 * SpinButton::kRepeatInterval);
        QCOMPARE(log.seen.size(), afterRelease);
        for (const UpDownNotification& n : log.seen) QCOMPARE(n.iDelta, 10);
        QCOMPARE(w.spin->GetPos32(), static_cast<std::int32_t>(10 * afterRelease));
    }

    // ---- ranged box -----------------------------------------------------------------------------

    void boxColoursItsText_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("text");
        // An invalid colour marks a row where the box keeps the window's own Base colour.
        QTest::addColumn<QColor>("expected");  // invalid: the default colours
        const QColor green = RangedCEdit::kInRangeColor, red = RangedCEdit::kOutOfRangeColor;
        QTest::newRow("maximum") << 10 << 600 << "600" << green;
        QTest::newRow("above") << 10 << 600 << "601" << red;
        QTest::newRow("zero in 0..60") << 0 << 60 << "0" << green;
        QTest::newRow("below") << 10 << 600 << "9" << red;
        QTest::newRow("negative") << 0 << 60 << "-5" << red;
        QTest::newRow("no digits") << 0 << 60 << "abc" << red;
        // Only the leading number counts: "12abc" reads as 12, which lies in 2..25.
        QTest::newRow("leading number") << 2 << 25 << "12abc" << green;
        // This value is 2 to the power of 32, one past the 32-bit unsigned range, and it is
        // coloured as out of range.
        QTest::newRow("beyond 32 bits") << 0 << 60 << "4294967296" << red;
        QTest::newRow("empty") << 0 << 60 << "" << QColor();
    }

    void boxColoursItsText() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QWidget window;
        SpinButton spin(&window);
        RecordingBeeper beeper;
        auto* box = new RangedCEdit(spin, minimum, maximum, 1, beeper, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // "7" is out of range for 10..600 and in range for 0..60 and 2..25, so every row starts
        // coloured. The repaints are needed because the colour is checked after painting.
        box->setText(QStringLiteral("7"));  // coloured first, so "empty" must undo a colour
        box->repaint();
        box->setText(text);
        box->repaint();
        const QColor base = box->palette().color(QPalette::Base);
        if (expected.isValid()) {
            QCOMPARE(base, expected);
            // The disabled Base colour is checked too, so a disabled box shows the same range
            // colour.
            QCOMPARE(box->palette().color(QPalette::Disabled, QPalette::Base), expected);
        } else {
            QCOMPARE(base, window.palette().color(QPalette::Base));
        }
    }

    void setValueClampsWithOneBeep_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<bool>("spinMoved");
        // 610 is clamped to 600 with one beep. Values below 10, including -1, become 10 with one
        // beep.
        QTest::newRow("maximum + step") << "600" << 610 << "600" << 1 << true;
        QTest::newRow("below minimum") << "" << 5 << "10" << 1 << true;
        QTest::newRow("negative") << "20" << -1 << "10" << 1 << true;
        QTest::newRow("in range") << "" << 300 << "300" << 0 << true;
        // When the shown text already reads as the value, the spin is not moved. "050" is still
        // rewritten as "50", and an out-of-range 601 that is already shown stays without a beep.
        QTest::newRow("already shown") << "50" << 50 << "50" << 0 << false;
        QTest::newRow("rewritten plainly") << "050" << 50 << "50" << 0 << false;
        QTest::newRow("out of range but shown") << "601" << 601 << "601" << 0 << false;
    }

    void setValueClampsWithOneBeep() {
        QFETCH(QString, shown);
        QFETCH(int, value);
        QFETCH(QString, expected);
        QFETCH(int, beeps);
        QFETCH(bool, spinMoved);
        SpinButton spin;
        RecordingBeeper beeper;
        RangedCEdit box(spin, 10, 600, 10, beeper);  // never shown: no repaint moves the spin
        // The first SetValue configures the spin. setText then sets the shown text without going
        // through SetValue, and the sentinel makes any spin move by the second SetValue visible.
        box.SetValue(100);
        box.setText(shown);
        constexpr std::int32_t kUntouched = 12345;
        spin.SetPos32(kUntouched);

        box.SetValue(value);
        QCOMPARE(box.text(), expected);
        QCOMPARE(beeper.count, beeps);
        QCOMPARE(spin.GetPos32(), spinMoved ? expected.toInt() : kUntouched);
    }

    // Before any SetValue, the spin has no buddy. The first call gives the spin the box's range, a
    // single acceleration entry of 0 seconds with the box's step of 10, and the box as its buddy.
    void firstSetValueConfiguresTheSpin() {
        SpinButton spin;
        RecordingBeeper beeper;
        RangedCEdit box(spin, 10, 600, 10, beeper);
        QVERIFY(!box.SpinConfigured());
        QCOMPARE(spin.Buddy(), nullptr);
        box.SetValue(60);
        QVERIFY(box.SpinConfigured());
        QCOMPARE(spin.Minimum(), 10);
        QCOMPARE(spin.Maximum(), 600);
        QCOMPARE(spin.Accel().size(), std::size_t{1});
        QCOMPARE(spin.Accel()[0].seconds, 0u);
        QCOMPARE(spin.Accel()[0].increment, 10);
        QCOMPARE(spin.Buddy(), &box);
    }

    void spinFollowsTypedTextOnRepaint() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* spin = new SpinButton;
        RecordingBeeper beeper;
        auto* box = new RangedCEdit(*spin, 10, 600, 10, beeper);
        layout->addWidget(box);
        layout->addWidget(spin);
        spin->setFixedSize(27, 59);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The box's SetValue configures the spin's range 10..600 and step 10, as
        // firstSetValueConfiguresTheSpin shows.
        box->SetValue(100);
        NotificationLog log(*spin);

        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("700"));
        box->repaint();
        QCOMPARE(spin->GetPos32(), 700);  // out of range, still followed
        // The lower arrow steps from the followed 700 by -10, and the position ends at 600, the
        // maximum. That is the value checked after the box is cleared.
        QTest::mouseClick(spin, Qt::LeftButton, {}, LowerArrow(*spin));
        QCOMPARE(log.seen.at(0).iPos, 700);

        box->clear();
        box->repaint();
        QCOMPARE(spin->GetPos32(), 600);  // an empty box leaves the spin alone
        // Neither the out-of-range text nor the step sounded a beep.
        QCOMPARE(beeper.count, 0);
    }

    // Two rounds of focusing the box and then the other edit must bring exactly two
    // kKillFocusNotification events to the window, one for each loss of focus.
    void everyFocusLossIsReportedToTheParent() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        SpinButton spin;
        RecordingBeeper beeper;
        auto* box = new RangedCEdit(spin, 0, 60, 1, beeper);
        auto* other = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(other);
        struct Counter : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == kKillFocusNotification) ++count;
                return false;
            }
        } counter;
        window.installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (int round = 0; round < 2; ++round) {
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
        }
        QCOMPARE(counter.count, 2);
        // Losing focus with an empty box does not fill in a value.
        QCOMPARE(box->text(), QString());
    }

    // ---- port combo box -------------------------------------------------------------------------

    void comboKeepsTheSortedOrderAndSelectsNothingByItself() {
        // Entries are inserted in plain string order, not by port number: uppercase sorts before
        // lowercase, and "COM10" sorts before "COM3" because '1' < '3'. Adding an entry never
        // selects anything.
        PortComboBox combo;
        for (const char* text : {"USB Serial Port (COM3)", "Communications Port (COM1)",
                                 "USB Serial Port (COM10)", "usb serial port (COM5)"}) {
            combo.AddString(QString::fromLatin1(text));
            QCOMPARE(combo.GetCurSel(), -1);
        }
        const QStringList expected{"Communications Port (COM1)", "USB Serial Port (COM10)",
                                   "USB Serial Port (COM3)", "usb serial port (COM5)"};
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(combo.GetLBText(i), expected[i]);

        // COM2 lands at index 1 and pushes COM3 from 2 to 3. The selection follows the entry, not
        // the index.
        combo.SetCurSel(2);
        combo.AddString(QStringLiteral("Communications Port (COM2)"));  // before the selection
        QCOMPARE(combo.GetLBText(combo.GetCurSel()), QStringLiteral("USB Serial Port (COM3)"));
        // After the insertion the list is COM1, COM2, COM10, COM3, com5, so the match that ignores
        // case is at index 4.
        QCOMPARE(combo.FindExactIgnoringCase(QStringLiteral("USB SERIAL PORT (com5)")), 4);
        // ResetContent empties the entries, the selection and the edit text together.
        combo.ResetContent();
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.GetCurSel(), -1);
        QCOMPARE(combo.currentText(), QString());
    }

    void comboReportsTheUsersChoiceOnlyAndDropDownComesFirst() {
        QWidget window;
        auto* combo = new PortComboBox(&window);
        combo->setGeometry(10, 10, 250, 30);
        combo->AddString(QStringLiteral("USB Serial Port (COM3)"));
        QSignalSpy choices(combo, &PortComboBox::SelChange);
        bool listVisibleAtDropDown = true;
        // DropDown must fire before the list view becomes visible, so a rebuild there is what the
        // popup shows.
        connect(combo, &PortComboBox::DropDown, combo, [&] {
            listVisibleAtDropDown = combo->view()->isVisible();
            // The drop-down handler rebuilds the list; the list then shows the new entries.
            combo->ResetContent();
            combo->AddString(QStringLiteral("USB Serial Port (COM3)"));
            combo->AddString(QStringLiteral("USB Serial Port (COM10)"));
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A selection made by the program is not reported through SelChange.
        combo->SetCurSel(0);
        QCOMPARE(choices.count(), 0);

        for (int round = 1; round <= 2; ++round) {  // the same entry twice: two notifications
            combo->showPopup();
            QVERIFY(!listVisibleAtDropDown);
            QAbstractItemView* list = combo->view();
            QTRY_VERIFY(list->isVisible());
            // After the rebuild the entries are COM10 and COM3 in that order, so row 1 is COM3,
            // the entry that was already selected.
            QCOMPARE(list->model()->rowCount(), 2);
            const QRect row = list->visualRect(list->model()->index(1, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            // Picking the already selected entry still counts as a choice, so the spy reaches 1
            // after the first round and 2 after the second.
            QTRY_COMPARE(choices.count(), round);
            QCOMPARE(combo->GetLBText(combo->GetCurSel()),
                     QStringLiteral("USB Serial Port (COM3)"));
        }
    }

    void typedTextNeverBecomesAnEntry() {
        QWidget window;
        auto* combo = new PortComboBox(&window);
        combo->AddString(QStringLiteral("USB Serial Port (COM3)"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The combo is editable, but typed text with Return is neither added as an entry nor
        // selected.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("COM99"));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->GetCurSel(), -1);
    }

    void entryToolTipShowsTheDevicePlainly() {
        PortComboBox combo;
        // The second argument is the device shown in the tooltip. AddString returns the sorted
        // index of the new entry.
        const int index = combo.AddString(QStringLiteral("Alias"), QStringLiteral("/dev/<b>x</b>"));
        const QString tip = combo.itemData(index, Qt::ToolTipRole).toString();
        // The device is HTML-escaped in the tooltip, so markup in it shows as text.
        QVERIFY(tip.contains(QStringLiteral("/dev/&lt;b&gt;x&lt;/b&gt;")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
    }

    // ---- beeper ---------------------------------------------------------------------------------

    void beepAskedForWhileOneSoundsIsDropped() {
        std::int64_t now = 0;
        int sounded = 0;
        // The beeper is given the sound to make and the clock to read, so the test controls time
        // through now.
        SystemBeeper beeper([&] { ++sounded; }, [&] { return now; });
        // A beep is dropped while an earlier one sounds: 100 and 499 fall within 500 of the beep
        // at 0, 600 and 999 within 500 of the one at 500, and 500 and 1000 sound because the
        // window has just ended.
        for (std::int64_t at : {0, 100, 499, 500, 600, 999, 1000}) {
            now = at;
            beeper.Beep();
        }
        QCOMPARE(sounded, 3);  // at 0, 500 and 1000
    }
};

}  // namespace orvane

// QTEST_MAIN supplies main, which creates the application object and runs every private slot. The
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(orvane::WidgetTests)
#include "test_widgets.moc"
