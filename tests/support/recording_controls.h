#pragma once
// Fake dialog controls that also group what the link shows, message by message.

#include <ostream>
#include <string>
#include <vector>

#include "link/parameter_ranges.h"
#include "support/fake_dialog_controls.h"

namespace orvane::testing {

/// One received message as the dialog shows it: the firmware CRC box (empty for a kind that is
/// not a configuration) and the last text of the Log box.
struct Shown {
    std::wstring crc;
    std::wstring log;
    bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "{crc " << std::string(shown.crc.begin(), shown.crc.end()) << ", log "
               << std::string(shown.log.begin(), shown.log.end()) << "}";
}

/// The shared fake controls, which also group what the link shows by message: every message the
/// link applies starts with the "Connected" box being checked; what follows until the next one
/// (or until the box is cleared) belongs to that message.
class RecordingControls : public FakeDialogControls {
public:
    RecordingControls() {
        // Values "Set Parameters" accepts, so that a test can queue one at any moment.
        for (const ParameterRange& range : kParameterRanges) {
            text[range.editId] = std::to_wstring(range.minimum);
        }
    }

    void SetCheck(int id, bool check) override {
        FakeDialogControls::SetCheck(id, check);
        if (id != kConnectedCheck) return;
        if (check) shown.push_back({});
        connected = check;
    }
    void SetText(int id, const std::wstring& value) override {
        FakeDialogControls::SetText(id, value);
        if (shown.empty() || !connected) return;  // the disconnected look is no message
        if (id == kFirmwareCrcEdit) shown.back().crc = value;
    }
    void ShowLog(const LogText& log) override {
        FakeDialogControls::ShowLog(log);
        if (!shown.empty() && connected) shown.back().log = log.text;
    }
    /// The first entry is selected as soon as there is one.
    int PortSelection() const override { return entries.empty() ? -1 : 0; }

    std::vector<Shown> shown;
    bool connected = false;
};

}  // namespace orvane::testing
