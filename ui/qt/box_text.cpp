/*
 * Writes text into a line edit or plain text box only when it differs from what the box holds, and
 * reports whether it wrote.
 */
#include "ui/qt/box_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace orvane {

bool ShowText(QLineEdit& box, const QString& text) {
    if (box.text() == text) return false;
    box.setText(text);
    return true;
}

bool ShowText(QPlainTextEdit& box, const QString& text) {
    if (box.toPlainText() == text) return false;
    box.setPlainText(text);
    return true;
}

}  // namespace orvane
