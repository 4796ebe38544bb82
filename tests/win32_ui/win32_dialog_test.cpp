// orvane-setup.exe's main dialog under Wine with the simulated reader on a COM port of the test's
// prefix: the disconnected look, the ranged boxes' colours through WM_CTLCOLOREDIT, the spin
// handlers through UDN_DELTAPOS (traces, flags, buttons, the beep), Connected with every value,
// "Set Parameters" checked byte for byte in the reader's record, and the silent reader. One
// window for all of it: closing a window costs seconds under Wine without a window manager. Each
// test starts from the same reader, answering and with the values it was started with, shown in
// every box (SetUp puts them back), so the tests pass in any order. The real 100 ms tick runs;
// only the link's 10 s of silence is skipped by moving the dialog's clock.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/elapsed_clock.h"
#include "protocol/configuration.h"
#include "resources/dialog_templates.h"
#include "serial/network_ports.h"
#include "support/environment.h"
#include "support/parameter_values.h"
#include "support/temp_folder.h"
#include "support/trace_capture.h"
#include "support/wait.h"
#include "support/wire_bytes.h"
#include "ui/win32/main_dialog.h"

namespace orvane {
namespace {

using testing::ValuesOf;

using testing::Environment;

// The reader's state as tests/win32_ui/CMakeLists.txt starts the simulator, which a Set message of
// these values gives it back (a Set also writes antipassback on, 60 sec).
constexpr ReaderParameters kReaderValues{12, 1500, 40, 2000, 3};

// Far beyond a tick and a poll under a busy Wine: only a hang reaches it.
constexpr std::chrono::seconds kDialogDeadline{30};

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Pumps the dialog's messages until `done` holds; false after the deadline.
bool PumpUntil(const std::function<bool()>& done) {
    return testing::WaitUntil(
        [&] {
            PumpMessages();
            return done();
        },
        kDialogDeadline);
}

// The frames the simulated reader recorded, as hex (a Linux path, reached through drive Z:).
std::vector<std::string> RecordedFrames() {
    std::string path = "Z:" + Environment("ORVANE_TEST_RECORD");
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    std::ifstream record(path);
    std::vector<std::string> frames;
    std::string line;
    while (std::getline(record, line)) {
        const auto key = line.find("\"hex\":\"");
        if (key == std::string::npos) continue;
        const auto start = key + 7;
        std::string hex;
        for (std::size_t i = start; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != ' ') hex += line[i];
        }
        frames.push_back(hex);
    }
    return frames;
}

// Whether the reader was last told to fall silent; SetUp wakes it again.
bool readerSilenced = false;

// Sends SIGUSR1 to the simulated reader, which falls silent (or answers again), through the Linux
// shell, which Wine runs as a Linux program.
bool ToggleReaderSilence() {
    const std::string pid = Environment("ORVANE_TEST_SIM_PID");
    if (pid.empty()) return false;
    std::wstring command = L"sh -c \"kill -USR1 " + std::wstring(pid.begin(), pid.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    // A Linux program has no Windows process to wait for: the caller waits for its effect.
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    readerSilenced = !readerSilenced;
    return true;
}

// Bytes as the reader's record writes them, without the spaces.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string Hex(const SetConfigurationMessage& message) {
    return Hex({reinterpret_cast<const std::uint8_t*>(&message), sizeof message});
}

// Answers the next message box owned by `owner` from a second thread, as a user would, while the
// dialog's thread runs the box's modal loop: waits for the box, reads its text and default
// button, then clicks `button` in it.
class MessageBoxAnswer {
public:
    MessageBoxAnswer(HWND owner, int button)
        : thread([this, owner, button] { Answer(owner, button); }) {}
    ~MessageBoxAnswer() {
        stop = true;
        thread.join();
    }
    MessageBoxAnswer(const MessageBoxAnswer&) = delete;
    MessageBoxAnswer& operator=(const MessageBoxAnswer&) = delete;

