#include "ui/qt/ranged_edit.h"

#include <QCoreApplication>
#include <QPalette>
#include <algorithm>
#include <limits>

#include "foundation/string.h"
#include "link/parameter_ranges.h"
#include "ui/qt/beeper.h"
#include "ui/qt/box_text.h"

namespace orvane {

RangedCEdit::RangedCEdit(SpinButton& spinButton, std::int32_t minimumValue,
                         std::int32_t maximumValue, std::int32_t step, Beeper& beeperToUse,
                         QWidget* parent)
    : QLineEdit(parent),
      spin(spinButton),
      minimum(minimumValue),
      maximum(maximumValue),
      accel{0, step},
      beeper(beeperToUse) {}

std::int64_t RangedCEdit::ShownNumber() const {
    return ParseBoxNumber(text().toStdWString()).value_or(0);
}

void RangedCEdit::ConfigureSpin() {
    spin.SetRange32(minimum, maximum);
    spin.SetAccel({accel});
    spin.SetBuddy(this);
    spinConfigured = true;
}

void RangedCEdit::SetValue(std::int32_t value) {
    if (!spinConfigured) ConfigureSpin();
    if (ShownNumber() != value) {
        if (value > maximum) {
            beeper.Beep();
            value = maximum;
        } else if (value < minimum) {
            beeper.Beep();
            value = minimum;
        }
        spin.SetPos32(value);
    }
    ShowText(*this, QString::fromStdWString(FormatWide(L"%lu", static_cast<std::uint32_t>(value))));
}

void RangedCEdit::paintEvent(QPaintEvent* event) {
    UpdateColors();
    QLineEdit::paintEvent(event);
}

void RangedCEdit::UpdateColors() {
    const std::wstring shown = text().toStdWString();
    if (shown.empty()) {
        SetBackground({});
        return;
    }
    const std::optional<std::int64_t> number = ParseBoxNumber(shown);
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    spin.SetPos32(static_cast<std::int32_t>(std::clamp(number.value_or(0), kLow, kHigh)));

    const bool inRange = number && *number >= minimum && *number <= maximum;
    SetBackground(inRange ? kInRangeColor : kOutOfRangeColor);
}

void RangedCEdit::SetBackground(const QColor& color) {
    if (color == background) return;
    background = color;
    QPalette colors;  // resolves only the roles set below; the rest is inherited
    if (color.isValid()) {
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            colors.setColor(group, QPalette::Base, color);
        }
    }
    setPalette(colors);
}

void RangedCEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (QWidget* parent = parentWidget()) {
        QEvent notification(kKillFocusNotification);
        QCoreApplication::sendEvent(parent, &notification);
    }
}

}  // namespace orvane
