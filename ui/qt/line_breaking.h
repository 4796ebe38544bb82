#pragma once
// Breaking our own explanation texts into lines that fit a box, so that they are read whole
// without scrolling.

#include <QFontMetrics>
#include <QString>

namespace orvane {

/// `text` with every line longer than `width` pixels (in `metrics`) broken at spaces; a word wider
/// than the width on its own is broken between characters. A line's leading spaces (an indented
/// command) are kept and repeated on its continuation lines. Lines are separated by "\n".
QString BreakToWidth(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace orvane
