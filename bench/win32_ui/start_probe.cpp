// orvane-setup.exe's main dialog on the port ORVANE_TEST_PORT names (tests/windows/with-reader-sim
// gives one): prints the milliseconds from the process's creation to the window shown and to
// "Connected", as "shown: MS" and "connected: MS", then "fitting: MS" (what choosing the window's
// font took: measuring every text at each size tried) and "window: X Y W H" (its client area in
// screen pixels). With --hold it stays open afterwards until its standard input ends (for a
// screenshot).

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/win32/main_dialog.h"
#include "ui/win32/window_fonts.h"

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

// The font choice the dialog makes at start, made again on the open window.
double FittingMilliseconds(HWND window) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    orvane::FittingFontSize(
        orvane::ChildTextSpaces(window),
        orvane::ScaledCellHeight(window, orvane::MainDialog::kDialogFontCellHeight),
        orvane::DialogFaceMeasure());
    QueryPerformanceCounter(&end);
    return Milliseconds(start, end);
}

double MillisecondsSinceStart() {
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

void Pump(DWORD waitMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool hold = argc > 1 && std::string(argv[1]) == "--hold";
    const char* portVariable = std::getenv("ORVANE_TEST_PORT");
    const std::string port = portVariable ? portVariable : "";
    if (port.rfind("COM", 0) != 0) {
        std::fprintf(stderr, "start_probe: ORVANE_TEST_PORT names no COM port\n");
        return 2;
    }
    const INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    orvane::MainDialogOptions options;
    options.ports = [port] {
        const std::wstring name(port.begin(), port.end());
        return std::vector<orvane::PortEntry>{
            {L"USB Serial Port (" + name + L")",
             static_cast<std::uint32_t>(std::stoul(port.substr(3))), ""}};
    };
    orvane::MainDialog dialog(GetModuleHandleW(nullptr), options);
    HWND window = dialog.Create();
    if (!window) return 1;
    UpdateWindow(window);
    std::printf("shown: %.0f\n", MillisecondsSinceStart());
    std::fflush(stdout);
    for (int i = 0; i < 3000 && IsDlgButtonChecked(window, orvane::kConnectedCheck) != BST_CHECKED;
         ++i) {
        Pump(10);
    }
    if (IsDlgButtonChecked(window, orvane::kConnectedCheck) != BST_CHECKED) return 1;
    std::printf("connected: %.0f\n", MillisecondsSinceStart());
    std::printf("fitting: %.2f\n", FittingMilliseconds(window));
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::printf("window: %ld %ld %ld %ld\n", client.left, client.top, client.right - client.left,
                client.bottom - client.top);
    std::fflush(stdout);
    if (!hold) return 0;
    // Until standard input ends: a reader thread waits on it while the dialog keeps running.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateThread(
        nullptr, 0,
        [](void* event) -> DWORD {
            char buffer[64];
            while (std::fgets(buffer, sizeof buffer, stdin)) {
            }
            SetEvent(static_cast<HANDLE>(event));
            return 0;
        },
        done, 0, nullptr);
    while (WaitForSingleObject(done, 0) != WAIT_OBJECT_0) Pump(50);
    return 0;
}
