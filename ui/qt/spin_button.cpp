/*
 * An up-down spin button that keeps its own position and range but edits no text. Arrow presses,
 * their timed repeats and Up or Down keys in the buddy all go through Step. Step emits DeltaPos
 * with the position and the signed delta; a result left at 0 lets it move the position, clamped
 * into the range. The acceleration table chooses each step's size from how long the press has been
 * held.
 */
#include "ui/qt/spin_button.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace orvane {

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

SpinButton::SpinButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Single-shot: Repeat restarts it, first after kRepeatDelay, then every kRepeatInterval.
    repeatTimer.setSingleShot(true);
    connect(&repeatTimer, &QTimer::timeout, this, &SpinButton::Repeat);
}

void SpinButton::SetRange32(std::int32_t newMinimum, std::int32_t newMaximum) {
    minimum = newMinimum;
    maximum = newMaximum;
}

void SpinButton::SetAccel(std::vector<UpDownAccel> table) {
    std::stable_sort(table.begin(), table.end(), [](const UpDownAccel& a, const UpDownAccel& b) {
        return a.seconds < b.seconds;
    });
    // An empty table becomes one entry of step 1 from 0 s, so front() has an entry after any
    // SetAccel.
    accel = table.empty() ? std::vector<UpDownAccel>{{0, 1}} : std::move(table);
}

QWidget* SpinButton::SetBuddy(QWidget* newBuddy) {
    QWidget* previous = buddy;
    if (previous) previous->removeEventFilter(this);
    buddy = newBuddy;
    if (newBuddy) newBuddy->installEventFilter(this);
    return previous;
}

void SpinButton::SetPos32(std::int32_t newPosition) { position = newPosition; }

QSize SpinButton::sizeHint() const { return {18, 36}; }

std::int32_t SpinButton::IncrementAfter(qint64 elapsedMs) const {
    std::int32_t increment = accel.front().increment;
    // The table is sorted by seconds, so the last entry already reached wins. Example: with {0, 1}
    // and {2, 5}, 1500 ms gives 1 and 2500 ms gives 5.
    for (const UpDownAccel& entry : accel) {
        if (static_cast<qint64>(entry.seconds) * 1000 <= elapsedMs) increment = entry.increment;
    }
    return increment;
}

void SpinButton::Step(Arrow arrow, std::int32_t increment) {
    std::int32_t delta = arrow == Arrow::Up ? increment : -increment;
    // With the maximum below the minimum, the direction flips, so Up still moves toward the
    // maximum.
    if (maximum < minimum) delta = -delta;

    const UpDownNotification notification{position, delta};
    int result = 0;
    emit DeltaPos(notification, &result);
    // A non-zero result from a receiver cancels the step and leaves the position as it was.
    if (result != 0) return;

    const std::int64_t low = std::min(minimum, maximum);
    const std::int64_t high = std::max(minimum, maximum);
    // The sum is taken in 64 bits, so it cannot overflow before clamping. Example: range 0..100,
    // position 98, delta 5 gives 100.
    const std::int64_t target = static_cast<std::int64_t>(notification.iPos) + notification.iDelta;
    position = static_cast<std::int32_t>(std::clamp(target, low, high));
}

SpinButton::Arrow SpinButton::ArrowAt(const QPoint& point) const {
    if (!rect().contains(point)) return Arrow::None;
    return point.y() < height() / 2 ? Arrow::Up : Arrow::Down;
}

QRect SpinButton::ArrowRect(Arrow arrow) const {
    const int half = height() / 2;
    return arrow == Arrow::Up ? QRect(0, 0, width(), half)
                              : QRect(0, half, width(), height() - half);
}

void SpinButton::mousePressEvent(QMouseEvent* event) {
    // A press is ignored while another is held, so the running press keeps its arrow.
    if (event->button() != Qt::LeftButton || pressed != Arrow::None) {
        event->ignore();
        return;
    }
    pressed = ArrowAt(event->position().toPoint());
    if (pressed == Arrow::None) return;
    pointerOnPressedArrow = true;
    pressStart = NowMs();
    update();
    repeatTimer.start(kRepeatDelay);
    Step(pressed, IncrementAfter(0));
}

void SpinButton::mouseMoveEvent(QMouseEvent* event) {
    if (pressed == Arrow::None) return;
    const bool onArrow = ArrowAt(event->position().toPoint()) == pressed;
    if (onArrow != pointerOnPressedArrow) {
        pointerOnPressedArrow = onArrow;
        update();
    }
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) StopPress();
}

void SpinButton::Repeat() {
    if (pressed == Arrow::None || !isEnabled()) return;
    repeatTimer.start(kRepeatInterval);
    // Off the pressed arrow, the timer keeps running but no step is taken. Going back resumes with
    // the increment for the whole time held.
    if (pointerOnPressedArrow) Step(pressed, IncrementAfter(NowMs() - pressStart));
}

void SpinButton::StopPress() {
    repeatTimer.stop();
    if (pressed != Arrow::None) {
        pressed = Arrow::None;
        update();
    }
}

void SpinButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) StopPress();
    QWidget::changeEvent(event);
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != buddy || event->type() != QEvent::KeyPress || !arrowKeys) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    // A disabled spin does not step, not even from its buddy.
    if (isEnabled())
        Step(key->key() == Qt::Key_Up ? Arrow::Up : Arrow::Down, accel.front().increment);
    // The key is consumed even while the spin is disabled, so the buddy never gets Up or Down
    // while arrowKeys is set.
    return true;
}

void SpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (Arrow arrow : {Arrow::Up, Arrow::Down}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = ArrowRect(arrow);
        const bool sunken = pressed == arrow && pointerOnPressedArrow;
        button.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);

        QStyleOption indicator;
        indicator.initFrom(this);
        // The arrow is inset by a fifth of the half's smaller side, at least 2 px. Example: an 18
        // by 18 half gets 3 px.
        const int inset = std::max(2, std::min(button.rect.width(), button.rect.height()) / 5);
        indicator.rect = button.rect.adjusted(inset, inset, -inset, -inset);
        style()->drawPrimitive(
            arrow == Arrow::Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
            &indicator, &painter, this);
    }
}

}  // namespace orvane
