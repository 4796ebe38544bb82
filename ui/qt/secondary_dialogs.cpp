/*
 * Builds the About and re-program dialogs from their templates through one helper that sets the
 * frame, fits the font, fixes the size and binds OK and Cancel to accept and reject.
 */
#include "ui/qt/secondary_dialogs.h"

#include <QLineEdit>
#include <QPushButton>

#include "resources/dialog_templates.h"
#include "ui/qt/artwork_images.h"

namespace orvane {

namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

/// Builds a template with a fixed frame and binds OK and Cancel to the dialog's ends.
std::vector<BuiltControl> BuildFixedDialog(QDialog& dialog,
                                           const resources::DialogTemplate& dialogTemplate) {
    dialog.setWindowFlags(DialogFrameFlags(Qt::Dialog));
    TemplateBuildOptions options;
    options.images = ResourcePixmap;
    std::vector<BuiltControl> controls = BuildTemplate(dialog, dialogTemplate, options);
    dialog.setFont(FitFontToTexts(controls, dialog.font()));
    // The size is fixed after the build and the font fit, so the dialog keeps the size they leave
    // it at.
    dialog.setFixedSize(dialog.size());
    // A template without a push button of that id yields null here, and nothing is connected.
    if (auto* ok = qobject_cast<QPushButton*>(FindControl(controls, kIdOk))) {
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    }
    if (auto* cancel = qobject_cast<QPushButton*>(FindControl(controls, kIdCancel))) {
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    }
    return controls;
}

}  // namespace

Qt::WindowFlags DialogFrameFlags(Qt::WindowType kind) {
    // CustomizeWindowHint turns off the default decorations, so only the hints listed here are
    // shown.
    return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), controls(BuildFixedDialog(*this, resources::AboutDialogTemplate())) {}

// The button and box lookups depend on `controls` being declared before the four pointers, so it
// is built when they are initialised; a missing id or another widget type leaves the pointer null.
OrvaneReprogramDlg::OrvaneReprogramDlg(SerialPort& port, QWidget* parent)
    : QDialog(parent),
      serialPort(port),
      controls(BuildFixedDialog(*this, resources::ReprogramDialogTemplate())),
      reprogramBoardButton(qobject_cast<QPushButton*>(FindControl(controls, kIdOk))),
      selectFileButton(qobject_cast<QPushButton*>(FindControl(controls, 1066))),
      filePathBox(qobject_cast<QLineEdit*>(FindControl(controls, 1067))),
      largeTextBox(qobject_cast<QLineEdit*>(FindControl(controls, 1070))) {}

}  // namespace orvane
