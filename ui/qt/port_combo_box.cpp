/*
 * Keeps the Port combo box's entries in two runs: a sorted run at the front, filled by AddString
 * through PortTextLess, then the appended run, whose length `appended` counts. Each insertion,
 * reset and SetCurSel blocks signals, so only a user's activation reaches SelChange.
 */
#include "ui/qt/port_combo_box.h"

#include <QLineEdit>

#include "serial/port_enumeration.h"

namespace orvane {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // NoInsert and no completer keep typed text from becoming an entry or being completed into
    // one.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    connect(this, &QComboBox::activated, this, [this] { emit SelChange(); });
}

int PortComboBox::AddString(const QString& text, const QString& toolTip) {
    const std::wstring key = text.toStdWString();
    // The search covers only the sorted run and inserts after equal entries. Example: with A, C
    // and one appended Z, adding B passes A, stops at C and goes in at 1.
    const int sorted = count() - appended;
    int index = 0;
    while (index < sorted && !PortTextLess(key, itemText(index).toStdWString())) ++index;
    return InsertString(index, text, toolTip);
}

int PortComboBox::AppendString(const QString& text, const QString& toolTip) {
    ++appended;
    return InsertString(count(), text, toolTip);
}

int PortComboBox::InsertString(int index, const QString& text, const QString& toolTip) {
    const int selected = currentIndex();
    const QSignalBlocker quiet(this);
    insertItem(index, text);
    // A combo box that was empty selects its first entry by itself: undo that.
    if (selected < 0) setCurrentIndex(-1);
    if (!toolTip.isEmpty()) {
        // The text goes through the tool tip's rich-text detection, so it is escaped.
        setItemData(
            index, QStringLiteral("<p style='white-space:pre'>%1</p>").arg(toolTip.toHtmlEscaped()),
            Qt::ToolTipRole);
    }
    return index;
}

void PortComboBox::ResetContent() {
    const QSignalBlocker quiet(this);
    clear();
    clearEditText();
    appended = 0;
}

void PortComboBox::SetCurSel(int index) {
    const QSignalBlocker quiet(this);
    // An index past the last entry clears the selection instead of being passed on.
    setCurrentIndex(index < count() ? index : -1);
}

int PortComboBox::FindExactIgnoringCase(const QString& text) const {
    for (int index = 0; index < count(); ++index) {
        if (itemText(index).compare(text, Qt::CaseInsensitive) == 0) return index;
    }
    return -1;
}

void PortComboBox::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
}

}  // namespace orvane
