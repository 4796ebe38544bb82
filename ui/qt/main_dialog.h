#pragma once
// The main dialog (template 102): the program's only top-level window. It builds its controls from
// the template table, owns the link controller and implements the controls interface the link
// controller drives; it forwards every event to the link layer and holds no protocol knowledge.
//
// Ends: Exit, Esc and the close box reject the dialog; Enter accepts it unless a push button has
// the focus, which Enter then clicks. The tick timer stops when the dialog ends; the port closes
// when the object is destroyed. Everything here runs on the UI thread.

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "link/dialog_controls.h"
#include "link/link_controller.h"
#include "link/parameter_ranges.h"
#include "serial/port_enumeration.h"
#include "ui/qt/spin_button.h"
#include "ui/qt/template_builder.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class Beeper;
class PortComboBox;
class RangedCEdit;

/// What a test or a benchmark may replace in the main dialog.
struct SetupDialogOptions {
    PortSources ports = MachinePortSources();  // where the port list is read from
    Beeper* beeper = nullptr;                  // null: the system beeper (tone or desktop bell)
    LinkController::Clock clock;               // empty: ElapsedMilliseconds
};

class OrvaneSetupDlg : public QDialog, public DialogControls {
    Q_OBJECT

public:
    /// Command id of the About item (the low four bits are ignored), and of Close.
    static constexpr unsigned kIdmAboutBox = 0x0010;
    static constexpr unsigned kScClose = 0xF060;
    /// The cell height of the dialog font set after layout.
    static constexpr int kDialogFontCellHeight = 16;

    using Options = SetupDialogOptions;

    /// Builds the controls and the link controller (whose mutex may throw its Exception).
    explicit OrvaneSetupDlg(Options options = {}, QWidget* parent = nullptr);
    ~OrvaneSetupDlg() override;

    /// OnInitDialog, then the modal loop. Returns QDialog::Accepted or QDialog::Rejected.
    int DoModal();

    /// In order: the About item, the icon, the dialog font, the port list (which may open the
    /// reader's port and start the tick), the disconnected look, both display flags true, the
    /// focus on Exit.
    void OnInitDialog();

    // Handlers.
    void OnSysCommand(unsigned commandId);
    void OnExit();
    void OnTimer();
    /// Opens the re-program dialog modally. Bound to nothing: the Re-program Reader button's
    /// click goes to an empty handler.
    void OnReprogram();
    /// Fills the port list, then lets the link choose and open the start-up port
    /// (LinkController::OpenStartupPort).
    void FillPortList();
    /// Rebuilds the port list on every drop-down, keeping the selected entry when an entry with
    /// the same text (without regard to case) is still listed. The port and the timer stay.
    void RefreshPortList();
    /// A press of the parameter spin `spinId`: LinkController::OnSpinStep, and 0 in `*result`,
    /// so the spin applies the step.
    void OnDeltaPos(int spinId, const UpDownNotification& notification, int* result);

    // DialogControls.
    void EnableControl(int id, bool enabled) override;
    void SetCheck(int id, bool checked) override;
    void SetText(int id, const std::wstring& text) override;
    std::wstring GetText(int id) const override;
    void SetRangedValue(int id, std::int32_t value) override;
    int PortSelection() const override;
    int PortCount() const override;
    std::wstring PortEntryText(int index) const override;
    void SelectPort(int index) override;
    void StartTickTimer() override;
    void StopTickTimer() override;
    void Beep() override;
    /// A warning box with the message (plain text), then the focus on the box with its text
    /// selected.
    void ShowInvalidValue(int id, const std::wstring& message) override;
    /// A question box (plain text) with Yes and No, No the default; true on Yes.
    bool Confirm(const std::wstring& question) override;
    /// An information box (plain text) with OK.
    void Inform(const std::wstring& message) override;
    /// The control whose widget (or whose combo box's line edit) has the focus.
    int FocusedControl() const override;
    /// The next widget of the dialog's focus chain that takes the focus.
    void FocusNextTabStop(int id) override;
    /// The explanation's lines are broken to fit the box. During a tick only the last text is
    /// rendered, at the tick's end.
    void ShowLog(const LogText& text) override;

    LinkController& Link() { return *link; }
    const std::vector<BuiltControl>& Controls() const { return controls; }
    QWidget* Control(int id) const { return FindControl(controls, id); }
    bool TickTimerActive() const { return tickTimer.isActive(); }

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* MakeControl(const resources::ControlTemplate& control, QWidget* dialog);
    void BindControls();
    void ConnectHandlers();
    void AddAboutItem();
    void ApplyDialogFont();
    /// Each box and spin is announced by its label's text (the label before it in the template)
    /// and its unit as the description.
    void NameControlsForScreenReaders();
    void AddPortEntries();
    void RenderLog();
    /// The width in pixels a line of the Log box has without scrolling.
    int LogTextWidth() const;
    RangedCEdit* RangedBox(int id) const;
    /// The spin of a row of kParameterRanges.
    SpinButton* SpinOf(const ParameterRange& parameter) const;

    Options options;
    std::unique_ptr<Beeper> ownBeeper;
    Beeper& beeper;
    QIcon icon;
    QTimer tickTimer;
    bool aboutItemAdded = false;

    std::array<SpinButton*, kParameterRanges.size()> spins{};  // by row of kParameterRanges

    std::vector<BuiltControl> controls;
    PortComboBox* portList = nullptr;
    QCheckBox* connectedCheck = nullptr;
    QCheckBox* antiPassbackCheck = nullptr;
    QPushButton* exitButton = nullptr;
    QPushButton* reprogramButton = nullptr;
    QPushButton* setParametersButton = nullptr;
    QPushButton* setDefaultsButton = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPlainTextEdit* logBox = nullptr;

    LogText log;              // what the Log box shows
    bool logHeld = false;     // during a tick: RenderLog waits for its end
    bool logPending = false;  // a render waits for the tick's end

    // Controls that follow the lower right corner, with their place at the template's size.
    QSize templateSize;
    std::vector<std::pair<QWidget*, QPoint>> cornerFollowers;

    std::unique_ptr<LinkController> link;
};

}  // namespace orvane
