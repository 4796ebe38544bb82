/*
 * Builds the main window from its resource template and serves as the surface the LinkController
 * drives. Port, timer, button and spin events reach the link through the handlers here. The link
 * answers through the control accessors: text, checks, ranged values, the port list, the tick
 * timer, the beep, message boxes and the log. The constructor builds the widgets, binds them, then
 * makes the link; DoModal runs OnInitDialog before exec. Log writes made during a tick are held,
 * and only the last is rendered when the tick ends.
 */
#include "ui/qt/main_dialog.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

#include "link/parameter_ranges.h"
#include "link/text_fitting.h"
#include "resources/dialog_templates.h"
#include "ui/qt/artwork_images.h"
#include "ui/qt/beeper.h"
#include "ui/qt/box_text.h"
#include "ui/qt/port_combo_box.h"
#include "ui/qt/ranged_edit.h"
#include "ui/qt/secondary_dialogs.h"

namespace orvane {

namespace {

// Null when the widget is null or of another type.
template <typename Widget>
Widget* As(QWidget* widget) {
    return qobject_cast<Widget*>(widget);
}

}  // namespace

// `beeper` refers to the beeper in Options when one is given, and otherwise to the SystemBeeper
// made here.
OrvaneSetupDlg::OrvaneSetupDlg(Options dialogOptions, QWidget* parent)
    : QDialog(parent),
      options(std::move(dialogOptions)),
      ownBeeper(options.beeper ? nullptr : std::make_unique<SystemBeeper>()),
      beeper(options.beeper ? *options.beeper : *ownBeeper),
      icon(ProgramIcon()) {
    // The spins are made before the boxes that step them.
    for (SpinButton*& spin : spins) spin = new SpinButton(this);
    setWindowFlags(DialogFrameFlags(Qt::Window));
    TemplateBuildOptions build;
    // Through this factory the template builder gets the prebuilt spins and RangedCEdit boxes for
    // parameter controls; MakeControl returns null for every other control.
    build.factory = [this](const resources::ControlTemplate& control, QWidget* dialog) {
        return MakeControl(control, dialog);
    };
    build.images = ResourcePixmap;
    build.defaultButtons = false;  // Enter is handled in eventFilter
    controls = BuildTemplate(*this, resources::MainDialogTemplate(), build);
    // The size right after building is the base from which resizeEvent measures the move of the
    // corner followers.
    templateSize = size();
    BindControls();
    link = std::make_unique<LinkController>(*this, options.clock);
    link->SetAliasFolder(options.ports.aliasFolder);
    // Uses the pointers set by BindControls; its lambdas call through `link`.
    ConnectHandlers();
}

OrvaneSetupDlg::~OrvaneSetupDlg() {
    // The timer stops first so that no tick arrives while the link is being destroyed.
    tickTimer.stop();
    link.reset();  // closes the port before the widgets go
}

QWidget* OrvaneSetupDlg::MakeControl(const resources::ControlTemplate& control, QWidget* dialog) {
    const ParameterRange* parameter = FindParameterRange(control.id);
    // A control with no parameter range gets null here.
    if (!parameter) return nullptr;
    SpinButton* spin = SpinOf(*parameter);
    // The range's spin id returns the prebuilt spin; its other control becomes a RangedCEdit
    // stepped by that spin, with the range's minimum, maximum and step.
    if (control.id == parameter->spinId) return spin;
    return new RangedCEdit(*spin, parameter->minimum, parameter->maximum, parameter->step, beeper,
                           dialog);
}

void OrvaneSetupDlg::BindControls() {
    // Each pointer is null when the template control with that id is not of the expected type.
    portList = As<PortComboBox>(Control(kPortCombo));
    connectedCheck = As<QCheckBox>(Control(kConnectedCheck));
    antiPassbackCheck = As<QCheckBox>(Control(kAntiPassbackCheck));
    exitButton = As<QPushButton>(Control(kExitButton));
    reprogramButton = As<QPushButton>(Control(kReprogramButton));
    setParametersButton = As<QPushButton>(Control(kSetParametersButton));
    setDefaultsButton = As<QPushButton>(Control(kSetDefaultsButton));
    pauseButton = As<QPushButton>(Control(kPauseButton));
    clearButton = As<QPushButton>(Control(kClearButton));
    logBox = As<QPlainTextEdit>(Control(kLogEdit));

    for (const BuiltControl& entry : controls) {
        entry.widget->installEventFilter(this);
        // Corner followers remember their built position, which resizeEvent offsets.
        if (resources::FollowsLowerRightCorner(entry.control->id)) {
            cornerFollowers.emplace_back(entry.widget, entry.widget->pos());
        }
    }
    // The combo box's editable field gets the filter too, so Enter typed there reaches
    // eventFilter.
    if (QLineEdit* field = portList->lineEdit()) field->installEventFilter(this);
}

SpinButton* OrvaneSetupDlg::SpinOf(const ParameterRange& parameter) const {
    // The index is the parameter's position in kParameterRanges, so `parameter` must refer to an
    // element of that array.
    return spins[static_cast<std::size_t>(&parameter - kParameterRanges.data())];
}

RangedCEdit* OrvaneSetupDlg::RangedBox(int id) const { return As<RangedCEdit>(Control(id)); }

void OrvaneSetupDlg::ConnectHandlers() {
    connect(&tickTimer, &QTimer::timeout, this, &OrvaneSetupDlg::OnTimer);
    connect(portList, &PortComboBox::SelChange, this, [this] { link->OnPortSelChange(); });
    // Opening the drop-down enumerates the ports again.
    connect(portList, &PortComboBox::DropDown, this, &OrvaneSetupDlg::RefreshPortList);
    connect(reprogramButton, &QPushButton::clicked, this, [] {});
    connect(exitButton, &QPushButton::clicked, this, &OrvaneSetupDlg::OnExit);
    connect(setParametersButton, &QPushButton::clicked, this, [this] { link->OnSetParameters(); });
    connect(setDefaultsButton, &QPushButton::clicked, this, [this] { link->OnSetDefaults(); });
    for (const ParameterRange& parameter : kParameterRanges) {
        connect(SpinOf(parameter), &SpinButton::DeltaPos, this,
                [this, id = parameter.spinId](const UpDownNotification& notification, int* result) {
                    OnDeltaPos(id, notification, result);
                });
    }
}

int OrvaneSetupDlg::DoModal() {
    // Sets up the controls, fills the port list and opens the startup port before exec enters the
    // event loop.
    OnInitDialog();
    return exec();
}

void OrvaneSetupDlg::OnInitDialog() {
    AddAboutItem();
    setWindowIcon(icon);
    ApplyDialogFont();
    NameControlsForScreenReaders();
    FillPortList();
    link->ShowDisconnected();
    link->FinishInitialization();
    exitButton->setFocus(Qt::OtherFocusReason);
}

void OrvaneSetupDlg::AddAboutItem() {
    // The window system gives the program no system menu: the item lives in the dialog's context
    // menu, and F1 (or the Help key) opens it too.
    if (aboutItemAdded || QString::fromWCharArray(resources::kAboutMenuText).isEmpty()) return;
    aboutItemAdded = true;
    for (QKeySequence key : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Help)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] { OnSysCommand(kIdmAboutBox); });
    }
}

