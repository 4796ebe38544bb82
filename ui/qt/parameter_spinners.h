#pragma once
// One step of a parameter's spin button, shared by the six OnDeltaPos handlers of the main dialog
// (defined in parameter_spinners.cpp, in the order of kParameterRanges).

#include "link/parameter_ranges.h"
#include "ui/qt/spin_button.h"

namespace orvane {

class LinkController;
class RangedCEdit;

/// Traces "Changing <name> from %u to %u <unit>." with the position and the requested value
/// (both as unsigned 32-bit numbers, before any clamping), writes the requested value into `box`
/// with SetValue (saturated at the limits of 32 bits rather than wrapped), marks the parameters as
/// edited (LinkController::OnParameterEdited) and stores 0 in `*result`, so the spin applies the
/// step.
void StepParameter(const ParameterRange& parameter, const UpDownNotification& notification,
                   RangedCEdit& box, LinkController& link, int* result);

}  // namespace orvane
