#include "ui/qt/application.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/terminal_text.h"
#include "ui/qt/artwork_images.h"
#include "ui/qt/command_line.h"
#include "ui/qt/main_dialog.h"

namespace orvane {

namespace {

constexpr int kTerminationSignalList[] = {SIGINT, SIGTERM, SIGHUP};

int signalPipeWriter = -1;  // written by the handler: only an async-signal-safe write

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipeWriter, &byte, 1);
}

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// Qt's messages while the application object connects to the window system.
std::vector<HeldMessage>* heldMessages = nullptr;
QtMessageHandler previousMessageHandler = nullptr;

// A fatal message here means the window system could not be reached: say so in one line, with
// the first reason Qt gave, and end as the manual page says.
void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages->push_back({type, QString::fromLatin1(context.category), message});
        return;
    }
    // The platform plugin says why ("could not connect to display ..."); else Qt's own line.
    QString reason = message.section(QLatin1Char('\n'), 0, 0);
    for (const HeldMessage& held : *heldMessages) {
        if (held.category.startsWith(QLatin1String("qt.qpa"))) {
            reason = held.text;
            break;
        }
    }
    std::fprintf(stderr, "orvane-setup: no display to show the window on: %s\n",
                 EscapeControlsUtf8(reason.toStdString()).c_str());
    std::_Exit(1);
}

}  // namespace

struct OrvaneSetupApp::StartupMessages {
    std::vector<HeldMessage> messages;

    StartupMessages() {
        heldMessages = &messages;
        previousMessageHandler = qInstallMessageHandler(HoldStartupMessage);
    }
    // The window system answered: what Qt said meanwhile goes where it would have gone.
    ~StartupMessages() {
        qInstallMessageHandler(previousMessageHandler);
        heldMessages = nullptr;
        for (const HeldMessage& held : messages) {
            if (previousMessageHandler)
                previousMessageHandler(held.type, QMessageLogContext(), held.text);
        }
    }
};

/// A socket pair whose reading end the event loop watches; the handlers write into the other.
struct OrvaneSetupApp::TerminationSignals {
    int ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous[std::size(kTerminationSignalList)] = {};

    TerminationSignals() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
        signalPipeWriter = ends[1];
        notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[16];
            while (::read(ends[0], buffer, sizeof buffer) > 0) {
            }
            QApplication::closeAllWindows();
        });
        struct sigaction action = {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kTerminationSignalList); ++i) {
            ::sigaction(kTerminationSignalList[i], &action, &previous[i]);
        }
    }

    ~TerminationSignals() {
        if (ends[0] < 0) return;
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
    : startupMessages(std::make_unique<StartupMessages>()),
      application(argc, argv),
      terminationSignals(std::make_unique<TerminationSignals>()) {
    startupMessages.reset();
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