void OrvaneSetupDlg::ApplyDialogFont() {
    // A face wider than the template's (DejaVu Sans where no Arial-width face is installed) is
    // made smaller until every text fits its control; the geometry stays in dialog units.
    const QFont font = FitFontToTexts(
        controls, DialogFontForCellHeight(TemplateFont(resources::MainDialogTemplate()),
                                          kDialogFontCellHeight));
    setFont(font);
    // Every control gets the font explicitly, as the dialog does.
    for (const BuiltControl& entry : controls) entry.widget->setFont(font);
    // A combo box takes the height of its new font; its place and width stay.
    const QRect place = portList->geometry();
    portList->setGeometry(place.x(), place.y(), place.width(), portList->sizeHint().height());
}

void OrvaneSetupDlg::NameControlsForScreenReaders() {
    QString label;  // the last label or group-box title before the control
    for (const BuiltControl& entry : controls) {
        using resources::ControlKind;
        const ControlKind kind = entry.control->kind;
        if (kind == ControlKind::Label || kind == ControlKind::GroupBox) {
            // The colon is removed: a label such as "Name:" names the next box "Name".
            label = QString::fromUtf8(entry.control->text).remove(QLatin1Char(':'));
        } else if (kind == ControlKind::Edit || kind == ControlKind::ComboBox) {
            // Other kinds get no name from this loop.
            entry.widget->setAccessibleName(label);
        }
    }
    // The ranged boxes and their spins by the parameter's words; the antipassback period has no
    // label of its own in the window.
    for (const ParameterRange& range : kParameterRanges) {
        // Sets the name of both controls of each range, replacing any label name the first loop
        // gave the edit.
        for (int id : {range.editId, range.spinId}) {
            Control(id)->setAccessibleName(QString::fromWCharArray(range.label));
            Control(id)->setAccessibleDescription(QString::fromWCharArray(range.unit));
        }
    }
}

// ---- port list ---------------------------------------------------------------------------------

void OrvaneSetupDlg::AddPortEntries() {
    for (const PortEntry& entry : EnumeratePorts(options.ports)) {
        const QString text = QString::fromStdWString(entry.text);
        const QString toolTip = QString::fromStdString(entry.devicePath);
        if (entry.network) {
            // Network entries are appended; all others go through AddString.
            portList->AppendString(text, toolTip);
        } else {
            portList->AddString(text, toolTip);
        }
    }
}

