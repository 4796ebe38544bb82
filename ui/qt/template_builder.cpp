/*
 * Turns a dialog template into Qt widgets and sizes fonts for them. BuildTemplate sets the
 * caption, font and client size, then for each control row gets a widget from the options' factory
 * or MakeDefault, styles it by kind, gives it a focus policy, places it and links it into the Tab
 * chain. The returned list points into the template's own control rows, so the template must
 * outlive it. TextSpaceOf and FitFontToTexts read that list back to shrink a font until every text
 * fits, and DialogFontForCellHeight fits a face to a cell height. The face override is one
 * function-local static that TemplateFont consults on every later build.
 */
#include "ui/qt/template_builder.h"

#include <qdrawutil.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <algorithm>

#include "ui/qt/dialog_units.h"
#include "ui/qt/port_combo_box.h"
#include "ui/qt/spin_button.h"

namespace orvane {

namespace {

using resources::ControlKind;
using resources::ControlTemplate;

// True when any bit of `style` is set in the control's style word, so a mask of several bits
// passes on any one of them.
bool Has(const ControlTemplate& control, unsigned style) { return (control.styles & style) != 0; }

// The template holds its text as UTF-8 bytes.
QString Text(const ControlTemplate& control) { return QString::fromUtf8(control.text); }

/// Drops typed characters other than digits; pasted text is not affected.
class DigitsOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Consumes a key press (returns true) when its text holds any printable character that is not
    // a digit. Keys with no printable text, such as Backspace, Delete or the arrows, pass on to
    // the box, as do all other event types.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        for (QChar c : typed) {
            if (c.isPrint() && !c.isDigit()) return true;
        }
        return false;
    }
};

QWidget* MakeEdit(const ControlTemplate& control, QWidget* dialog) {
    // Horizontal auto-scroll turns wrapping off, and the vertical-scroll style keeps the bar
    // always shown. Tab moves the focus instead of inserting a tab, so the dialog's Tab chain runs
    // through the box.
    if (Has(control, resources::kMultiLine)) {
        auto* box = new QPlainTextEdit(dialog);
        box->setLineWrapMode(Has(control, resources::kAutoHScroll) ? QPlainTextEdit::NoWrap
                                                                   : QPlainTextEdit::WidgetWidth);
        box->setVerticalScrollBarPolicy(Has(control, resources::kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAsNeeded);
        box->setTabChangesFocus(true);
        return box;
    }
    // Every single-line edit is a QLineEdit; read-only and digits-only are applied later in
    // ApplyEditStyles.
    return new QLineEdit(dialog);
}

QWidget* MakeDefault(const ControlTemplate& control, QWidget* dialog) {
    // ApplyStyles static_casts by kind without checking, so each class made here must match its
    // case there; a factory must return the same class or a subclass.
    switch (control.kind) {
        case ControlKind::PushButton:
            return new QPushButton(Text(control), dialog);
        case ControlKind::Label:
            return new QLabel(dialog);
        case ControlKind::Edit:
            return MakeEdit(control, dialog);
        case ControlKind::ComboBox:
            return new PortComboBox(dialog);
        case ControlKind::CheckBox:
            return new DisplayCheckBox(Text(control), dialog);
        case ControlKind::GroupBox:
            return new TemplateGroupBox(Text(control), dialog);
        case ControlKind::Spin:
            return new SpinButton(dialog);
        case ControlKind::Picture:
        case ControlKind::Icon:
            return new QLabel(dialog);
    }
    // Reached only for a kind value outside the listed enumerators. ApplyStyles has no case for
    // such a value and leaves this bare widget alone.
    return new QWidget(dialog);
}

void ApplyEditStyles(const ControlTemplate& control, QWidget* widget) {
    // The widget's class decides which setter applies, not the kind alone, because MakeEdit picks
    // the class from the multi-line style.
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setReadOnly(Has(control, resources::kReadOnly));
        // The filter is parented to the line edit, so it is deleted together with it.
        if (Has(control, resources::kDigitsOnly))
            line->installEventFilter(new DigitsOnlyFilter(line));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->setReadOnly(Has(control, resources::kReadOnly));
    }
}

