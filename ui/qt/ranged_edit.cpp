/*
 * Shows what the ranged-box rules decide. SetValue runs WriteRangedBox on the current text and the
 * new number, and each repaint runs LookOfRangedBox to choose the background and the spin
 * position. The spin gets its range, acceleration and buddy only on the first SetValue.
 */
#include "ui/qt/ranged_edit.h"

#include <QCoreApplication>
#include <QPalette>
#include "link/ranged_box.h"
#include "ui/qt/beeper.h"
#include "ui/qt/box_text.h"

namespace orvane {
namespace {

QColor ColorOf(BoxColor color) {
    switch (color) {
        case BoxColor::InRange:
            return RangedCEdit::kInRangeColor;
        case BoxColor::OutOfRange:
            return RangedCEdit::kOutOfRangeColor;
        case BoxColor::Default:
            break;
    }
    return {};  // invalid: the default colours
}

}  // namespace

RangedCEdit::RangedCEdit(SpinButton& spinButton, std::int32_t minimumValue,
                         std::int32_t maximumValue, std::int32_t step, Beeper& beeperToUse,
                         QWidget* parent)
    : QLineEdit(parent),
      spin(spinButton),
      minimum(minimumValue),
      maximum(maximumValue),
      accel{0, step},
      beeper(beeperToUse) {}

void RangedCEdit::ConfigureSpin() {
    spin.SetRange32(minimum, maximum);
    spin.SetAccel({accel});
    spin.SetBuddy(this);
    spinConfigured = true;
}

void RangedCEdit::SetValue(std::int32_t value) {
    if (!spinConfigured) ConfigureSpin();
    const RangedBoxWrite write = WriteRangedBox(text().toStdWString(), value, minimum, maximum);
    if (write.beep) beeper.Beep();
    if (write.moveSpin) spin.SetPos32(write.value);
    ShowText(*this, QString::fromStdWString(write.text));
}

void RangedCEdit::paintEvent(QPaintEvent* event) {
    UpdateColors();
    QLineEdit::paintEvent(event);
}

void RangedCEdit::UpdateColors() {
    const RangedBoxLook look = LookOfRangedBox(text().toStdWString(), minimum, maximum);
    if (look.spinPosition) spin.SetPos32(*look.spinPosition);
    SetBackground(ColorOf(look.color));
}

void RangedCEdit::SetBackground(const QColor& color) {
    // Returning on an unchanged colour keeps repaints from setting the palette again each time.
    if (color == background) return;
    background = color;
    QPalette colors;  // resolves only the roles set below; the rest is inherited
    if (color.isValid()) {
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // All three colour groups get the colour, so the box keeps it while the window is
            // inactive or the box is disabled.
            colors.setColor(group, QPalette::Base, color);
        }
    }
    // An invalid colour installs an empty palette, returning the Base role to the inherited
    // colours.
    setPalette(colors);
}

void RangedCEdit::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first, so the parent is told only after the box has lost the focus.
    QLineEdit::focusOutEvent(event);
    if (QWidget* parent = parentWidget()) {
        QEvent notification(kKillFocusNotification);
        QCoreApplication::sendEvent(parent, &notification);
    }
}

}  // namespace orvane