    bool Answered() const { return answered.load(); }
    /// The box's text and the button drawn as its default; valid once Answered().
    const std::wstring& Text() const { return text; }
    int DefaultButton() const { return defaultButton; }

private:
    struct Search {
        HWND owner;
        HWND box;
    };
    static BOOL CALLBACK FindBox(HWND candidate, LPARAM context) {
        auto* search = reinterpret_cast<Search*>(context);
        wchar_t className[16] = {};
        GetClassNameW(candidate, className, 16);
        if (GetWindow(candidate, GW_OWNER) != search->owner || !IsWindowVisible(candidate) ||
            std::wstring(className) != L"#32770") {
            return TRUE;
        }
        search->box = candidate;
        return FALSE;
    }
    static BOOL CALLBACK CollectText(HWND child, LPARAM context) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        if (_wcsicmp(className, L"Static") == 0) {
            const std::wstring part = WindowText(child);
            if (!part.empty()) *reinterpret_cast<std::wstring*>(context) += part;
        }
        return TRUE;
    }
    void Answer(HWND owner, int button) {
        Search search{owner, nullptr};
        const bool found = testing::WaitUntil(
            [&] {
                EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
                return search.box != nullptr || stop.load();
            },
            kDialogDeadline);
        if (!found || search.box == nullptr) return;
        EnumChildWindows(search.box, CollectText, reinterpret_cast<LPARAM>(&text));
        for (const int id : {IDYES, IDNO}) {
            const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(search.box, id), GWL_STYLE);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaultButton = id;
        }
        answered = true;
        PostMessageW(search.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(search.box, button)));
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> answered{false};
    std::wstring text;
    int defaultButton = 0;
    std::thread thread;
};

class DialogWithReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const INITCOMMONCONTROLSEX classes{sizeof(classes),
                                           ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&classes);
        port = Environment("ORVANE_TEST_PORT");
        shift = std::make_shared<std::atomic<std::uint32_t>>(2000);  // the first tick polls at once
        tones = std::make_shared<std::atomic<int>>(0);
        messages = std::make_shared<std::vector<std::wstring>>();
        MainDialogOptions options;
        options.clock = [s = shift] { return ElapsedMilliseconds() + s->load(); };
        options.tone = [t = tones] { ++*t; };
        options.messageBox = [m = messages](const std::wstring& text) { m->push_back(text); };
        options.ports = [] {
            const std::wstring name(port.begin(), port.end());
            return std::vector<PortEntry>{{L"USB Serial Port (" + name + L")",
                                           static_cast<std::uint32_t>(std::stoul(port.substr(3))),
                                           "", false}};
        };
        dialog = new MainDialog(GetModuleHandleW(nullptr), options);
        window = dialog->Create();
    }
    static void TearDownTestSuite() {
        delete dialog;  // closes the window, then the port
        dialog = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(port.empty()) << "run under with-reader-sim";
        tones->store(0);
        messages->clear();
        if (readerSilenced) {
            ASSERT_TRUE(ToggleReaderSilence());
        }
        ASSERT_TRUE(PumpUntil([&] { return Connected(); })) << "the reader does not answer";
        ResetReader();
    }

    /// Gives the reader back the values it started with (or those of `message`) and has the next
    /// configuration fill every box, as the first one after start-up does.
    void ResetReader(
        const SetConfigurationMessage& message = BuildSetConfiguration(kReaderValues)) {
        const std::size_t before = RecordedFrames().size();
        dialog->Link().QueueMessage(message);
        // Once a poll went out after the Set, every answer that still held other values has
        // arrived: the reader answers in order, and polls are a second apart.
        ASSERT_TRUE(PumpUntil([&] { return PollAfter(Hex(message), before); }))
            << "the reader did not receive the Set message that resets it";
        dialog->Link().FinishInitialization();
        ASSERT_TRUE(PumpUntil([&] { return !dialog->Link().Dirty(); }))
            << "no configuration filled the boxes after the reset";
    }

    static bool PollAfter(const std::string& reset, std::size_t firstNew) {
        const std::vector<std::string> frames = RecordedFrames();
        const std::string poll = Hex(testing::kPollFrame);
        bool resetSeen = false;
        for (std::size_t i = firstNew; i < frames.size(); ++i) {
            if (resetSeen && frames[i] == poll) return true;
            resetSeen = resetSeen || frames[i] == reset;
        }
        return false;
    }

    HWND Item(int id) const { return GetDlgItem(window, id); }
    std::wstring Text(int id) const { return dialog->GetText(id); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Checked(int id) const { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
    bool Connected() const { return Checked(kConnectedCheck) && !Text(kRadioPowerEdit).empty(); }

    /// A spin press as the up-down control reports it; the control's answer.
    LRESULT Press(int spinId, int position, int delta) {
        NMUPDOWN notification{};
        notification.hdr.hwndFrom = Item(spinId);
        notification.hdr.idFrom = static_cast<UINT_PTR>(spinId);
        notification.hdr.code = UDN_DELTAPOS;
        notification.iPos = position;
        notification.iDelta = delta;
        SendMessageW(window, WM_NOTIFY, static_cast<WPARAM>(spinId),
                     reinterpret_cast<LPARAM>(&notification));
        return GetWindowLongPtrW(window, DWLP_MSGRESULT);
    }

    /// The brush and background colour the box gets for its colour request.
    std::pair<HBRUSH, COLORREF> Colors(int editId, UINT message = WM_CTLCOLOREDIT) {
        HDC dc = GetDC(Item(editId));
        SetBkColor(dc, RGB(1, 2, 3));
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
            window, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Item(editId))));
        const COLORREF background = GetBkColor(dc);
        ReleaseDC(Item(editId), dc);
        return {brush, background};
    }

    static inline std::string port;
    static inline std::shared_ptr<std::atomic<std::uint32_t>> shift;
    static inline std::shared_ptr<std::atomic<int>> tones;
    static inline std::shared_ptr<std::vector<std::wstring>> messages;
    static inline MainDialog* dialog = nullptr;
    static inline HWND window = nullptr;
};

