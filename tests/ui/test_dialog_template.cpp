// The three dialog templates against the widgets built from them, and what the main dialog does
// without a reader: its start-up look, focus, keys, resizing, display-only check boxes, the About
// box and the re-program dialog.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <memory>

#include "serial/open_failure.h"
#include "serial/serial_port.h"
#include "tests/support/reader_sim_process.h"
#include "tests/ui/ui_test_support.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/port_combo_box.h"
#include "ui/qt/ranged_edit.h"
#include "ui/qt/secondary_dialogs.h"
#include "ui/qt/spin_button.h"

namespace orvane {
namespace {

using resources::ControlKind;

// Maps each template control kind to the Qt class the builder must produce for it. Label, Picture
// and Icon all become a QLabel, and an Edit may be either a single-line or a multi-line editor.
// Every listed kind returns inside the switch, so the trailing false is reached only for a value
// outside the enum.
bool IsKind(QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
            return qobject_cast<QPushButton*>(widget);
        case ControlKind::Label:
        case ControlKind::Picture:
        case ControlKind::Icon:
            return qobject_cast<QLabel*>(widget);
        case ControlKind::Edit:
            return qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
        case ControlKind::ComboBox:
            return qobject_cast<PortComboBox*>(widget);
        case ControlKind::CheckBox:
            return qobject_cast<DisplayCheckBox*>(widget);
        case ControlKind::GroupBox:
            return qobject_cast<QGroupBox*>(widget);
        case ControlKind::Spin:
            return qobject_cast<SpinButton*>(widget);
    }
    return false;
}

// Tries QAbstractButton first, which covers both push buttons and check boxes, then label, group
// title and the two editors. Spins and combo boxes give an empty string, so their template rows
// must carry empty text for the row-by-row comparison to pass.
QString ShownText(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return box->toPlainText();
    return {};
}

/// The widgets reached with Tab from `first`, in order, until the chain comes round.
QList<QWidget*> TabChain(QWidget* first, const QSet<QWidget*>& among) {
    // The result always begins with `first`, whatever its focus policy. Qt's focus chain is
    // circular, so the walk ends when it comes back to `first`. Widgets outside `among` (the
    // dialog itself, inner parts of compound widgets) and widgets without TabFocus are left out.
    QList<QWidget*> chain{first};
    for (QWidget* w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain()) {
        if (among.contains(w) && (w->focusPolicy() & Qt::TabFocus)) chain.append(w);
    }
    return chain;
}

/// Runs `check` on the first modal dialog or popup that opens, then closes it with Escape.
void WhenModalOpens(std::function<void(QWidget*)> check) {
    // The timer has no parent and deletes itself once it has found a window. Polling is needed
    // because the caller's next click or key starts a modal event loop that does not return until
    // the window closes, so `check` can only run from timeouts handled inside that loop. Closing
    // the window is up to `check`; if it never closes it, the caller stays blocked.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        // Popups are looked for first, because a context menu is a popup and not a modal widget.
        QWidget* open = QApplication::activePopupWidget();
        if (!open) open = QApplication::activeModalWidget();
        // Nothing is open yet, so keep polling on the next timeout.
        if (!open) return;
        // Stopped before `check` runs, because `check` may open another modal window whose event
        // loop would keep serving this timer and hand it the new window a second time.
        poll->stop();
        poll->deleteLater();
        check(open);
    });
    poll->start(10);
}

