#pragma once
// Writing text into a box only when it changes what the box shows. Writing the same text again
// is not free and not invisible: the box lays itself out and repaints, and it drops the user's
// selection and cursor, every time the reader answers.

class QLineEdit;
class QPlainTextEdit;
class QString;

namespace orvane {

/// Sets `text` unless the box holds exactly that already; true when it wrote.
bool ShowText(QLineEdit& box, const QString& text);
bool ShowText(QPlainTextEdit& box, const QString& text);

}  // namespace orvane
