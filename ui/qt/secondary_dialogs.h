#pragma once
// The About box (template 100) and the re-program dialog (template 138). Neither has behaviour of
// its own beyond closing: OK ends it accepted; Cancel, Esc and the close box end it rejected.

#include <QDialog>
#include <vector>

#include "ui/qt/template_builder.h"

class QLineEdit;
class QPushButton;

namespace orvane {

class SerialPort;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    const std::vector<BuiltControl>& Controls() const { return controls; }

private:
    std::vector<BuiltControl> controls;
};

/// The layout of a firmware re-programming window. It performs no re-programming: "Select File"
/// does nothing and the boxes are never read. Nothing in the program opens it.
class OrvaneReprogramDlg : public QDialog {
    Q_OBJECT

public:
    /// `port` is the main dialog's; not owned, not used.
    explicit OrvaneReprogramDlg(SerialPort& port, QWidget* parent = nullptr);
    const std::vector<BuiltControl>& Controls() const { return controls; }

private:
    SerialPort& serialPort;
    std::vector<BuiltControl> controls;
    QPushButton* reprogramBoardButton = nullptr;  // 1 (OK)
    QPushButton* selectFileButton = nullptr;      // 1066
    QLineEdit* filePathBox = nullptr;             // 1067
    QLineEdit* largeTextBox = nullptr;            // 1070
};

/// The window flags of a dialog with caption, system menu and close box, without minimise and
/// maximise buttons.
Qt::WindowFlags DialogFrameFlags(Qt::WindowType kind);

}  // namespace orvane