void ApplyStyles(const ControlTemplate& control, QWidget* widget,
                 const TemplateBuildOptions& options) {
    switch (control.kind) {
        case ControlKind::PushButton: {
            auto* button = static_cast<QPushButton*>(widget);
            // With auto-default off, a focused button does not take over Enter. Only the
            // template's default-style button becomes the default, and only while
            // options.defaultButtons allows it.
            button->setAutoDefault(false);
            button->setDefault(options.defaultButtons && Has(control, resources::kDefaultButton));
            break;
        }
        case ControlKind::Label: {
            auto* label = static_cast<QLabel*>(widget);
            // Plain text keeps markup-like characters in template text from being interpreted.
            // Word wrap and top alignment let a long text run down the label's rectangle.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setText(Text(control));
            label->setAlignment(
                Qt::AlignTop |
                (Has(control, resources::kRightAligned) ? Qt::AlignRight : Qt::AlignLeft));
            break;
        }
        case ControlKind::Edit:
            ApplyEditStyles(control, widget);
            break;
        case ControlKind::GroupBox:
            // The box covers the whole area of the controls inside its frame, so it passes mouse
            // events through for clicks to reach them.
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
        case ControlKind::Spin:
            // The buddy keys are on only when the template's style asks for them, although
            // SpinButton defaults to on.
            static_cast<SpinButton*>(widget)->SetArrowKeys(Has(control, resources::kArrowKeys));
            break;
        case ControlKind::Picture:
        case ControlKind::Icon: {
            auto* label = static_cast<QLabel*>(widget);
            label->setAlignment(Qt::AlignCenter);
            // Without an images callback the label stays empty, as it also does when the callback
            // returns a null pixmap.
            if (options.images) label->setPixmap(options.images(control.resource));
            break;
        }
        case ControlKind::ComboBox:
        case ControlKind::CheckBox:
            break;
    }
}

Qt::FocusPolicy FocusPolicyOf(const ControlTemplate& control) {
    // A tab stop gets StrongFocus, which includes TabFocus and so enters BuildTemplate's Tab
    // chain. Edits and combo boxes without it still take focus on a click; all other kinds take
    // none.
    if (Has(control, resources::kTabStop)) return Qt::StrongFocus;
    switch (control.kind) {
        case ControlKind::Edit:
        case ControlKind::ComboBox:
            return Qt::ClickFocus;
        default:
            return Qt::NoFocus;
    }
}

void Place(const ControlTemplate& control, QWidget* widget) {
    QRect area = ControlRect(control);
    if (control.kind == ControlKind::ComboBox) {
        // The template gives the height with the list dropped; the closed box is one line high,
        // and the list shows as many entries as fit below it.
        auto* combo = static_cast<PortComboBox*>(widget);
        // Example: a template height of 100 pixels and a one-line box of 22 leave 78 for the list.
        // A 13-pixel font gives 15-pixel rows, so 78 / 15 = 5 entries show. Both max(1, ...)
        // guards keep at least one row and avoid dividing by zero.
        const int listHeight = area.height() - combo->sizeHint().height();
        const int rowHeight = std::max(1, combo->fontMetrics().height() + 2);
        combo->setMaxVisibleItems(std::max(1, listHeight / rowHeight));
        area.setHeight(combo->sizeHint().height());
    }
    // Every other kind takes the template rectangle exactly as ControlRect converts it from dialog
    // units.
    widget->setGeometry(area);
}

// Read by TemplateFont and written by SetDialogFaceOverride; empty means no override.
QString& DialogFaceOverride() {
    static QString face;
    return face;
}

// The title's distance from the frame's left end, and the gap the frame leaves on each side of it.
constexpr int kTitleIndentDlu = 4;
constexpr int kTitleGapPixels = 2;

