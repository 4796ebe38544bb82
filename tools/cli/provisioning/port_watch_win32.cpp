#include <windows.h>
// after windows.h
#include <cfgmgr32.h>

#include "tools/cli/interrupt.h"
#include "tools/cli/provisioning/port_watch.h"

namespace orvane::cli {
namespace {

// The listing behind the notifications, and how soon Ctrl-C ends a wait.
constexpr DWORD kListingPeriodMs = 1000;

// {86E0D1E0-8089-11D0-9CE4-08003E301F73}: the COM-port device interface.
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Looked up at run time: mingw's headers do not declare them, and a Windows or Wine without them
// still runs the program on the listing alone.
using RegisterNotification = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK,
                                                PHCMNOTIFICATION);
using UnregisterNotification = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

DWORD CALLBACK OnDeviceInterface(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION,
                                 PCM_NOTIFY_EVENT_DATA, DWORD) {
    ::SetEvent(static_cast<HANDLE>(context));
    return ERROR_SUCCESS;
}

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
    return module == nullptr ? nullptr
                             : reinterpret_cast<Function>(
                                   reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

struct PortWatch::State {
    bool watchPorts = false;
    HANDLE wakeUp = nullptr;
    HANDLE changed = nullptr;
    HMODULE configManager = nullptr;
    HCMNOTIFICATION notification = nullptr;
    int interruptsTold = 0;

    void Register() {
        configManager = ::LoadLibraryW(L"cfgmgr32.dll");
        const auto registerNotification =
            Lookup<RegisterNotification>(configManager, "CM_Register_Notification");
        if (registerNotification == nullptr) {
            return;
        }
        CM_NOTIFY_FILTER filter{};
        filter.cbSize = sizeof filter;
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = kComPortInterface;
        if (registerNotification(&filter, changed, OnDeviceInterface, &notification) !=
            CR_SUCCESS) {
            notification = nullptr;
        }
    }

    ~State() {
        if (notification != nullptr) {
            if (const auto unregister =
                    Lookup<UnregisterNotification>(configManager, "CM_Unregister_Notification")) {
                unregister(notification);
            }
        }
        if (configManager != nullptr) ::FreeLibrary(configManager);
        if (changed != nullptr) ::CloseHandle(changed);
        if (wakeUp != nullptr) ::CloseHandle(wakeUp);
    }
};

PortWatch::PortWatch(bool watchPorts, const std::string&) : state(std::make_unique<State>()) {
    state->watchPorts = watchPorts;
    state->wakeUp = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    state->changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (watchPorts) {
        state->Register();
    }
}

PortWatch::~PortWatch() = default;

PortWatch::Event PortWatch::Wait() {
    const HANDLE events[] = {state->wakeUp, state->changed};
    for (;;) {
        if (const int interrupts = InterruptCount(); interrupts > state->interruptsTold) {
            state->interruptsTold = interrupts;
            return Event::Interrupted;
        }
        const DWORD result = ::WaitForMultipleObjects(2, events, FALSE, kListingPeriodMs);
        if (result == WAIT_OBJECT_0) {
            return Event::Woken;
        }
        if (state->watchPorts && (result == WAIT_OBJECT_0 + 1 || result == WAIT_TIMEOUT)) {
            return Event::PortsMayHaveChanged;
        }
    }
}

void PortWatch::Wake() { ::SetEvent(state->wakeUp); }

// Windows gives a COM port to its users as soon as it is announced.
const char* const PortWatch::kNewPortNote = "";

bool PortWatch::Settled(const std::string&) { return true; }

// A COM port that went away and came back within one listing is not told apart here.
std::vector<std::string> PortWatch::TakeDeparted() { return {}; }

}  // namespace orvane::cli