void OrvaneSetupDlg::FillPortList() {
    AddPortEntries();
    // The list is filled before the link opens the startup port.
    link->OpenStartupPort();
}

void OrvaneSetupDlg::RefreshPortList() {
    const int selected = portList->GetCurSel();
    // The selected text is kept rather than its index, because the refreshed list may hold or
    // order entries differently; it is matched again ignoring case.
    const QString remembered = selected >= 0 ? portList->GetLBText(selected) : QString();
    portList->ResetContent();
    AddPortEntries();
    portList->SetCurSel(portList->FindExactIgnoringCase(remembered));
}

// ---- handlers ----------------------------------------------------------------------------------

void OrvaneSetupDlg::OnTimer() {
    // A tick may write the Log box more than once ("Connected to Reader", then the reader's
    // text); only the last is ever seen, so only the last is rendered.
    logHeld = true;
    // Release clears logHeld on every exit from OnTimer, including by an exception, and renders
    // the log once when a write was held.
    struct Release {
        OrvaneSetupDlg& dialog;
        ~Release() {
            dialog.logHeld = false;
            if (dialog.logPending) dialog.RenderLog();
        }
    } release{*this};
    link->OnTimer();
}

void OrvaneSetupDlg::OnExit() { reject(); }

void OrvaneSetupDlg::OnDeltaPos(int spinId, const UpDownNotification& notification, int* result) {
    link->OnSpinStep(spinId, notification.iPos, notification.iDelta);
    *result = 0;  // the spin applies the step
}

void OrvaneSetupDlg::OnSysCommand(unsigned commandId) {
    // Command ids are compared with their low four bits cleared; the About item and Close from the
    // context menu and the F1 and Help shortcuts arrive here.
    if ((commandId & 0xFFF0) == kIdmAboutBox) {
        CAboutDlg about(this);
        about.exec();
    } else if ((commandId & 0xFFF0) == kScClose) {
        close();
    }
}

void OrvaneSetupDlg::OnReprogram() {
    OrvaneReprogramDlg dialog(link->Port(), this);
    if (dialog.exec() == -1) {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Dialog box could not be created!"),
                                 QMessageBox::Ok);
    }
}

void OrvaneSetupDlg::done(int result) {
    // accept, reject and close all end in done, so the timer stops before exec returns.
    tickTimer.stop();
    QDialog::done(result);
}

bool OrvaneSetupDlg::event(QEvent* event) {
    // Events of type kKillFocusNotification are consumed and never reach QDialog.
    if (event->type() == kKillFocusNotification) return true;  // a box lost the focus: no effect
    return QDialog::event(event);
}

bool OrvaneSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only Enter or Return without Ctrl or Alt is handled; every other event goes on to the
    // watched control.
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    // Enter on a button clicks it when enabled, and is consumed when it is disabled; Enter on any
    // other watched control accepts the dialog.
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        if (button->isEnabled()) button->click();
    } else {
        accept();
    }
    return true;
}

void OrvaneSetupDlg::keyPressEvent(QKeyEvent* event) {
    // Enter that no filter took accepts the dialog as well, with the same modifier rule as
    // eventFilter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OrvaneSetupDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Without the About item there is no context menu at all.
    if (!aboutItemAdded) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Close"), this, [this] { OnSysCommand(kScClose); });
    menu.addSeparator();
    menu.addAction(QString::fromWCharArray(resources::kAboutMenuText), this,
                   [this] { OnSysCommand(kIdmAboutBox); });
    menu.exec(event->globalPos());
}

void OrvaneSetupDlg::resizeEvent(QResizeEvent* event) {
    // Example: a template size of 400 x 300 resized to 450 x 320 moves each follower 50 right and
    // 20 down from its built place.
    const QSize change = size() - templateSize;
    for (const auto& [widget, place] : cornerFollowers) {
        widget->move(place + QPoint(change.width(), change.height()));
    }
    QDialog::resizeEvent(event);
}

// ---- DialogControls ----------------------------------------------------------------------------

void OrvaneSetupDlg::EnableControl(int id, bool enabled) {
    // An id with no control is ignored, here and in the setters that follow.
    if (QWidget* widget = Control(id)) widget->setEnabled(enabled);
}

void OrvaneSetupDlg::SetCheck(int id, bool checked) {
    if (auto* box = As<QCheckBox>(Control(id))) box->setChecked(checked);
}