// The part of a button or check box the style leaves for its text; depends only on the widget's
// rectangle, not on its font.
QRect ButtonTextArea(const QAbstractButton& button, QStyle::SubElement element) {
    // initFrom copies the widget's rectangle, state, palette and direction into the option. The
    // text is set too, so the style lays out the contents area with it.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(element, &option, &button);
}

}  // namespace

// An empty title gives an empty rectangle, which paintEvent uses to skip drawing the title.
QRect TemplateGroupBox::TitleRect() const {
    if (title().isEmpty()) return {};
    const QFontMetrics metrics = fontMetrics();
    // Example: if DluToPixelsX(4) is 6, a 50-pixel title in a 13-pixel-high font gives x 6, y 0,
    // 54 by 13, since the gaps add 2 pixels on each side.
    return {DluToPixelsX(kTitleIndentDlu), 0,
            metrics.horizontalAdvance(title()) + 2 * kTitleGapPixels, metrics.height()};
}

// An etched frame of our own: the styles' group-box frames start below a title line.
void TemplateGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Moving the frame's top down by half a line puts its top edge through the middle of the
    // title, which starts at y 0.
    const QRect frame = rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
    // A sunken, one-pixel etched outline with no fill, so the children and the dialog background
    // show through.
    qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
    const QRect titleArea = TitleRect();
    if (titleArea.isEmpty()) return;
    // Filling the title area with the box's background erases the frame line under the title
    // before the text is drawn, which leaves the gap on both sides.
    painter.fillRect(titleArea, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, titleArea, Qt::AlignCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

// Only TemplateFont reads the value, so dialogs already built keep their fonts.
void SetDialogFaceOverride(const QString& family) { DialogFaceOverride() = family; }

std::optional<TextSpace> TextSpaceOf(const BuiltControl& control) {
    switch (control.control->kind) {
        case ControlKind::Label: {
            const auto* label = static_cast<const QLabel*>(control.widget);
            const QRect area = label->contentsRect();
            // The label's contents rectangle, without its frame and margins, is the space its text
            // may fill; labels are the only kind reported with the flag true.
            return TextSpace{label->text().toStdWString(), area.width(), area.height(), true};
        }
        case ControlKind::CheckBox:
        case ControlKind::PushButton: {
            const auto* button = static_cast<const QAbstractButton*>(control.widget);
            // The style's contents sub-rectangle leaves out the check indicator, or the button's
            // bevel and margins.
            const QRect area =
                ButtonTextArea(*button, control.control->kind == ControlKind::CheckBox
                                            ? QStyle::SE_CheckBoxContents
                                            : QStyle::SE_PushButtonContents);
            return TextSpace{button->text().toStdWString(), area.width(), area.height(), false};
        }
        case ControlKind::GroupBox: {
            const auto* box = static_cast<const QGroupBox*>(control.widget);
            // The title may use the box's width less the left indent and the two gaps TitleRect
            // adds; the box's full height is reported as its height.
            const int titleSpace =
                box->width() - DluToPixelsX(kTitleIndentDlu) - 2 * kTitleGapPixels;
            return TextSpace{box->title().toStdWString(), titleSpace, box->height(), false};
        }
        default:
            // Edits, combo boxes, spins, pictures and icons report no text.
            return std::nullopt;
    }
}

QFont FitFontToTexts(const std::vector<BuiltControl>& controls, QFont font) {
    // A font given in points reports a pixel size of -1. QFontInfo resolves the pixel size it
    // actually renders at, so FittingFontSize starts from a real size.
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    std::vector<TextSpace> spaces;
    for (const BuiltControl& control : controls) {
        if (auto space = TextSpaceOf(control)) spaces.push_back(std::move(*space));
    }
    QFont sized = font;
    // The measure reuses one font copy and changes only its pixel size on each call. The copy is
    // captured by reference, so the measure is valid only while this function runs.
    const TextMeasure measure = [&sized](const std::wstring& text, int pixelSize) {
        sized.setPixelSize(pixelSize);
        const QFontMetrics metrics(sized);
        return TextExtent{metrics.horizontalAdvance(QString::fromStdWString(text)),
                          metrics.lineSpacing()};
    };
    // Only the pixel size changes; the given font's face, weight and style stay.
    font.setPixelSize(FittingFontSize(spaces, font.pixelSize(), measure));
    return font;
}

QFont TemplateFont(const resources::DialogTemplate& dialogTemplate) {
    // Where the template's face is missing, the first installed face of about its width; the
    // texts are measured for it, and a wider face would wrap or clip them.
    const QStringList faces{QString::fromUtf8(dialogTemplate.fontFace),
                            QStringLiteral("Tahoma"),
                            QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Liberation Sans"),
                            QStringLiteral("Arimo"),
                            QStringLiteral("Arial"),
                            QStringLiteral("Nimbus Sans"),
                            QStringLiteral("Helvetica")};
    // The desktop's general font is the fallback when neither the override nor any listed face is
    // installed.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A set override wins even when that face is not installed; QFont then resolves it to whatever
    // the font system substitutes.
    if (!DialogFaceOverride().isEmpty()) {
        font = QFont(DialogFaceOverride());
    } else {
        // The template's own face comes first in the list, so it wins whenever it is installed.
        for (const QString& face : faces) {
            if (QFontDatabase::hasFamily(face)) {
                font = QFont(face);
                break;
            }
        }
    }
    // The template's size is applied after the face is chosen, so the override and every fallback
    // get it. The weight is reset because the system font may carry another weight.
    font.setPointSize(dialogTemplate.fontPoints);
    font.setWeight(QFont::Normal);
    return font;
}

QFont DialogFontForCellHeight(const QFont& face, int cellHeight) {
    QFont font = face;
    // Counts down from the cell height one pixel at a time and keeps the first size whose line
    // height fits. Example: for a cell of 16, if 16 px gives a height of 19 and 13 px gives 16,
    // the loop tries 16, 15, 14 and 13, keeping 13. If nothing fits it ends at 2 pixels; a cell
    // height of 1 or less keeps the face's own size.
    for (int pixels = cellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    return font;
}

std::vector<BuiltControl> BuildTemplate(QWidget& dialog,
                                        const resources::DialogTemplate& dialogTemplate,
                                        const TemplateBuildOptions& options) {
    // The font is set before the controls are made, so each child created below inherits it, and
    // Place measures the combo box's size hint and rows in it.
    dialog.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    dialog.setFont(TemplateFont(dialogTemplate));
    dialog.resize(DluToPixelsX(dialogTemplate.width), DluToPixelsY(dialogTemplate.height));

    std::vector<BuiltControl> built;
    built.reserve(dialogTemplate.controls.size());
    QWidget* previousInTabOrder = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        // A factory may return null to fall back to the kind's default class.
        QWidget* widget = options.factory ? options.factory(control, &dialog) : nullptr;
        if (!widget) widget = MakeDefault(control, &dialog);
        // The template id is also stored as a property on the widget, besides the returned list.
        widget->setProperty("controlId", control.id);
        ApplyStyles(control, widget, options);
        widget->setFocusPolicy(FocusPolicyOf(control));
        Place(control, widget);
        // Only widgets that accept Tab focus are chained, each after the previous one, so Tab
        // follows the table's order and skips the rest.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previousInTabOrder) QWidget::setTabOrder(previousInTabOrder, widget);
            previousInTabOrder = widget;
        }
        // Stores the address of the template's row, not a copy.
        built.push_back({&control, widget});
    }
    for (const BuiltControl& entry : built) {
        // Lowering each group box after all controls exist puts it beneath every sibling, so a
        // frame cannot cover the controls it encloses.
        if (entry.control->kind == ControlKind::GroupBox) entry.widget->lower();
    }
    return built;
}

QWidget* FindControl(const std::vector<BuiltControl>& controls, int id) {
    // kNoId never matches. If ids repeat, the first control with the id wins.
    if (id == resources::kNoId) return nullptr;
    for (const BuiltControl& entry : controls) {
        if (entry.control->id == id) return entry.widget;
    }
    return nullptr;
}

}  // namespace orvane
