#pragma once
// A box for one whole number with an inclusive range, paired with a spin button: it shows what the
// ranged-box rules of link/ranged_box.h decide. On every repaint it colours its background by its
// text (pale green in range, light red out of range, the default colours when empty) and moves the
// spin to the number typed, so the next spin press starts from it. SetValue writes a number,
// clamped into the range with a beep when it had to be. Each loss of focus is reported to the
// parent with a kKillFocusNotification event, sent, not posted.

#include <QColor>
#include <QEvent>
#include <QLineEdit>
#include <cstdint>

#include "ui/qt/spin_button.h"

namespace orvane {

class Beeper;

/// The event a ranged box sends its parent when it loses the focus.
inline const QEvent::Type kKillFocusNotification = static_cast<QEvent::Type>(QEvent::User + 1);

class RangedCEdit : public QLineEdit {
    Q_OBJECT

public:
    static inline const QColor kInRangeColor{152, 251, 152};
    static inline const QColor kOutOfRangeColor{240, 128, 128};

    /// `minimum` <= `maximum`, both non-negative. Creates no link to the spin yet: the first
    /// SetValue gives it the range, the acceleration {0 s, step} and this box as its buddy.
    RangedCEdit(SpinButton& spin, std::int32_t minimum, std::int32_t maximum, std::int32_t step,
                Beeper& beeper, QWidget* parent = nullptr);

    /// WriteRangedBox: unless the box already shows `value`, clamps it into the range (one beep
    /// when it had to) and moves the spin to it; then writes it as plain unsigned decimal.
    void SetValue(std::int32_t value);

    std::int32_t Minimum() const { return minimum; }
    std::int32_t Maximum() const { return maximum; }
    bool SpinConfigured() const { return spinConfigured; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ConfigureSpin();
    /// The colour request of a repaint: moves the spin and sets the background.
    void UpdateColors();
    void SetBackground(const QColor& color);

    bool spinConfigured = false;
    SpinButton& spin;
    std::int32_t minimum;
    std::int32_t maximum;
    UpDownAccel accel;
    Beeper& beeper;
    QColor background;  // invalid: the default colours
};

}  // namespace orvane
