/*
 * Builds the Log box's text, adding a blank line and the fitted explanation when one exists.
 */
#include "link/log_text.h"

namespace orvane {

std::wstring LogText::Shown(const Fit& fit) const {
    if (explanation.empty()) return text;
    return text + L"\n\n" + (fit ? fit(explanation) : explanation);
}

}  // namespace orvane
