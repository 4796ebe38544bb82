#pragma once
// The main dialog (template 102) as a native Win32 dialog: the program's only top-level window. It
// implements the controls interface the link controller drives and forwards every event to it; the
// link layer holds every decision. Everything here runs on the thread that created the window.
//
// Ends: Exit, Esc, the close box and the system menu's Close end it with IDCANCEL; Enter with no
// push button focused ends it with IDOK. The tick timer goes with the window; the port closes
// when the object is destroyed.

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/dialog_controls.h"
#include "link/link_controller.h"
#include "serial/port_enumeration.h"
#include "ui/win32/async_beeper.h"
#include "ui/win32/ranged_edit.h"
#include "ui/win32/window_fonts.h"

namespace orvane {

/// What a test or a benchmark may replace in the main dialog.
struct MainDialogOptions {
    LinkController::Clock clock;  // empty: ElapsedMilliseconds
    std::function<void()> tone;   // empty: Beep(700, 500)
    /// Receives the text of each message box instead of showing it (tests run without a user).
    std::function<void(const std::wstring&)> messageBox;
    /// The port list's source; the program passes EnumeratePorts.
    std::function<std::vector<PortEntry>()> ports;
};

class MainDialog final : public DialogControls {
public:
    static constexpr unsigned kIdmAboutBox = 0x0010;
    /// The cell height of the controls' font at 96 dpi, before fitting; it scales with the dpi.
    static constexpr int kDialogFontCellHeight = 16;

    /// Makes the link controller (whose mutex may throw its Exception); no window yet.
    explicit MainDialog(HINSTANCE instance, MainDialogOptions options = {});
    ~MainDialog() override;
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    /// Creates the window from template 102 and runs it modally; IDOK, IDCANCEL or -1.
    INT_PTR DoModal();
    /// Creates the window modeless (for tests and benchmarks: the caller pumps messages). Ending
    /// it destroys the window. Null when it cannot be created.
    HWND Create();

    HWND Window() const { return window; }
    LinkController& Link() { return *link; }
    RangedEdit* RangedBox(int editId) const;
    /// The result the dialog ended with, 0 while it runs.
    INT_PTR EndResult() const { return endResult; }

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
    void ShowInvalidValue(int id, const std::wstring& message) override;
    /// MessageBoxW with Yes and No (No the default); true on Yes. Always the real box: a test
    /// answers it as a user would.
    bool Confirm(const std::wstring& question) override;
    /// MessageBoxW with OK (or the options' messageBox).
    void Inform(const std::wstring& message) override;
    /// The dialog's child that holds the focus (a combo box for its edit field).
    int FocusedControl() const override;
    /// WM_NEXTDLGCTL to the next enabled tab stop (GetNextDlgTabItem), which also moves the
    /// default push button's look.
    void FocusNextTabStop(int id) override;
    /// The text with its explanation's lines broken to the box's width, CR LF between lines.
    void ShowLog(const LogText& text) override;

private:
    struct ControlPlace {
        HWND control;
        RECT rect;  // client coordinates at start
    };

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    BOOL OnInitDialog();
    void AddAboutItem();
    void ApplyDialogFont();
    void ShowLogoForDpi();
    void BindRangedEdits();
    void FillPortList();
    void RefreshPortList();
    void AddPortEntries();
    bool OnSysCommand(WPARAM command);
    bool OnPaint();
    void OnCommand(int id, int code);
    void OnDeltaPos(const NMUPDOWN& notification);
    void OnSize(int width, int height);
    void End(INT_PTR result);
    void ShowMessage(const std::wstring& text, UINT type);

    HINSTANCE instance;
    MainDialogOptions options;
    AsyncBeeper beeper;
    HICON icon;
    OwnedFont dialogFont;
    struct BitmapDeleter {
        void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
    };
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter> logo;  // drawn for the dpi
    std::unique_ptr<LinkController> link;
    std::vector<std::unique_ptr<RangedEdit>> rangedEdits;
    std::vector<ControlPlace> cornerFollowers;
    SIZE startClient{};
    HWND window = nullptr;
    bool modal = false;
    INT_PTR endResult = 0;
    LogText log;  // what the Log box shows
};

}  // namespace orvane
