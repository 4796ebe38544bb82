/*
 * Runs the main set-up dialog on the Win32 dialog manager and is the controls interface a
 * LinkController drives. DialogProc stores the object pointer in the window at WM_INITDIALOG and
 * sends every later message to Handle. Handle passes timer, spin and port-list events on to the
 * link, which reads and writes the controls through the methods at the end. Initialisation fits
 * the font, picks the logo, binds the ranged edits, records the controls that follow the
 * lower-right corner and fills the port list, in that order. The log edit keeps its text in `log`
 * and shows only a wrapped copy.
 */
#include "ui/win32/main_dialog.h"

#include <commctrl.h>

#include "resources/dialog_templates.h"
#include "ui/win32/secondary_dialogs.h"

namespace orvane {
namespace {

// Multi-line edits break lines at CR LF only.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone LF gets a CR before it, and an LF already after a CR is left alone. Example:
        // "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

}  // namespace

// beeper is built from options.tone, the moved-in copy, because dialogOptions has already been
// moved from. Without a tone, the blocking Beep(700, 500) runs on the beeper's worker.
MainDialog::MainDialog(HINSTANCE programInstance, MainDialogOptions dialogOptions)
    : instance(programInstance),
      options(std::move(dialogOptions)),
      beeper(options.tone ? options.tone : [] { ::Beep(700, 500); }),
      icon(LoadIconW(instance, MAKEINTRESOURCEW(resources::kMainIcon))),
      link(std::make_unique<LinkController>(*this, options.clock)) {}

MainDialog::~MainDialog() {
    // The window is destroyed first, so WM_DESTROY and WM_NCDESTROY run while the ranged edits and
    // the link still exist; the link goes last.
    if (window) DestroyWindow(window);
    rangedEdits.clear();
    link.reset();  // closes the port and stops its receive thread
}

INT_PTR MainDialog::DoModal() {
    // The call returns once End calls EndDialog. Create instead returns the window at once, and
    // End destroys it.
    modal = true;
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(resources::kMainDialogTemplate), nullptr,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND MainDialog::Create() {
    modal = false;
    return CreateDialogParamW(instance, MAKEINTRESOURCEW(resources::kMainDialogTemplate), nullptr,
                              DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MainDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only WM_INITDIALOG carries the pointer in lParam. Messages sent before it, such as
    // WM_SETFONT, find no pointer and get FALSE, the default handling.
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<MainDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window = window;
    }
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_SYSCOMMAND:
            return OnSysCommand(wParam);
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(icon);
        case WM_TIMER:
            link->OnTimer();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only delta-position notifications are handled; every other notification gets the
            // default.
            if (header->code != UDN_DELTAPOS) return FALSE;
            OnDeltaPos(*reinterpret_cast<const NMUPDOWN*>(lParam));
            SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);  // the spin applies the change
            return TRUE;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            // Colours only the edits owned by ranged boxes; for any other control, FALSE leaves
            // the system colours.
            for (const auto& box : rangedEdits) {
                if (box->Edit() == reinterpret_cast<HWND>(lParam)) {
                    return reinterpret_cast<INT_PTR>(box->CtlColor(reinterpret_cast<HDC>(wParam)));
                }
            }
            return FALSE;
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case WM_DESTROY:
            // The timer and the ranged edits are released while the window and its controls still
            // exist.
            KillTimer(window, kTimerId);
            rangedEdits.clear();
            return FALSE;
        case WM_NCDESTROY:
            // Clearing the handle keeps the destructor from destroying the window a second time.
            window = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

// ---- initialisation ----------------------------------------------------------------------------

BOOL MainDialog::OnInitDialog() {
    AddAboutItem();
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ApplyDialogFont();
    ShowLogoForDpi();
    BindRangedEdits();
    RECT client{};
    GetClientRect(window, &client);
    // The start size and the corner positions are read after the font and logo steps, so OnSize
    // moves controls relative to the dialog as it first shows.
    startClient = {client.right, client.bottom};
    for (const resources::ControlTemplate& row : resources::MainDialogTemplate().controls) {
        if (!resources::FollowsLowerRightCorner(row.id)) continue;
        HWND control = GetDlgItem(window, row.id);
        RECT rect{};
        GetWindowRect(control, &rect);
        // Converts the two corners of the screen rectangle, treated as two POINTs, into dialog
        // client coordinates, which SetWindowPos expects for child windows.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        cornerFollowers.push_back({control, rect});
    }
    // The list is filled before the link shows its disconnected state and finishes its own
    // start-up.
    FillPortList();
    link->ShowDisconnected();
    link->FinishInitialization();
    return TRUE;  // the focus goes to the first enabled tab stop, Exit
}

void MainDialog::AddAboutItem() {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return;
    wchar_t text[128] = {};
    // If the menu string cannot be loaded, neither the separator nor the item is added.
    if (LoadStringW(instance, resources::kAboutMenuString, text, 128) <= 0) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kIdmAboutBox, text);
}

void MainDialog::ApplyDialogFont() {
    dialogFont = ApplyFittedFont(window, ScaledCellHeight(window, kDialogFontCellHeight));
}

void MainDialog::ShowLogoForDpi() {
    // The picture cell grows with the dialog's base units, which follow the dpi only roughly: the
    // largest drawing of the logo that fits the cell whole.
    RECT cell{};
    GetClientRect(GetDlgItem(window, kLogo), &cell);
    int bitmap = resources::kLogoBitmap;
    // Every drawing that fits replaces the choice, so the last fitting entry in the table is used.
    // When none fits, the template's bitmap stays and nothing is loaded.
    for (const resources::LogoForDpi& drawn : resources::kLogoBitmaps) {
        const resources::PixelSize size = resources::LogoSize(drawn.dpi);
        if (size.cx <= cell.right && size.cy <= cell.bottom) bitmap = drawn.bitmap;
    }
    if (bitmap == resources::kLogoBitmap) return;
    // logo owns the loaded bitmap and keeps it alive while the static control shows it.
    logo.reset(static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!logo) return;
    SendDlgItemMessageW(window, kLogo, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(logo.get()));
}

void MainDialog::BindRangedEdits() {
    // One RangedEdit per parameter range binds that range's edit and spin; each gets a callback
    // that beeps through the shared beeper.
    for (const ParameterRange& range : kParameterRanges) {
        rangedEdits.push_back(std::make_unique<RangedEdit>(GetDlgItem(window, range.editId),
                                                           GetDlgItem(window, range.spinId), range,
                                                           [this] { Beep(); }));
    }
}

// ---- the port list -----------------------------------------------------------------------------

void MainDialog::AddPortEntries() {
    // Without a ports callback the list stays empty.
    if (!options.ports) return;
    HWND list = GetDlgItem(window, kPortCombo);
    for (const PortEntry& entry : options.ports()) {
        // The sorted list keeps a network port where CB_INSERTSTRING puts it: after the others.
        SendMessageW(list, entry.network ? CB_INSERTSTRING : CB_ADDSTRING,
                     entry.network ? static_cast<WPARAM>(-1) : 0,
                     reinterpret_cast<LPARAM>(entry.text.c_str()));
    }
}

void MainDialog::FillPortList() {
    AddPortEntries();
    link->OpenStartupPort();
}

void MainDialog::RefreshPortList() {
    // Example: with "COM3" selected, the list is emptied and refilled. If COM3 is still there,
    // CB_FINDSTRINGEXACT returns its new index and it is selected again; otherwise CB_ERR, -1,
    // clears the selection.
    const int selected = PortSelection();
    const std::wstring remembered = selected >= 0 ? PortEntryText(selected) : std::wstring();
    SendDlgItemMessageW(window, kPortCombo, CB_RESETCONTENT, 0, 0);
    AddPortEntries();
    const LRESULT found =
        remembered.empty()
            ? CB_ERR
            : SendDlgItemMessageW(window, kPortCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(remembered.c_str()));
    SendDlgItemMessageW(window, kPortCombo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

// ---- events ------------------------------------------------------------------------------------

bool MainDialog::OnSysCommand(WPARAM command) {
    // The system uses the low four bits of a system command, so they are masked off before
    // comparing with the About id.
    if ((command & 0xFFF0) != kIdmAboutBox) return false;
    RunAboutDialog(instance, window);
    return true;
}

bool MainDialog::OnPaint() {
    // Only a minimised dialog is painted here, with the icon centred in the client area; otherwise
    // false leaves painting to the default handling.
    if (!IsIconic(window)) return false;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client{};
    GetClientRect(window, &client);
    DrawIcon(dc, (client.right - iconWidth + 1) / 2, (client.bottom - iconHeight + 1) / 2, icon);
    EndPaint(window, &paint);
    return true;
}

void MainDialog::OnCommand(int id, int code) {
    if (id == kPortCombo) {
        // Refreshing on drop-down shows ports that appeared or vanished since the list was last
        // filled.
        if (code == CBN_DROPDOWN) RefreshPortList();
        if (code == CBN_SELCHANGE) link->OnPortSelChange();
        return;
    }
    // Buttons act only on clicks; their other notifications are ignored.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDOK:
            End(IDOK);
            break;
        case IDCANCEL:
            End(IDCANCEL);
            break;  // Exit (id 2), Esc, the close box
        case kSetParametersButton:
            link->OnSetParameters();
            break;
        case kSetDefaultsButton:
            link->OnSetDefaults();
            break;
        default:
            break;  // Re-program Reader, Pause, Clear and the check boxes do nothing
    }
}

void MainDialog::OnDeltaPos(const NMUPDOWN& notification) {
    // Passes the spin's control id, the position before the step and the step to the link.
    // Whatever the link does, Handle then lets the spin apply the change.
    link->OnSpinStep(static_cast<int>(notification.hdr.idFrom), notification.iPos,
                     notification.iDelta);
}

void MainDialog::OnSize(int width, int height) {
    // Example: a dialog that started at 400 by 300 and is sized to 450 by 320 moves every follower
    // 50 right and 20 down from its recorded place; sizes stay.
    if (startClient.cx == 0 || width == 0 || height == 0) return;  // before init, or minimised
    const int dx = width - static_cast<int>(startClient.cx);
    const int dy = height - static_cast<int>(startClient.cy);
    for (const ControlPlace& place : cornerFollowers) {
        SetWindowPos(place.control, nullptr, place.rect.left + dx, place.rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainDialog::End(INT_PTR result) {
    endResult = result;
    // A modal dialog must end through EndDialog, while a modeless one is destroyed.
    if (modal)
        EndDialog(window, result);
    else
        DestroyWindow(window);
}

// ---- DialogControls ----------------------------------------------------------------------------

RangedEdit* MainDialog::RangedBox(int editId) const {
    for (const auto& box : rangedEdits) {
        // Matched by the edit's id; null when no range uses that id.
        if (box->Range().editId == editId) return box.get();
    }
    return nullptr;
}

void MainDialog::EnableControl(int id, bool enabled) {
    EnableWindow(GetDlgItem(window, id), enabled ? TRUE : FALSE);
}

void MainDialog::SetCheck(int id, bool checked) {
    CheckDlgButton(window, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void MainDialog::SetText(int id, const std::wstring& text) {
    if (id == kLogEdit) {
        // The log edit goes through ShowLog, so the shown copy is wrapped and given CR LF while
        // the text itself is kept in `log`.
        ShowLog({text, {}});
        return;
    }
    SetDlgItemTextW(window, id, text.c_str());
}

std::wstring MainDialog::GetText(int id) const {
    // Returns the stored log text, not the box's contents, which carry the added line breaks.
    if (id == kLogEdit) return log.text;
    return WindowText(GetDlgItem(window, id));
}

void MainDialog::SetRangedValue(int id, std::int32_t value) {
    if (RangedEdit* box = RangedBox(id)) box->SetValue(value);
}

int MainDialog::PortSelection() const {
    return static_cast<int>(SendDlgItemMessageW(window, kPortCombo, CB_GETCURSEL, 0, 0));
}

int MainDialog::PortCount() const {
    return static_cast<int>(SendDlgItemMessageW(window, kPortCombo, CB_GETCOUNT, 0, 0));
}

void MainDialog::SelectPort(int index) {
    SendDlgItemMessageW(window, kPortCombo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::wstring MainDialog::PortEntryText(int index) const {
    const LRESULT length =
        SendDlgItemMessageW(window, kPortCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return {};
    // The extra character leaves room for the terminator CB_GETLBTEXT writes. The string is then
    // cut to the copied length, or emptied on failure.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendDlgItemMessageW(window, kPortCombo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

void MainDialog::StartTickTimer() { SetTimer(window, kTimerId, kTickPeriod, nullptr); }

void MainDialog::StopTickTimer() { KillTimer(window, kTimerId); }

// Returns at once; a beep asked for while one sounds is dropped.
void MainDialog::Beep() { beeper.Request(); }

void MainDialog::ShowMessage(const std::wstring& text, UINT type) {
    // A messageBox option replaces the message box, and the type flags are then unused.
    if (options.messageBox) {
        options.messageBox(text);
        return;
    }
    MessageBoxW(window, text.c_str(), L"Orvane Setup", type);
}

void MainDialog::ShowInvalidValue(int id, const std::wstring& message) {
    ShowMessage(message, MB_OK | MB_ICONWARNING);
    HWND box = GetDlgItem(window, id);
    SetFocus(box);
    // The box's whole text is selected, so the user can type a new value over it.
    SendMessageW(box, EM_SETSEL, 0, -1);
}

bool MainDialog::Confirm(const std::wstring& question) {
    // The second button, No, is the default, so Enter answers no.
    return MessageBoxW(window, question.c_str(), L"Orvane Setup",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void MainDialog::Inform(const std::wstring& message) {
    ShowMessage(message, MB_OK | MB_ICONINFORMATION);
}

int MainDialog::FocusedControl() const {
    HWND focused = GetFocus();
    // Focus outside the dialog gives 0. Focus in a nested child reports the dialog's direct child
    // that contains it.
    if (!focused || !IsChild(window, focused)) return 0;
    while (GetParent(focused) != window) focused = GetParent(focused);
    return GetDlgCtrlID(focused);
}

void MainDialog::FocusNextTabStop(int id) {
    HWND next = GetNextDlgTabItem(window, GetDlgItem(window, id), FALSE);
    // WM_NEXTDLGCTL with TRUE takes `next` as the window to focus and lets the dialog manager
    // update the default button, which plain SetFocus would not.
    if (next) SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
}

void MainDialog::ShowLog(const LogText& text) {
    log = text;
    HWND box = GetDlgItem(window, kLogEdit);
    RECT format{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0));
    // Each explanation is broken to the width of the edit's format rectangle, measured in the
    // box's own font, before the whole text gets CR LF line ends.
    const std::wstring shown = log.Shown([&](const std::wstring& explanation) {
        return BreakToWidth(
            explanation, [&](const std::wstring& line) { return TextWidthIn(font, line); },
            format.right - format.left);
    });
    SetWindowTextW(box, WithCrLf(shown).c_str());
}

}  // namespace orvane