TEST_F(DialogWithReader, ConnectsAndShowsEveryValueOfTheReader) {
    EXPECT_EQ(dialog->PortEntryText(dialog->PortSelection()),
              L"USB Serial Port (" + std::wstring(port.begin(), port.end()) + L")");
    ASSERT_TRUE(PumpUntil([&] { return Connected(); }));
    EXPECT_EQ(Text(kFirmwareVersionEdit), L"01.05");
    EXPECT_EQ(Text(kFirmwareCrcEdit), L"0xBEEF");
    EXPECT_EQ(Text(kModuleVersionEdit), L"02.07");
    EXPECT_EQ(Text(kRadioPowerEdit), L"12");
    EXPECT_EQ(Text(kQueryPeriodEdit), L"1500");
    EXPECT_EQ(Text(kPulseWidthEdit), L"40");
    EXPECT_EQ(Text(kPulsePeriodEdit), L"2000");
    EXPECT_EQ(Text(kBufferPeriodEdit), L"3");
    EXPECT_EQ(Text(kAntipassbackPeriodEdit), L"60");
    EXPECT_TRUE(Checked(kAntiPassbackCheck));
    EXPECT_TRUE(Enabled(kRadioPowerSpin));
    EXPECT_FALSE(Enabled(kAntipassbackPeriodSpin));
    EXPECT_FALSE(Enabled(kReprogramButton));
    // The boxes are coloured by their range, and an empty box is left to the defaults.
    EXPECT_EQ(Colors(kRadioPowerEdit).second, RangedEdit::kInRange);
}

