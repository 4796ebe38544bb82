#pragma once
// The Port combo box: a drop-down list with an editable field whose entries stand in the order a
// sorted list of the port dialog keeps (PortTextLess: "(COM10)" before "(COM3)"). Adding entries
// never selects one, and entries appended stay after the sorted ones in their order; typed text
// never becomes an entry; DropDown comes before the list shows;
// SelChange comes for the user's choice only, also when the same entry is chosen again, never for
// SetCurSel. Entry texts are plain text; an entry's tool tip names its device node.

#include <QComboBox>
#include <QString>

namespace orvane {

class PortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PortComboBox(QWidget* parent = nullptr);

    /// Inserts at the sorted place among the entries added so (after equal entries) and returns
    /// the index. The selection stays on the entry it was on, or on none.
    int AddString(const QString& text, const QString& toolTip = {});
    /// Adds after every other entry, as CB_INSERTSTRING at the end does in a sorted list; the same
    /// otherwise.
    int AppendString(const QString& text, const QString& toolTip = {});
    /// Removes every entry and empties the edit field.
    void ResetContent();
    /// The selected index, -1 for none.
    int GetCurSel() const { return currentIndex(); }
    /// Selects `index` (-1: none) without a SelChange.
    void SetCurSel(int index);
    QString GetLBText(int index) const { return itemText(index); }
    /// The first index whose text equals `text` without regard to case, or -1.
    int FindExactIgnoringCase(const QString& text) const;

    void showPopup() override;

signals:
    void DropDown();
    void SelChange();

private:
    int InsertString(int index, const QString& text, const QString& toolTip);

    int appended = 0;  // the entries AppendString added, at the end
};

}  // namespace orvane
