#include "ui/qt/parameter_spinners.h"

#include <algorithm>
#include <limits>

#include "diagnostics/trace.h"
#include "link/link_controller.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/ranged_edit.h"

namespace orvane {

void StepParameter(const ParameterRange& parameter, const UpDownNotification& notification,
                   RangedCEdit& box, LinkController& link, int* result) {
    // The trace shows both numbers as unsigned 32-bit values (-1 as 4294967295). The box gets the
    // sum saturated, so that a step from a number typed near the limits of 32 bits lands on the
    // nearer end of the range, as the spin's own step does, instead of wrapping round.
    const auto from = static_cast<std::uint32_t>(notification.iPos);
    const std::uint32_t to = from + static_cast<std::uint32_t>(notification.iDelta);
    Trace(true, L"Changing %s from %u to %u %s.", parameter.traceName, from, to, parameter.unit);
    const std::int64_t requested = std::int64_t{notification.iPos} + notification.iDelta;
    box.SetValue(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(requested, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max())));
    link.OnParameterEdited();
    *result = 0;
}

void OrvaneSetupDlg::OnDeltaPosQueryPeriod(const UpDownNotification& notification, int* result) {
    StepParameter(RangeOf(Parameter::QueryPeriod), notification, *queryPeriodBox, *link, result);
}

void OrvaneSetupDlg::OnDeltaPosRadioPower(const UpDownNotification& notification, int* result) {
    StepParameter(RangeOf(Parameter::RadioPower), notification, *radioPowerBox, *link, result);
}

void OrvaneSetupDlg::OnDeltaPosBufferPeriod(const UpDownNotification& notification, int* result) {
    StepParameter(RangeOf(Parameter::BufferPeriod), notification, *bufferPeriodBox, *link, result);
}

void OrvaneSetupDlg::OnDeltaPosPulseWidth(const UpDownNotification& notification, int* result) {
    StepParameter(RangeOf(Parameter::PulseWidth), notification, *pulseWidthBox, *link, result);
}

void OrvaneSetupDlg::OnDeltaPosPulsePeriod(const UpDownNotification& notification, int* result) {
    StepParameter(RangeOf(Parameter::PulsePeriod), notification, *pulsePeriodBox, *link, result);
}

void OrvaneSetupDlg::OnDeltaPosAntipassbackPeriod(const UpDownNotification& notification,
                                                  int* result) {
    StepParameter(RangeOf(Parameter::AntipassbackPeriod), notification, *antipassbackPeriodBox,
                  *link, result);
}

}  // namespace orvane