TEST_F(DialogWithReader, RangedBoxColoursFollowTheTypedNumber) {
    struct Case {
        int box;
        const wchar_t* text;
        bool inRange;
    };
    const Case cases[] = {
        {kAntipassbackPeriodEdit, L"600", true}, {kAntipassbackPeriodEdit, L"601", false},
        {kBufferPeriodEdit, L"0", true},         {kBufferPeriodEdit, L"-5", false},
        {kPulseWidthEdit, L"19", false},         {kPulseWidthEdit, L"20abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.box << " " << std::string(c.text, c.text + wcslen(c.text)));
        SetDlgItemTextW(window, c.box, c.text);
        const auto [brush, background] = Colors(c.box);
        EXPECT_NE(brush, nullptr);
        EXPECT_EQ(background, c.inRange ? RangedEdit::kInRange : RangedEdit::kOutOfRange);
        // The spin continues from the typed number, as far as its range lets it.
        const auto* range = FindParameterRange(c.box);
        EXPECT_EQ(static_cast<int>(SendMessageW(Item(range->spinId), UDM_GETPOS32, 0, 0)),
                  std::clamp(_wtoi(c.text), range->minimum, range->maximum));
    }
    // A disabled box asks with WM_CTLCOLORSTATIC and is coloured all the same.
    SetDlgItemTextW(window, kAntipassbackPeriodEdit, L"700");
    EnableWindow(Item(kAntipassbackPeriodEdit), FALSE);
    EXPECT_EQ(Colors(kAntipassbackPeriodEdit, WM_CTLCOLORSTATIC).second, RangedEdit::kOutOfRange);
    SetDlgItemTextW(window, kPulseWidthEdit, L"");
    const std::int32_t before =
        static_cast<std::int32_t>(SendMessageW(Item(kPulseWidthSpin), UDM_GETPOS32, 0, 0));
    const COLORREF emptyBackground = Colors(kPulseWidthEdit).second;  // the dialog's default
    EXPECT_NE(emptyBackground, RangedEdit::kInRange);
    EXPECT_NE(emptyBackground, RangedEdit::kOutOfRange);
    EXPECT_EQ(static_cast<std::int32_t>(SendMessageW(Item(kPulseWidthSpin), UDM_GETPOS32, 0, 0)),
              before);
}

TEST_F(DialogWithReader, SpinStepsTraceMarkEditedAndClampWithOneBeep) {
    ASSERT_FALSE(dialog->Link().Dirty());  // the display cleared it when the values came
    testing::TraceCapture trace;
    EXPECT_EQ(Press(kRadioPowerSpin, 12, 1), 0);
    EXPECT_EQ(Text(kRadioPowerEdit), L"13");
    EXPECT_TRUE(trace.Contains(L"Changing radio power from 12 to 13 dBm."));
    EXPECT_EQ(trace.Count(L"Setting dirty flag"), 1u);
    EXPECT_TRUE(Enabled(kSetParametersButton));
    EXPECT_TRUE(Enabled(kSetDefaultsButton));
    EXPECT_TRUE(dialog->Link().Dirty());
    EXPECT_FALSE(dialog->Link().ChangesSent());
    EXPECT_EQ(Text(kQueryPeriodEdit), L"1500");  // no other box moves

    trace.Clear();
    dialog->SetRangedValue(kBufferPeriodEdit, 0);
    Press(kBufferPeriodSpin, 0, -1);
    EXPECT_TRUE(trace.Contains(L"Changing Buffer Period from 0 to 4294967295 sec."));
    EXPECT_EQ(Text(kBufferPeriodEdit), L"0");
    EXPECT_FALSE(trace.Contains(L"Setting dirty flag"));
    ASSERT_TRUE(PumpUntil([&] { return tones->load() == 1; }));
}

TEST_F(DialogWithReader, EachSpinStepsItsOwnBoxAndTracesItsOwnWords) {
    for (const ParameterRange& range : kParameterRanges) {
        SCOPED_TRACE(range.spinId);
        std::vector<std::wstring> before;
        for (const ParameterRange& other : kParameterRanges) before.push_back(Text(other.editId));
        const std::int32_t start = range.minimum + range.step;
        dialog->SetRangedValue(range.editId, start);
        testing::TraceCapture trace;
        EXPECT_EQ(Press(range.spinId, start, range.step), 0);
        const std::wstring to = std::to_wstring(start + range.step);
        EXPECT_TRUE(trace.Contains(L"Changing " + std::wstring(range.traceName) + L" from " +
                                   std::to_wstring(start) + L" to " + to + L" " + range.unit +
                                   L"."));
        EXPECT_EQ(Text(range.editId), to);
        for (std::size_t i = 0; i < kParameterRanges.size(); ++i) {
            if (kParameterRanges[i].editId != range.editId) {
                EXPECT_EQ(Text(kParameterRanges[i].editId), before[i]);
            }
        }
        dialog->SetRangedValue(range.editId, std::stoi(before[&range - kParameterRanges.data()]));
    }
}

TEST_F(DialogWithReader, SetParametersSendsTheBoxesExactly) {
    ASSERT_EQ(Press(kRadioPowerSpin, 12, 1), 0);  // 13 dBm, and Set Parameters available
    ASSERT_TRUE(Enabled(kSetParametersButton));
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kSetParametersButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(kSetParametersButton)));
    EXPECT_FALSE(Enabled(kSetParametersButton));
    const std::string expected =
        Hex(BuildSetConfiguration(ValuesOf({{Parameter::RadioPower, 13},
                                            {Parameter::QueryPeriod, 1500},
                                            {Parameter::PulseWidth, 40},
                                            {Parameter::PulsePeriod, 2000},
                                            {Parameter::BufferPeriod, 3}})));
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string& frame : RecordedFrames()) {
            if (frame == expected) return true;
        }
        return false;
    })) << expected;
    // The reader applies it; once it answers, its value stands in the box again.
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Link().Dirty(); }));
    EXPECT_EQ(Text(kRadioPowerEdit), L"13");
}

