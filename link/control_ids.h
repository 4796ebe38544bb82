#pragma once
// Control identifiers of the main dialog's template (102). The link owns them: it names the
// controls it talks to the front-ends about by these; the template table, both dialogs and the
// tests name controls by them too.

namespace orvane {

enum ControlId : int {
    kExitButton = 2,
    kPauseButton = 3,
    kClearButton = 4,
    kReprogramButton = 10,
    kSetParametersButton = 11,
    kSetDefaultsButton = 13,
    kFirmwareVersionEdit = 1000,
    kFirmwareCrcEdit = 1003,
    kPortCombo = 1004,
    kConnectedCheck = 1006,
    kAntiPassbackCheck = 1007,
    kPulseWidthEdit = 1011,
    kPulsePeriodEdit = 1012,
    kRadioPowerEdit = 1013,
    kAntipassbackPeriodEdit = 1014,
    kQueryPeriodEdit = 1015,
    kBufferPeriodEdit = 1016,
    kModuleVersionEdit = 1027,
    kRadioPowerSpin = 1059,
    kPulseWidthSpin = 1060,
    kPulsePeriodSpin = 1061,
    kAntipassbackPeriodSpin = 1062,
    kLogo = 1063,
    kLogEdit = 1064,
    kQueryPeriodSpin = 1065,
    kBufferPeriodSpin = 1066,
};

}  // namespace orvane
