#pragma once
// Builds the widgets of a dialog template: one widget per control, all direct children of the
// dialog, placed from dialog units, created and chained for Tab in the table's order. Group boxes
// lie under the other controls and let the mouse through, as the dialog manager's do.
//
// Kinds become: push button -> QPushButton; label -> QLabel (plain text); edit -> QLineEdit, or
// QPlainTextEdit when multi-line; combo box -> PortComboBox; check box -> DisplayCheckBox; group
// box -> TemplateGroupBox; spin -> SpinButton; picture and icon -> QLabel showing the resource.

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "link/text_fitting.h"
#include "resources/dialog_templates.h"

namespace orvane {

/// A check box that only displays: a click or the space key leaves its state as it is; code sets
/// it with setChecked.
class DisplayCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

/// A group box drawn as the dialog manager draws one: the frame on the control's rectangle, its
/// top line through the middle of the title, which sits on that line near its left end.
class TemplateGroupBox : public QGroupBox {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;
    /// Where the title is drawn, in the box's coordinates (empty without a title).
    QRect TitleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A control of the template and the widget made for it.
struct BuiltControl {
    const resources::ControlTemplate* control;
    QWidget* widget;  // a child of the dialog, owned by it
};

struct TemplateBuildOptions {
    /// Makes the widget of a control itself (its kind's class or a subclass); null: the default.
    std::function<QWidget*(const resources::ControlTemplate&, QWidget* dialog)> factory;
    /// The picture of a resource number; a null pixmap leaves the cell empty.
    std::function<QPixmap(int resource)> images;
    /// Whether a push button with the default style becomes the dialog's default button.
    bool defaultButtons = true;
};

/// Creates the controls of `dialogTemplate` in `dialog`: caption, client size, template font and
/// the controls in order. Returns them in the table's order.
std::vector<BuiltControl> BuildTemplate(QWidget& dialog,
                                        const resources::DialogTemplate& dialogTemplate,
                                        const TemplateBuildOptions& options = {});

/// The widget made for control `id`, or null.
QWidget* FindControl(const std::vector<BuiltControl>& controls, int id);

/// The template's font at its size: its face when installed, else the first installed face of
/// similar width (Tahoma, Liberation Sans, Arial, Nimbus Sans, ...), else the desktop's font.
/// While a face override is set, that face instead.
QFont TemplateFont(const resources::DialogTemplate& dialogTemplate);

/// Makes TemplateFont use `family` for every dialog built afterwards; an empty family ends the
/// override. Lets tests build the windows in a face of their choice. UI thread only.
void SetDialogFaceOverride(const QString& family);

/// The text of `control` (a label, check box, push button or group-box title) and the part of its
/// widget the style leaves for it; nothing for any other kind.
std::optional<TextSpace> TextSpaceOf(const BuiltControl& control);

/// `font` at the largest pixel size not above its own at which every control's text fits its
/// space (FittingFontSize, measured with Qt's metrics). The geometry is not touched.
QFont FitFontToTexts(const std::vector<BuiltControl>& controls, QFont font);

/// The font the main dialog sets after layout: the dialog face with a cell height (ascent plus
/// descent) of at most `cellHeight` pixels, as large as fits.
QFont DialogFontForCellHeight(const QFont& face, int cellHeight);

}  // namespace orvane
