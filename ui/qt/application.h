#pragma once
// The application object: the Qt application around the one main dialog. InitInstance runs the
// dialog modally from start to end and returns the same way for every result.
//
// SIGINT, SIGTERM and SIGHUP close the dialog as its close box does, so that a program ended from a
// terminal or a script still takes the one exit path that closes the port.

#include <QApplication>
#include <memory>

namespace orvane {

class OrvaneSetupApp {
public:
    /// Makes the Qt application (connects to the window system). `argc` and `argv` must outlive
    /// the object. One object per process. When the window system cannot be reached, prints one
    /// line that says so (with Qt's reason) and ends the process with status 1 instead of Qt's
    /// abort.
    OrvaneSetupApp(int& argc, char** argv);
    ~OrvaneSetupApp();
    OrvaneSetupApp(const OrvaneSetupApp&) = delete;
    OrvaneSetupApp& operator=(const OrvaneSetupApp&) = delete;

    /// Constructs the main dialog, runs it modally and destroys it (closing the port). Returns
    /// false always. An Exception from the dialog's constructor is not caught here.
    bool InitInstance();

private:
    struct StartupMessages;  // holds Qt's messages while the window system starts
    std::unique_ptr<StartupMessages> startupMessages;
    QApplication application;
    struct TerminationSignals;
    std::unique_ptr<TerminationSignals> terminationSignals;
};

}  // namespace orvane
