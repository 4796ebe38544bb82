/*
 * Sets up the Qt application and turns SIGINT, SIGTERM and SIGHUP into a normal close of all
 * windows. Each handler writes only one byte into a non-blocking socket pair. A QSocketNotifier on
 * the reading end drains it inside the event loop and then calls closeAllWindows. The destructor
 * restores the earlier handlers before it closes both ends. InitInstance shows the main dialog
 * modally and returns false.
 */
#include "ui/application.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

#include "ui/artwork_images.h"
#include "ui/command_line.h"
#include "ui/main_dialog.h"

namespace orvane {

namespace {

constexpr int kTerminationSignalList[] = {SIGINT, SIGTERM, SIGHUP};

int signalPipeWriter = -1;  // written by the handler: only an async-signal-safe write

void OnTerminationSignal(int) {
    const char byte = 1;
    // On the non-blocking socket, a full buffer drops the byte instead of blocking the handler,
    // and the result is deliberately ignored.
    [[maybe_unused]] const ssize_t written = ::write(signalPipeWriter, &byte, 1);
}

}  // namespace

/// A socket pair whose reading end the event loop watches; the handlers write into the other.
struct OrvaneSetupApp::TerminationSignals {
    int ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous[std::size(kTerminationSignalList)] = {};

    TerminationSignals() {
        // When the pair cannot be made, no handler is installed, and the destructor sees ends[0] <
        // 0 and does nothing.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
        signalPipeWriter = ends[1];
        notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[16];
            // Reading until empty makes several signals that arrive together cause a single close.
            while (::read(ends[0], buffer, sizeof buffer) > 0) {
            }
            QApplication::closeAllWindows();
        });
        struct sigaction action = {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls that a signal interrupts resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kTerminationSignalList); ++i) {
            ::sigaction(kTerminationSignalList[i], &action, &previous[i]);
        }
    }

    ~TerminationSignals() {
        if (ends[0] < 0) return;
        // The previous handlers come back before the descriptors close, so OnTerminationSignal
        // cannot write into a closed end.
        for (std::size_t i = 0; i < std::size(kTerminationSignalList); ++i) {
            ::sigaction(kTerminationSignalList[i], &previous[i], nullptr);
        }
        notifier.reset();
        signalPipeWriter = -1;
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

OrvaneSetupApp::OrvaneSetupApp(int& argc, char** argv)
    : application(argc, argv), terminationSignals(std::make_unique<TerminationSignals>()) {
    QApplication::setApplicationName(QStringLiteral("orvane-setup"));
    QApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.orvane.OrvaneSetup"));
    QApplication::setWindowIcon(ProgramIcon());
}

OrvaneSetupApp::~OrvaneSetupApp() = default;

bool OrvaneSetupApp::InitInstance() {
    OrvaneSetupDlg dialog;
    dialog.DoModal();  // the result is not examined
    return false;
}

}  // namespace orvane