TEST_F(DialogWithReader, AWriteThatChangesAntipassbackIsAskedFirstAndSentOnlyOnYes) {
    const LONG_PTR periodStyle = GetWindowLongPtrW(Item(kAntipassbackPeriodEdit), GWL_STYLE);
    EXPECT_EQ(periodStyle & ES_READONLY, ES_READONLY);

    // The reader is told to turn antipassback off; its next answer fills the boxes.
    SetConfigurationMessage off = BuildSetConfiguration(kReaderValues);
    off.payload[8] = 0;  // the antipassback switch of the payload
    UpdateCrc(off);
    ResetReader(off);
    ASSERT_FALSE(Checked(kAntiPassbackCheck));

    ASSERT_EQ(Press(kRadioPowerSpin, 12, 1), 0);  // 13 dBm, and Set Parameters available
    const auto clickSet = [&] {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kSetParametersButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Item(kSetParametersButton)));
    };
    const std::string sent = Hex(BuildSetConfiguration(ValuesOf({{Parameter::RadioPower, 13},
                                                                 {Parameter::QueryPeriod, 1500},
                                                                 {Parameter::PulseWidth, 40},
                                                                 {Parameter::PulsePeriod, 2000},
                                                                 {Parameter::BufferPeriod, 3}})));
    const std::size_t recordedBefore = RecordedFrames().size();
    const auto sentCount = [&] {  // in this test
        const std::vector<std::string> frames = RecordedFrames();
        return std::count(frames.begin() + static_cast<std::ptrdiff_t>(recordedBefore),
                          frames.end(), sent);
    };
    {
        MessageBoxAnswer no(window, IDNO);
        clickSet();
        ASSERT_TRUE(no.Answered());
        EXPECT_NE(no.Text().find(L"AntiPassback is off with 60 sec on the reader; this write sets "
                                 L"it on with 60 sec."),
                  std::wstring::npos)
            << no.Text();
        EXPECT_EQ(no.DefaultButton(), IDNO);
    }
    EXPECT_TRUE(Enabled(kSetParametersButton));
    // Two more polls go out: a Set queued before them would have gone first.
    const std::size_t heard = RecordedFrames().size();
    ASSERT_TRUE(PumpUntil([&] { return RecordedFrames().size() >= heard + 2; }));
    EXPECT_EQ(sentCount(), 0);

    {
        MessageBoxAnswer yes(window, IDYES);
        clickSet();
        ASSERT_TRUE(yes.Answered());
    }
    EXPECT_FALSE(Enabled(kSetParametersButton));
    ASSERT_TRUE(PumpUntil([&] { return sentCount() == 1; })) << sent;
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Link().Dirty() && Checked(kAntiPassbackCheck); }));
}