/// Why the text of a label, check box, push button or group box does not fit its widget, measured
/// with the widget's own font and layout; empty when it fits.
QString Clipping(QWidget* widget) {
    // Uses the widget's own font, so a face chosen with ScopedDialogFace is what gets measured.
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty()) return {};
        // contentsRect excludes the frame and margins, so it is the area the text actually has.
        const QRect area = label->contentsRect();
        // heightForWidth gives the height the wrapped text needs at this width. For example, two
        // 15 px lines need 30 px, and in a 20 px area the bottom line is cut off.
        if (label->heightForWidth(area.width()) > area.height())
            return QStringLiteral("wraps to %1 px in %2")
                .arg(label->heightForWidth(area.width()))
                .arg(area.height());
        // Even when the height fits, a word wider than the area cannot be broken by word wrap and
        // runs past the edge. Splitting on spaces follows the points where wrapping may break.
        for (const QString& word : label->text().split(QLatin1Char(' '))) {
            if (metrics.horizontalAdvance(word) > area.width())
                return QStringLiteral("\"%1\" is wider than %2 px").arg(word).arg(area.width());
        }
        return {};
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // sizeHint counts the indicator, the spacing and the text, so a hint wider than the widget
        // means the text is cut.
        if (box->sizeHint().width() > box->width())
            return QStringLiteral("needs %1 px in %2")
                .arg(box->sizeHint().width())
                .arg(box->width());
        return {};
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The option is filled from the button's own state, so subElementRect returns the area
        // inside this style's bevel and padding.
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect area =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // Both the text width and a single line's height must fit, but the message reports only
        // the width.
        if (metrics.horizontalAdvance(button->text()) > area.width() ||
            metrics.height() > area.height())
            return QStringLiteral("needs %1 px in %2")
                .arg(metrics.horizontalAdvance(button->text()))
                .arg(area.width());
        return {};
    }
    // Only TemplateGroupBox provides TitleRect; a plain QGroupBox gets no check. Because right()
    // is the last pixel column, anything at or past width() lies outside the widget.
    if (auto* group = qobject_cast<TemplateGroupBox*>(widget)) {
        if (group->TitleRect().right() >= group->width()) return QStringLiteral("title too wide");
        return {};
    }
    // Edits, spins, combo boxes and pictures are not measured.
    return {};
}

/// Every dialog built while it lives uses `face`.
struct ScopedDialogFace {
    // The destructor resets the override, so a face set for one data row does not carry into the
    // next row or test.
    explicit ScopedDialogFace(const QString& face) { SetDialogFaceOverride(face); }
    ~ScopedDialogFace() { SetDialogFaceOverride({}); }
};

/// A main dialog that finds no port at all.
struct PortlessDialog {
    // Members are initialised in declaration order, so home, noPorts and beeper exist before
    // `dialog` is built from Options(), which reads noPorts and takes beeper's address. Declaring
    // `dialog` earlier would pass it unbuilt objects. OnInitDialog runs here, so every test starts
    // from the start-up state before show().
    PortlessDialog() : dialog(Options()) { dialog.OnInitDialog(); }
    // The port sources come from NoKernelPorts, which is why this dialog finds no port. The beeper
    // records beeps so that tests can count them.
    OrvaneSetupDlg::Options Options() {
        OrvaneSetupDlg::Options options;
        options.ports = noPorts.Sources();
        options.beeper = &beeper;
        return options;
    }
    QWidget* Control(int id) { return dialog.Control(id); }

    testing::ScopedDataHome home;
    testing::NoKernelPorts noPorts;
    testing::RecordingBeeper beeper;
    OrvaneSetupDlg dialog;
};

}  // namespace

// A Qt Test class: each private slot is one test, and a slot ending in `_data` supplies the rows
// for the test of the same name.
class DialogTemplateTests : public QObject {
    Q_OBJECT

private slots:
    // Each row names the template whose dialog is to be built.
    void controlsMatchTheirTemplate_data() {
        QTest::addColumn<int>("templateId");
        QTest::newRow("main dialog") << resources::kMainDialogTemplate;
        QTest::newRow("About box") << resources::kAboutDialogTemplate;
        QTest::newRow("re-program dialog") << resources::kReprogramDialogTemplate;
    }

    // Compares the built dialog with its table row by row. The i-th built control must come from
    // the i-th row, so Controls() must keep the table's order.
    void controlsMatchTheirTemplate() {
        QFETCH(int, templateId);
        testing::ScopedDataHome home;
        // Declared before `dialog`, so it outlives the re-program dialog that receives it. Locals
        // are destroyed in reverse order.
        SerialPort port;
        std::unique_ptr<QDialog> dialog;
        std::vector<BuiltControl> controls;
        const resources::DialogTemplate* table = nullptr;
        if (templateId == resources::kMainDialogTemplate) {
            // OnInitDialog is not called here, so what is compared is the state the template alone
            // gives.
            auto main = std::make_unique<OrvaneSetupDlg>();
            // The control list is taken before ownership moves into the QDialog pointer, which has
            // no Controls().
            controls = main->Controls();
            dialog = std::move(main);
            table = &resources::MainDialogTemplate();
        } else if (templateId == resources::kAboutDialogTemplate) {
            auto about = std::make_unique<CAboutDlg>();
            controls = about->Controls();
            dialog = std::move(about);
            table = &resources::AboutDialogTemplate();
        } else {
            auto reprogram = std::make_unique<OrvaneReprogramDlg>(port);
            controls = reprogram->Controls();
            dialog = std::move(reprogram);
            table = &resources::ReprogramDialogTemplate();
        }
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8(table->caption));
        // Template sizes are in dialog units, converted separately on each axis, and the window
        // must match the converted size exactly.
        QCOMPARE(dialog->size(), QSize(DluToPixelsX(table->width), DluToPixelsY(table->height)));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The counts must be equal before the table is indexed with the same i below.
        QCOMPARE(controls.size(), table->controls.size());

