#pragma once
// An up-down control: two arrow buttons that step a 32-bit position within a range. Every step (a
// click on an arrow, each repeat while an arrow is held, an Up or Down key typed in the buddy) is
// announced first with DeltaPos, carrying the position and the change about to be applied; the
// receiver stores 0 in the result slot to let the change happen (non-zero refuses it). The
// notification comes for every step, also at the limits, and never for programmatic changes.
//
// The position may lie outside the range: SetPos32 takes any value (the buddy box writes what the
// user typed). A step applies the delta to the position the notification carried and keeps the
// result within the range. A range whose maximum is below its minimum turns the arrows round, as
// the default range (minimum 100, maximum 0) does.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace orvane {

/// The record of a DeltaPos notification.
struct UpDownNotification {
    std::int32_t iPos;    // the position before the step
    std::int32_t iDelta;  // the change about to be applied
};

/// One entry of the acceleration table: from `seconds` after the start of a press on, each step
/// moves by `increment`.
struct UpDownAccel {
    unsigned seconds;
    std::int32_t increment;
};

class SpinButton : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int32_t kDefaultMinimum = 100;
    static constexpr std::int32_t kDefaultMaximum = 0;
    static constexpr int kRepeatDelay = 500;     // ms from the press to the first repeat
    static constexpr int kRepeatInterval = 100;  // ms between repeats

    explicit SpinButton(QWidget* parent = nullptr);

    void SetRange32(std::int32_t minimum, std::int32_t maximum);
    std::int32_t Minimum() const { return minimum; }
    std::int32_t Maximum() const { return maximum; }

    /// Replaces the acceleration table (sorted by seconds; an empty table means steps of 1).
    void SetAccel(std::vector<UpDownAccel> table);
    const std::vector<UpDownAccel>& Accel() const { return accel; }

    /// Makes `buddy` the box whose Up and Down keys step this control (with the arrow-keys style);
    /// returns the previous buddy. Null removes it.
    QWidget* SetBuddy(QWidget* buddy);
    QWidget* Buddy() const { return buddy; }

    /// The Up and Down keys of the buddy step the control (on by default).
    void SetArrowKeys(bool enabled) { arrowKeys = enabled; }

    /// No notification, no clamping.
    void SetPos32(std::int32_t position);
    std::int32_t GetPos32() const { return position; }

    QSize sizeHint() const override;

signals:
    /// Sent before each step; the receiver writes its answer into `*result` (initially 0).
    void DeltaPos(const orvane::UpDownNotification& notification, int* result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Arrow { None, Up, Down };

    Arrow ArrowAt(const QPoint& point) const;
    QRect ArrowRect(Arrow arrow) const;
    /// The increment of the acceleration table after `elapsedMs` of a press.
    std::int32_t IncrementAfter(qint64 elapsedMs) const;
    void Step(Arrow arrow, std::int32_t increment);
    void Repeat();
    void StopPress();

    std::int32_t minimum = kDefaultMinimum;
    std::int32_t maximum = kDefaultMaximum;
    std::int32_t position = 0;
    std::vector<UpDownAccel> accel{{0, 1}};
    QPointer<QWidget> buddy;
    bool arrowKeys = true;

    Arrow pressed = Arrow::None;
    bool pointerOnPressedArrow = false;
    qint64 pressStart = 0;
    QTimer repeatTimer;
};

}  // namespace orvane