// "Set Parameters" pressed with the space key disables itself; the focus goes on to an enabled
// control first, so that Tab and Esc keep working.
TEST_F(DialogWithReader, SetParametersByKeyboardHandsTheFocusOn) {
    ASSERT_EQ(Press(kRadioPowerSpin, 12, 1), 0);  // 13 dBm, and Set Parameters available
    HWND button = Item(kSetParametersButton);
    SetFocus(button);
    ASSERT_EQ(GetFocus(), button);
    SendMessageW(button, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageW(button, WM_KEYUP, VK_SPACE, 0xC0000001);
    EXPECT_FALSE(Enabled(kSetParametersButton));  // the press was taken

    HWND focused = GetFocus();
    ASSERT_NE(focused, nullptr) << "no control has the focus";
    EXPECT_TRUE(IsChild(window, focused));
    EXPECT_TRUE(IsWindowEnabled(focused));
    // Tab goes on from there.
    MSG tab{focused, WM_KEYDOWN, VK_TAB, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(window, &tab));
    EXPECT_NE(GetFocus(), focused);
    EXPECT_TRUE(IsChild(window, GetFocus()));
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Link().Dirty(); }));
}

// The answer to the first poll after "Set Parameters" holds another value than the one written
// (a second write of the reader's own values went out right after it): a message box names it.
TEST_F(DialogWithReader, AValueTheReaderKeptIsNamedInAMessageBox) {
    ASSERT_EQ(Press(kRadioPowerSpin, 12, 1), 0);  // 13 dBm
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kSetParametersButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(kSetParametersButton)));
    dialog->Link().QueueMessage(BuildSetConfiguration(kReaderValues));
    ASSERT_TRUE(PumpUntil([&] { return !messages->empty(); }));
    EXPECT_EQ(messages->front(),
              std::wstring(link_texts::kValuesKept) + L"\nRadio Power 12 dBm (written: 13 dBm)");
    EXPECT_EQ(Text(kRadioPowerEdit), L"12");
}

TEST_F(DialogWithReader, ARefusedValueIsExplainedInAMessageBox) {
    testing::TraceCapture trace;
    ASSERT_EQ(Press(kRadioPowerSpin, 12, 1), 0);  // makes Set Parameters available
    SetDlgItemTextW(window, kRadioPowerEdit, L"99");
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kSetParametersButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(kSetParametersButton)));
    ASSERT_EQ(messages->size(), 1u);
    EXPECT_NE(messages->front().find(L"Radio Power"), std::wstring::npos);
    EXPECT_EQ(GetFocus(), Item(kRadioPowerEdit));
    EXPECT_TRUE(Enabled(kSetParametersButton));
}