        QSet<QWidget*> controlWidgets;
        QList<QWidget*> expectedTabOrder;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const resources::ControlTemplate& row = table->controls[i];
            QWidget* widget = controls[i].widget;
            // The 1-based row number and the row's text, used as the failure message so the
            // failing row can be found.
            const QByteArray where = QByteArray::number(static_cast<int>(i + 1)) + " " + row.text;
            // Every control must be a direct child of the dialog; the stacking check below walks
            // only dialog->children().
            QVERIFY2(widget->parentWidget() == dialog.get(), where);
            QVERIFY2(IsKind(widget, row.kind), where);
            // The controlId property carries the template id and is what lookups by id rely on.
            QCOMPARE(widget->property("controlId").toInt(), row.id);
            QCOMPARE(ShownText(widget), QString::fromUtf8(row.text));
            const QRect expected = ControlRect(row);
            // A combo box's template height includes its drop-down list, so the closed widget is
            // shorter; only its position and width are pinned.
            if (row.kind == ControlKind::ComboBox) {
                QCOMPARE(widget->pos(), expected.topLeft());
                QCOMPARE(widget->width(), expected.width());
                QVERIFY(widget->height() < expected.height());  // closed, not dropped
            } else {
                QCOMPARE(widget->geometry(), expected);
            }
            // A widget takes Tab focus exactly when its row has kTabStop. The tab stops are
            // gathered in table order.
            QCOMPARE(bool(widget->focusPolicy() & Qt::TabFocus),
                     bool(row.styles & resources::kTabStop));
            if (row.styles & resources::kTabStop) expectedTabOrder.append(widget);
            controlWidgets.insert(widget);
        }
        // Starting at the first tab stop, the focus chain must visit the rest in table order. This
        // relies on every template having at least one tab-stop row.
        QCOMPARE(TabChain(expectedTabOrder.first(), controlWidgets), expectedTabOrder);

        // Group boxes lie under every other control and let clicks through.
        bool otherSeen = false;
        // For sibling widgets, children() order is stacking order from bottom to top (raise()
        // moves a widget to the end). So every group box has to appear before any other control.
        for (QObject* child : dialog->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || !controlWidgets.contains(widget)) continue;
            if (qobject_cast<QGroupBox*>(widget)) {
                QVERIFY(!otherSeen);
                QVERIFY(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
            } else {
                otherSeen = true;
            }
        }
    }

    // Every label, check box, button and group-box title of the three windows fits its rectangle
    // in the font the program chose, for the default face and each face of the list that is
    // installed. CTest runs it with a fontconfig file of its own (fonts.conf.in): the faces of
    // fonts-liberation2 alone, so it measures the same on every machine; Liberation Sans, which
    // scripts/deps.sh installs, is never skipped.
    void everyTextFitsItsControl_data() {
        // The default row uses the family the font database actually resolves for the system font,
        // not a requested name.
        QTest::addColumn<QString>("face");
        QTest::newRow("default face")
            << QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        for (const char* face : {"Tahoma", "Microsoft Sans Serif", "Liberation Sans", "Arimo",
                                 "Arial", "Nimbus Sans", "Helvetica"}) {
            QTest::newRow(face) << QString::fromLatin1(face);
        }
    }

    // One face must be present and fails the row when it is missing; any other face that is absent
    // is skipped.
    void everyTextFitsItsControl() {
        QFETCH(QString, face);
        if (face == QLatin1String("Liberation Sans")) {
            QVERIFY2(QFontDatabase::hasFamily(face), "fonts-liberation2 is not installed");
        } else if (!QFontDatabase::hasFamily(face)) {
            QSKIP("face not installed");
        }
        // Set before any dialog is built and held until the function ends, so all three windows
        // use the face.
        ScopedDialogFace chosen(face);
        // The family actually matched for the requested face, which can differ from the name when
        // the font system substitutes another. Widget fonts are compared against this.
        const QString resolved = QFontInfo(QFont(face)).family();
        // Built through PortlessDialog, so the main window is measured in its start-up state.
        PortlessDialog main;
        SerialPort port;
        CAboutDlg about;
        OrvaneReprogramDlg reprogram(port);
        // Controls() must return a reference for its address to be taken here; the pointers stay
        // valid while the three dialogs live.
        const std::pair<const char*, const std::vector<BuiltControl>*> windows[] = {
            {"main", &main.dialog.Controls()},
            {"About", &about.Controls()},
            {"re-program", &reprogram.Controls()}};
        for (const auto& [window, controls] : windows) {
            for (const BuiltControl& entry : *controls) {
                QWidget* widget = entry.widget;
                QCOMPARE(QFontInfo(widget->font()).family(), resolved);
                const QString clipped = Clipping(widget);
                // The message names the window, the text, the font's pixel size and the reason
                // from Clipping.
                QVERIFY2(clipped.isEmpty(),
                         qPrintable(QStringLiteral("%1 window, \"%2\" at %3 px: %4")
                                        .arg(window, ShownText(widget))
                                        .arg(widget->font().pixelSize())
                                        .arg(clipped)));
            }
        }
        // Whatever the face, one text line must fit the dialog font's cell height, and the window
        // keeps its fixed pixel size, because its geometry comes from the template and not from
        // the font.
        const QFontMetrics metrics(main.Control(kExitButton)->font());
        QVERIFY(metrics.height() <= OrvaneSetupDlg::kDialogFontCellHeight);
        QCOMPARE(main.dialog.geometry().size(), QSize(1178, 650));
    }

    // A screen reader announces each box and spin with its label's text and unit.
    void boxesAndSpinsAreAnnouncedWithLabelAndUnit() {
        // An edit and its spin share the label's name and unit. Boxes without a unit must announce
        // an empty description.
        PortlessDialog d;
        const struct {
            int id;
            const char* name;
            const char* unit;
        } expected[] = {
            {kFirmwareVersionEdit, "Firmware Version", ""},
            {kFirmwareCrcEdit, "Firmware CRC", ""},
            {kModuleVersionEdit, "KT-330/340 Version", ""},
            {kPortCombo, "Port", ""},
            {kLogEdit, "Log", ""},
            {kRadioPowerEdit, "Radio Power", "dBm"},
            {kRadioPowerSpin, "Radio Power", "dBm"},
            {kQueryPeriodEdit, "Timed Interval", "msec"},
            {kQueryPeriodSpin, "Timed Interval", "msec"},
            {kBufferPeriodEdit, "Buffer Period", "sec"},
            {kBufferPeriodSpin, "Buffer Period", "sec"},
            {kPulseWidthEdit, "Pulse Width", "usec"},
            {kPulseWidthSpin, "Pulse Width", "usec"},
            {kPulsePeriodEdit, "Pulse Period", "usec"},
            {kPulsePeriodSpin, "Pulse Period", "usec"},
            {kAntipassbackPeriodEdit, "AntiPassback Period", "sec"},
            {kAntipassbackPeriodSpin, "AntiPassback Period", "sec"},
        };
        for (const auto& control : expected) {
            // queryAccessibleInterface gives null when there is no interface; the control's name
            // serves as the failure message.
            QAccessibleInterface* announced =
                QAccessible::queryAccessibleInterface(d.Control(control.id));
            QVERIFY2(announced, control.name);
            QCOMPARE(announced->text(QAccessible::Name), QString::fromUtf8(control.name));
            QCOMPARE(announced->text(QAccessible::Description), QString::fromUtf8(control.unit));
        }
    }

    // The frame's top line runs through the middle of the title, on the template's rectangle.
    void groupBoxFrameStartsAtItsTitle() {
        PortlessDialog d;
        // Shown and exposed, so that grab() renders with the live style.
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
        for (const BuiltControl& entry : d.dialog.Controls()) {
            auto* group = qobject_cast<TemplateGroupBox*>(entry.widget);
            if (!group) continue;
            const QImage picture = group->grab().toImage();
            // Samples a column halfway between the title's right end and the widget's right edge,
            // where the top line runs but no title text lies. For example, a title ending at 80 in
            // a 300 px box gives column 190.
            const int middle = (group->TitleRect().right() + picture.width()) / 2;
            // The pixel in the vertical middle of that column is taken as the background inside
            // the frame.
            const QRgb background = picture.pixel(middle, picture.height() / 2);
            int topLine = -1;
            // Scans down from the top for the first pixel that differs from the background; that
            // row is the frame's top line.
            for (int y = 0; y < picture.height() && topLine < 0; ++y) {
                if (picture.pixel(middle, y) != background) topLine = y;
            }
            // The line must lie within 2 px of half the font height. For example, a height of 17
            // gives 8, so rows 6 to 10 are accepted.
            const int halfLine = group->fontMetrics().height() / 2;
            QVERIFY2(topLine >= halfLine - 2 && topLine <= halfLine + 2,
                     qPrintable(group->title() + QStringLiteral(": top line at %1").arg(topLine)));
            // The title starts on the template rectangle's top, so the frame sits lower inside the
            // same rectangle instead of the widget being moved down.
            QCOMPARE(group->TitleRect().top(), 0);
        }
    }

    // Our own explanations in the Log box (the advice without a port, a reason a port did not
    // open) come in lines that fit the box: while disconnected it cannot be scrolled.
    void logBoxExplanationsFitItsWidth() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
        auto* log = static_cast<QPlainTextEdit*>(d.Control(kLogEdit));
        // The text width the box has: the viewport width less the document margin on both sides.
        const int width =
            log->viewport()->width() - 2 * static_cast<int>(log->document()->documentMargin());
        // Joining lines with spaces and collapsing whitespace lets mustShow match whatever the
        // wrap points are; each line is then measured separately against the width.
        const auto check = [&](const QString& mustShow) {
            const QString shown = log->toPlainText();
            QVERIFY2(shown.startsWith(QStringLiteral("Disconnected from Reader\n\n")),
                     qPrintable(shown));
            QVERIFY2(QString(shown)
                         .replace(QLatin1Char('\n'), QLatin1Char(' '))
                         .simplified()
                         .contains(mustShow),
                     qPrintable(shown));
            for (const QString& line : shown.split(QLatin1Char('\n'))) {
                QVERIFY2(log->fontMetrics().horizontalAdvance(line) <= width,
                         qPrintable(line + QStringLiteral(" (%1 px)").arg(width)));
            }
        };
        // With no port, the start-up text must give this advice.
        check(QStringLiteral("Plug in the reader, then open the Port list"));
        const auto showFailure = [&](std::uint32_t error, const std::string& path) {
            // ExplainOpenFailure turns an errno value and a path into the text shown under the
            // heading.
            d.dialog.ShowLog({L"Disconnected from Reader", ExplainOpenFailure(error, path)});
        };
        // A path much longer than the box must still come out in lines that fit.
        showFailure(EACCES, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4.2:1.0-port0");
        check(QStringLiteral("You may not open /dev/serial/by-path/"));
        // The same check with a short path and a different error.
        showFailure(EBUSY, "/dev/ttyUSB0");
        check(QStringLiteral("/dev/ttyUSB0 is in use by another program."));
    }

    // A refused "Set Parameters" tells which box, its range and unit in a message box, then puts
    // the focus on that box; nothing is sent.
    void refusedSetParametersExplainsAndFocusesTheBox() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        // Every ranged box gets its minimum, so Radio Power is the only box out of range and the
        // one that gets refused.
        for (const ParameterRange& range : kParameterRanges) {
            d.dialog.EnableControl(range.editId, true);
            d.dialog.SetRangedValue(range.editId, range.minimum);
        }
        auto* radioPower = static_cast<QLineEdit*>(d.Control(kRadioPowerEdit));
        // 300 lies above the range named in the expected message.
        radioPower->setText(QStringLiteral("300"));
        auto* setParameters = static_cast<QPushButton*>(d.Control(kSetParametersButton));
        setParameters->setEnabled(true);
        QString shown;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The message text and icon are read before Return closes the box; the click below blocks
        // inside the box's modal loop until then.
        WhenModalOpens([&](QWidget* open) {
            if (auto* box = qobject_cast<QMessageBox*>(open)) {
                shown = box->text();
                icon = box->icon();
            }
            QTest::keyClick(open, Qt::Key_Return);
        });
        QTest::mouseClick(setParameters, Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("Radio Power must be a whole number from 2 to 25 dBm."));
        QCOMPARE(icon, QMessageBox::Warning);
        // Focus returns to the refused box with its text selected, so typing replaces it.
        QCOMPARE(d.dialog.focusWidget(), static_cast<QWidget*>(radioPower));
        QCOMPARE(radioPower->selectedText(), QStringLiteral("300"));
        QVERIFY(setParameters->isEnabled());
        // The link is left in its start-up state and has sent no message.
        QVERIFY(d.dialog.Link().Dirty() && d.dialog.Link().ChangesSent());
        QCOMPARE(d.dialog.Link().MessagesSent(), std::uint64_t{0});
    }

    void mainTemplateAnchors() {
        // A few rows checked against fixed numbers, so that a slip in the table shows.
        const resources::DialogTemplate& table = resources::MainDialogTemplate();
        // ControlRect converts a row's dialog units to pixels; these fixed pixel rectangles pin
        // both the table and the conversion.
        QCOMPARE(table.controls.size(), std::size_t{49});
        QCOMPARE(table.controls.front().id, 2);  // Exit comes first: it takes the focus
        QCOMPARE(ControlRect(table.controls.front()), QRect(966, 593, 75, 37));
        QCOMPARE(ControlRect(*table.Find(kLogEdit)), QRect(834, 37, 321, 449));
        QCOMPARE(ControlRect(*table.Find(kLogo)), QRect(17, 18, 371, 158));
        QCOMPARE(resources::AboutDialogTemplate().controls[1].text,
                 std::string_view("Orvane Setup App, Version 1.3"));
    }

    void startsInTheDisconnectedLookWithFocusOnExit() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        // Exit is the first row of the main template and receives the initial focus.
        QCOMPARE(QApplication::focusWidget(), d.Control(kExitButton));

        // No port: below the line, what to do.
        const std::wstring log = d.dialog.GetText(kLogEdit);
        // The heading, a blank line, then the advice for when no port is chosen.
        QVERIFY(log.starts_with(L"Disconnected from Reader\n\nNo reader port is chosen.\n"));
        QVERIFY(!static_cast<QCheckBox*>(d.Control(kConnectedCheck))->isChecked());
        // Only these three controls are enabled at start-up. Rows without an id, which may share
        // kNoId, and the logo are left out of the check.
        const QSet<int> enabled{kPortCombo, kExitButton, kConnectedCheck};
        for (const BuiltControl& entry : d.dialog.Controls()) {
            const int id = entry.control->id;
            if (id == resources::kNoId || id == kLogo) continue;
            // The failure message is the control's id.
            QVERIFY2(entry.widget->isEnabled() == enabled.contains(id), QByteArray::number(id));
        }
        QVERIFY(d.dialog.Link().Dirty() && d.dialog.Link().ChangesSent());
        QVERIFY(!d.dialog.TickTimerActive());  // no port, no tick
        // The window must carry an icon.
        QVERIFY(!d.dialog.windowIcon().isNull());

        const QFontMetrics metrics(d.Control(kExitButton)->font());
        QVERIFY(metrics.height() <= OrvaneSetupDlg::kDialogFontCellHeight);
        // The font's line height lies within 3 px below the cell height.
        QVERIFY(metrics.height() >= OrvaneSetupDlg::kDialogFontCellHeight - 3);
        QCOMPARE(d.dialog.geometry().size(), QSize(1178, 650));  // the font changed no geometry
    }

    // Each box is enabled by hand, so a refused click cannot be put down to a disabled widget;
    // only SetCheck changes the shown state.
    void checkBoxesOnlyDisplay() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        for (int id : {kConnectedCheck, kAntiPassbackCheck}) {
            auto* box = static_cast<QCheckBox*>(d.Control(id));
            box->setEnabled(true);
            for (bool checked : {false, true}) {
                d.dialog.SetCheck(id, checked);
                // Clicks 6 px from the left, at mid height, to land on the indicator.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                QCOMPARE(box->isChecked(), checked);
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
                QCOMPARE(box->isChecked(), checked);
            }
        }
    }

    void resizingMovesOnlyConnectedAndAntiPassback() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
        QHash<QWidget*, QRect> before;
        for (const BuiltControl& entry : d.dialog.Controls())
            before[entry.widget] = entry.widget->geometry();
        for (QSize change : {QSize(120, 45), QSize(-30, -20)}) {
            // Every resize is made from the base size. For example, a follower at (900,600) moves
            // to (1020,645), then to (870,580) after the second change.
            d.dialog.resize(QSize(1178, 650) + change);
            // Waits, because the window system may apply a top-level resize after the call
            // returns.
            QTRY_COMPARE(d.dialog.size(), QSize(1178, 650) + change);
            for (const BuiltControl& entry : d.dialog.Controls()) {
                // Controls that follow the lower-right corner move by the same amount and keep
                // their size; every other control stays where it was.
                const bool follows = resources::FollowsLowerRightCorner(entry.control->id);
                const QRect expected =
                    follows ? before[entry.widget].translated(change.width(), change.height())
                            : before[entry.widget];
                QCOMPARE(entry.widget->geometry(), expected);
            }
        }
    }

    void keysAndButtonsEndTheDialog_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");  // -1: still running
        // Each row is an action and the expected result code; -1 means the dialog must still be
        // open.
        QTest::newRow("Exit") << "click Exit" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "Escape in port field" << int(QDialog::Rejected);
        QTest::newRow("close box") << "close" << int(QDialog::Rejected);
        QTest::newRow("Enter in the Log box") << "Enter in Log" << int(QDialog::Accepted);
        QTest::newRow("Enter in the port field") << "Enter in port field" << int(QDialog::Accepted);
        QTest::newRow("Enter on a focused button") << "Enter on Pause" << -1;
        QTest::newRow("Enter on focused Exit") << "Enter on Exit" << int(QDialog::Rejected);
    }

    void keysAndButtonsEndTheDialog() {
        QFETCH(QString, action);
        QFETCH(int, result);
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        // Started by hand, so that the test can see the dialog stop it when it ends.
        d.dialog.StartTickTimer();
        // The editable combo's own line edit is what receives the keys.
        auto* portField = static_cast<PortComboBox*>(d.Control(kPortCombo))->lineEdit();
        // Log and Pause are enabled so that they can take focus.
        d.dialog.EnableControl(kLogEdit, true);
        d.dialog.EnableControl(kPauseButton, true);

        if (action == "click Exit") {
            QTest::mouseClick(d.Control(kExitButton), Qt::LeftButton);
        } else if (action == "Escape in port field") {
            portField->setFocus();
            QTest::keyClick(portField, Qt::Key_Escape);
        } else if (action == "close") {
            d.dialog.close();
        } else if (action == "Enter in Log") {
            d.Control(kLogEdit)->setFocus();
            QTest::keyClick(d.Control(kLogEdit), Qt::Key_Return);
            // The Log text still begins with its heading, so Return ended the dialog rather than
            // editing the box.
            QVERIFY(d.dialog.GetText(kLogEdit).starts_with(L"Disconnected from Reader\n"));
        } else if (action == "Enter in port field") {
            portField->setFocus();
            QTest::keyClick(portField, Qt::Key_Enter);
        } else {
            // The two remaining rows: Return on a focused Exit or on a focused Pause.
            QWidget* button = d.Control(action == "Enter on Exit" ? kExitButton : kPauseButton);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
        }
        // A dialog that is still running keeps its tick; one that has ended is hidden with the
        // row's result.
        if (result < 0) {
            QVERIFY(d.dialog.isVisible());
            QVERIFY(d.dialog.TickTimerActive());
        } else {
            QVERIFY(!d.dialog.isVisible());
            QCOMPARE(d.dialog.result(), result);
            QVERIFY(!d.dialog.TickTimerActive());  // the tick ends with the dialog
        }
    }

    void boxesTakeOnlyDigitsWhenTyped() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        auto* box = static_cast<QLineEdit*>(d.Control(kRadioPowerEdit));
        box->setEnabled(true);
        box->setFocus();
        // Letters, the minus sign, the space and the dot are dropped, so "1a-2 ." becomes "12".
        QTest::keyClicks(box, QStringLiteral("1a-2 ."));
        QCOMPARE(box->text(), QStringLiteral("12"));
        auto* crc = static_cast<QLineEdit*>(d.Control(kFirmwareCrcEdit));
        // The CRC box cannot be typed into at all.
        QVERIFY(crc->isReadOnly());
    }

    void extremeTypedNumbersStepBackIntoRange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("up");
        // Values at and beyond the 32-bit integer range, each paired with a spin direction.
        QTest::newRow("below 32 bits, down") << "-99999999999" << false;
        QTest::newRow("lowest 32-bit number, up") << "-2147483648" << true;
        QTest::newRow("beyond 32 bits, up") << "99999999999999999999" << true;
        QTest::newRow("highest 32-bit number, down") << "2147483647" << false;
    }

    void extremeTypedNumbersStepBackIntoRange() {
        QFETCH(QString, typed);
        QFETCH(bool, up);
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
        // Starts from a valid 10 and enables the spin so it accepts clicks.
        d.dialog.SetRangedValue(kRadioPowerEdit, 10);
        d.dialog.EnableControl(kRadioPowerSpin, true);
        auto* box = static_cast<RangedCEdit*>(d.Control(kRadioPowerEdit));
        auto* spin = static_cast<SpinButton*>(d.Control(kRadioPowerSpin));
        // setText goes around the key filter, the way a paste would.
        box->setText(typed);  // as pasted
        box->repaint();
        // A click in the upper quarter steps up, one in the lower quarter steps down.
        QTest::mouseClick(
            spin, Qt::LeftButton, {},
            QPoint(spin->width() / 2, up ? spin->height() / 4 : spin->height() * 3 / 4));
        // Whatever the direction, the result lies in the box's range and the spin's 32-bit
        // position agrees with it.
        const int shown = box->text().toInt();
        QVERIFY(shown >= box->Minimum() && shown <= box->Maximum());
        QCOMPARE(spin->GetPos32(), shown);
        // Exactly one beep is recorded for the one click.
        QCOMPARE(d.beeper.count, 1);
    }

    void aboutBoxOpensFromTheHelpKey() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        QString caption, label;
        bool iconCellEmpty = false;
        // Reads the About box's caption, its label from row 1 and its icon from row 0, then closes
        // it with Escape.
        WhenModalOpens([&](QWidget* open) {
            auto* about = qobject_cast<CAboutDlg*>(open);
            if (about) {
                caption = about->windowTitle();
                label = static_cast<QLabel*>(about->Controls()[1].widget)->text();
                const QLabel* icon = static_cast<QLabel*>(about->Controls()[0].widget);
                iconCellEmpty = icon->pixmap().isNull();
            }
            QTest::keyClick(open, Qt::Key_Escape);
        });
        // F1 goes to the focused Exit button, and keyClick stays blocked in the About box's modal
        // loop until Escape closes it.
        QTest::keyClick(d.Control(kExitButton), Qt::Key_F1);
        QCOMPARE(caption, QStringLiteral("About OrvaneApp"));
        QCOMPARE(label, QStringLiteral("Orvane Setup App, Version 1.3"));
        QVERIFY(iconCellEmpty);
        QVERIFY(d.dialog.isVisible());  // the main dialog goes on
        // No modal window is left open after About closes.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void contextMenuEndsWithTheAboutItem() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        QStringList items;
        bool aboutOpened = false;
        // Records the menu's items, then arms a second watcher for the About box before triggering
        // the last item.
        WhenModalOpens([&](QWidget* open) {
            auto* menu = qobject_cast<QMenu*>(open);
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            WhenModalOpens([&](QWidget* about) {
                aboutOpened = qobject_cast<CAboutDlg*>(about) != nullptr;
                static_cast<QDialog*>(about)->accept();
            });
            // The About box's modal loop may start inside trigger(), and only the watcher armed
            // just above can reach it there.
            menu->actions().last()->trigger();
            menu->close();
        });
        // Sent directly with local and global positions, just as a right click would be.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 620),
                                d.dialog.mapToGlobal(QPoint(500, 620)));
        QApplication::sendEvent(&d.dialog, &event);
        // Waits, because the watchers run from timer events.
        QTRY_VERIFY(aboutOpened);
        QCOMPARE(items.size() >= 2, true);
        // The last item is the About entry and the one before it is a separator.
        QCOMPARE(items.last(), QString::fromWCharArray(resources::kAboutMenuText));
        QCOMPARE(items[items.size() - 2], QStringLiteral("-"));
    }

    void reprogramIsNeverOfferedButExists() {
        PortlessDialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        auto* button = static_cast<QPushButton*>(d.Control(kReprogramButton));
        // The button starts disabled, and even when enabled its click opens no window.
        QVERIFY(!button->isEnabled());
        button->setEnabled(true);  // even enabled, its click does nothing
        button->click();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QString caption;
        WhenModalOpens([&](QWidget* open) {
            caption = open->windowTitle();
            static_cast<QDialog*>(open)->reject();
        });
        // OnReprogram opens the dialog directly; its caption is compared exactly, trailing space
        // included.
        d.dialog.OnReprogram();
        QCOMPARE(caption, QStringLiteral("Re-program Orvane "));
    }
};

}  // namespace orvane

// QTEST_MAIN creates the application and runs every slot. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(orvane::DialogTemplateTests)
#include "test_dialog_template.moc"