void OrvaneSetupDlg::SetText(int id, const std::wstring& text) {
    // The Log box goes through ShowLog so that holding and line breaking apply; any other id must
    // be a line edit, or nothing happens.
    if (id == kLogEdit) {
        ShowLog({text, {}});
    } else if (auto* line = As<QLineEdit>(Control(id))) {
        ShowText(*line, QString::fromStdWString(text));
    }
}

std::wstring OrvaneSetupDlg::GetText(int id) const {
    QWidget* widget = Control(id);
    // The widget's type decides what is read; the combo box gives its current text; an unknown
    // type gives an empty string.
    if (auto* line = As<QLineEdit>(widget)) return line->text().toStdWString();
    if (auto* box = As<QPlainTextEdit>(widget)) return box->toPlainText().toStdWString();
    if (auto* combo = As<PortComboBox>(widget)) return combo->currentText().toStdWString();
    if (auto* button = As<QAbstractButton>(widget)) return button->text().toStdWString();
    return {};
}

void OrvaneSetupDlg::SetRangedValue(int id, std::int32_t value) {
    if (RangedCEdit* box = RangedBox(id)) box->SetValue(value);
}

int OrvaneSetupDlg::PortSelection() const { return portList->GetCurSel(); }

int OrvaneSetupDlg::PortCount() const { return portList->count(); }

void OrvaneSetupDlg::SelectPort(int index) { portList->SetCurSel(index); }

std::wstring OrvaneSetupDlg::PortEntryText(int index) const {
    return portList->GetLBText(index).toStdWString();
}

void OrvaneSetupDlg::StartTickTimer() { tickTimer.start(static_cast<int>(kTickPeriod)); }

void OrvaneSetupDlg::StopTickTimer() { tickTimer.stop(); }

void OrvaneSetupDlg::Beep() { beeper.Beep(); }

void OrvaneSetupDlg::ShowInvalidValue(int id, const std::wstring& message) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdWString(message),
                    QMessageBox::Ok, this);
    // Plain text format keeps characters in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // After the warning, a line edit with that id gets the focus with all its text selected.
    if (auto* line = As<QLineEdit>(Control(id))) {
        line->setFocus(Qt::OtherFocusReason);
        line->selectAll();
    }
}

bool OrvaneSetupDlg::Confirm(const std::wstring& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), QString::fromStdWString(question),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // No is the default, so Enter in the question box declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void OrvaneSetupDlg::Inform(const std::wstring& message) {
    QMessageBox box(QMessageBox::Information, windowTitle(), QString::fromStdWString(message),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int OrvaneSetupDlg::FocusedControl() const {
    const QWidget* focused = focusWidget();
    if (focused == nullptr) return 0;
    for (const BuiltControl& entry : controls) {
        // A focused widget inside a control, such as the combo box's field, counts as that
        // control; 0 when no control matches.
        if (entry.widget == focused || entry.widget->isAncestorOf(focused)) {
            return entry.control->id;
        }
    }
    return 0;
}

void OrvaneSetupDlg::FocusNextTabStop(int id) {
    QWidget* from = Control(id);
    if (from == nullptr) return;
    // Walks the focus chain once round from the control and stops at the first enabled, visible
    // tab stop inside this dialog; when none is found the focus does not move.
    for (QWidget* next = from->nextInFocusChain(); next != from; next = next->nextInFocusChain()) {
        if (next->isEnabled() && next->isVisibleTo(this) && (next->focusPolicy() & Qt::TabFocus) &&
            isAncestorOf(next)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void OrvaneSetupDlg::ShowLog(const LogText& text) {
    log = text;
    RenderLog();
}

void OrvaneSetupDlg::RenderLog() {
    // While a tick holds the log, the text is only stored and logPending marks it for the tick's
    // end; otherwise it is drawn now and logPending is cleared.
    logPending = logHeld;
    if (logHeld) return;
    // The explanation text is wrapped to the Log box's current font and text width.
    const std::wstring shown = log.Shown([this](const std::wstring& explanation) {
        const QFontMetrics metrics = logBox->fontMetrics();
        return BreakToWidth(
            explanation,
            [&](const std::wstring& line) {
                return metrics.horizontalAdvance(QString::fromStdWString(line));
            },
            LogTextWidth());
    });
    ShowText(*logBox, QString::fromStdWString(shown));
}

int OrvaneSetupDlg::LogTextWidth() const {
    // From the box's own geometry, so that it holds before the window is first shown.
    const int margin = static_cast<int>(logBox->document()->documentMargin());
    // Example: a box 300 pixels wide with a 1-pixel frame, a 17-pixel scroll bar hint and a margin
    // of 4 gives 300 - 2 - 17 - 8 - 2 = 271 pixels for text, so lines fit with the scroll bar
    // shown.
    return logBox->width() - 2 * logBox->frameWidth() -
           logBox->verticalScrollBar()->sizeHint().width() - 2 * margin - 2;
}

}  // namespace orvane
