/*
 * Wraps text to a pixel width, one newline-separated line at a time. A line that fits comes back
 * unchanged. A wider line is split at spaces into lines that start with its leading indent,
 * filling each line greedily and measuring it whole after every addition. A word wider than a line
 * on its own is cut between characters.
 */
#include "ui/qt/line_breaking.h"

#include <QStringList>

namespace orvane {
namespace {

int IndentOf(const QString& line) {
    int spaces = 0;
    while (spaces < line.size() && line[spaces] == QLatin1Char(' ')) ++spaces;
    return spaces;
}

// Appends `word` to `lines`, starting new lines (beginning with `indent`) where it does not fit.
void AddWord(QStringList& lines, const QString& indent, QString word, const QFontMetrics& metrics,
             int width) {
    QString& current = lines.last();
    // A line that holds only the indent has no word yet, so no joining space is added.
    const bool startsLine = current.size() == indent.size();
    const QString joined = startsLine ? current + word : current + QLatin1Char(' ') + word;
    if (metrics.horizontalAdvance(joined) <= width) {
        current = joined;
        return;
    }
    // A line that already has words is closed; a line still at its indent is reused for the
    // pieces.
    if (!startsLine) lines.append(indent);
    // A word too wide for a line of its own goes out in pieces.
    while (metrics.horizontalAdvance(lines.last() + word) > width) {
        // Each piece takes at least one character, even one that overflows alone, so the word
        // always shrinks and the loop ends.
        int fits = 1;
        while (fits < word.size() &&
               metrics.horizontalAdvance(lines.last() + word.left(fits + 1)) <= width) {
            ++fits;
        }
        lines.last() += word.left(fits);
        word.remove(0, fits);
        lines.append(indent);
    }
    lines.last() += word;
}

QStringList BreakLine(const QString& line, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width) return {line};
    QString indent = line.left(IndentOf(line));
    // An indent wider than half the width is dropped, leaving room for words on the continuation
    // lines.
    if (metrics.horizontalAdvance(indent) * 2 > width) indent.clear();
    QStringList lines{indent};
    for (const QString& word :
         line.mid(IndentOf(line)).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        AddWord(lines, indent, word, metrics, width);
    }
    return lines;
}

}  // namespace

QString BreakToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        out += BreakLine(line, metrics, width);
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace orvane