TEST_F(DialogWithReader, SilenceBringsTheDisconnectedLook) {
    const std::size_t heard = RecordedFrames().size();
    ASSERT_TRUE(ToggleReaderSilence());
    ASSERT_TRUE(PumpUntil([&] { return RecordedFrames().size() > heard; }));  // a poll unanswered
    // Ten silent seconds pass on the dialog's clock (moved on until it notices, in case an answer
    // was already on its way when the reader fell silent).
    ASSERT_TRUE(PumpUntil([&] {
        shift->fetch_add(kLinkTimeout / 20);
        return !Checked(kConnectedCheck);
    }));
    EXPECT_EQ(Text(kLogEdit).rfind(L"Disconnected from Reader", 0), 0u);
    for (int id : {kSetParametersButton, kSetDefaultsButton, kRadioPowerEdit, kLogEdit,
                   kRadioPowerSpin, kAntiPassbackCheck}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    for (int id : {kPortCombo, kExitButton, kConnectedCheck}) EXPECT_TRUE(Enabled(id)) << id;

    // The link's explanation below "Disconnected from Reader", every line ending in CR LF, until
    // the reason goes.
    dialog->ShowLog({L"Disconnected from Reader", L"COM7 is in use.\nClose the other program."});
    EXPECT_EQ(WindowText(Item(kLogEdit)),
              L"Disconnected from Reader\r\n\r\nCOM7 is in use.\r\nClose the other program.");
    dialog->ShowLog({L"Disconnected from Reader", L""});
    EXPECT_EQ(WindowText(Item(kLogEdit)), L"Disconnected from Reader");

    ASSERT_TRUE(ToggleReaderSilence());  // answers again: found again
    ASSERT_TRUE(PumpUntil([&] { return Connected(); }));
    EXPECT_TRUE(Enabled(kSetDefaultsButton));
}

TEST_F(DialogWithReader, SystemMenuEndsWithTheAboutItemAndResizingMovesOnlyTheCheckBoxes) {
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 128, MF_BYPOSITION);
    EXPECT_STREQ(text, resources::kAboutMenuText);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), MainDialog::kIdmAboutBox);
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));

    auto placeOf = [&](int id) {
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    const int ids[] = {kConnectedCheck, kAntiPassbackCheck, kPortCombo, kExitButton, kLogEdit};
    std::vector<RECT> before;
    for (int id : ids) before.push_back(placeOf(id));
    RECT frame{};
    GetWindowRect(window, &frame);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 100,
                 frame.bottom - frame.top + 50, SWP_NOMOVE | SWP_NOZORDER);
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        SCOPED_TRACE(ids[i]);
        const bool follows = ids[i] == kConnectedCheck || ids[i] == kAntiPassbackCheck;
        const RECT after = placeOf(ids[i]);
        EXPECT_EQ(after.left, before[i].left + (follows ? 100 : 0));
        EXPECT_EQ(after.top, before[i].top + (follows ? 50 : 0));
        EXPECT_EQ(after.right - after.left, before[i].right - before[i].left);
    }
}

// A dialog of its own, without a reader: its list holds one local port and the ports of a network
// ports file in a temporary folder.
TEST(DialogPortList, NetworkPortsFollowTheLocalOnesAndAreNeverTheStartupChoice) {
    const testing::TempFolder folder;
    const std::string file = folder.Path("network-ports");
    // Names that sort before the local entry and hold the start-up choice's words.
    testing::WriteFileBytes(file,
                            "A USB Serial Port = socket://127.0.0.1:1\r\n"
                            "B door = rfc2217://[::1]:4002\r\n");
    MainDialogOptions options;
    options.ports = [file] {
        std::vector<PortEntry> entries{{L"Communications Port (COM250)", 250, "", false}};
        const std::vector<PortEntry> network = NetworkPortEntries(file);
        entries.insert(entries.end(), network.begin(), network.end());
        return entries;
    };
    MainDialog dialog(GetModuleHandleW(nullptr), options);
    const HWND window = dialog.Create();
    ASSERT_NE(window, nullptr);
    const auto entries = [&] {
        std::vector<std::wstring> texts;
        for (int i = 0; i < dialog.PortCount(); ++i) texts.push_back(dialog.PortEntryText(i));
        return texts;
    };
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Communications Port (COM250)",
                                                    L"A USB Serial Port (socket://127.0.0.1:1)",
                                                    L"B door (rfc2217://[::1]:4002)"}));
    EXPECT_EQ(dialog.PortSelection(), -1);
    EXPECT_FALSE(dialog.Link().Port().IsOpen());

    // The list is read again when it drops down: the changed file shows, the choice stays.
    dialog.SelectPort(2);
    testing::WriteFileBytes(file, "C door = socket://127.0.0.1:3\nB door = rfc2217://[::1]:4002\n");
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kPortCombo, CBN_DROPDOWN),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, kPortCombo)));
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Communications Port (COM250)",
                                                    L"C door (socket://127.0.0.1:3)",
                                                    L"B door (rfc2217://[::1]:4002)"}));
    EXPECT_EQ(dialog.PortSelection(), 2);
}

}  // namespace
}  // namespace orvane
