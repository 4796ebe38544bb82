#pragma once
// The dialog's controls as plain state, recording what the link controller does to them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/dialog_controls.h"
#include "link/parameter_ranges.h"

namespace orvane::testing {

class FakeDialogControls : public DialogControls {
public:
    // Disabling the control that has the focus leaves no control with it, as Windows does.
    void EnableControl(int id, bool enable) override {
        enabled[id] = enable;
        calls.push_back({"EnableControl", id});
        if (!enable && id == focused) focused = 0;
    }
    void SetCheck(int id, bool check) override {
        checked[id] = check;
        calls.push_back({"SetCheck", id});
    }
    void SetText(int id, const std::wstring& value) override {
        text[id] = value;
        calls.push_back({"SetText", id});
    }
    // The Log box's text goes to text[kLogEdit] and logHistory, its explanation to logExplanation.
    void ShowLog(const LogText& log) override {
        text[kLogEdit] = log.text;
        logExplanation = log.explanation;
        logHistory.push_back(log.text);
        calls.push_back({"ShowLog", kLogEdit});
    }
    std::wstring GetText(int id) const override {
        const auto found = text.find(id);
        return found == text.end() ? std::wstring{} : found->second;
    }
    // Clamps into the box's range with a beep, as the ranged box does.
    void SetRangedValue(int id, std::int32_t value) override {
        rangedCalls.emplace_back(id, value);
        calls.push_back({"SetRangedValue", id});
        const ParameterRange* range = FindParameterRange(id);
        std::int32_t shown = value;
        if (range != nullptr && !range->Contains(value)) {
            shown = value < range->minimum ? range->minimum : range->maximum;
            ++beeps;
        }
        text[id] = std::to_wstring(shown);
    }

    int PortSelection() const override { return selection; }
    int PortCount() const override { return static_cast<int>(entries.size()); }
    std::wstring PortEntryText(int index) const override {
        return index >= 0 && index < static_cast<int>(entries.size()) ? entries[index]
                                                                      : std::wstring{};
    }
    void SelectPort(int index) override { selection = index; }
    void StartTickTimer() override {
        timerRunning = true;
        calls.push_back({"StartTickTimer", 0});
    }
    void StopTickTimer() override {
        timerRunning = false;
        calls.push_back({"StopTickTimer", 0});
    }
    void Beep() override { ++beeps; }
    void ShowInvalidValue(int id, const std::wstring& message) override {
        invalidValues.emplace_back(id, message);
    }
    // Records the question and answers `confirmAnswer`, after running `whileAsked` (what happens
    // while the modal box is shown).
    bool Confirm(const std::wstring& question) override {
        questions.push_back(question);
        if (whileAsked) whileAsked();
        return confirmAnswer;
    }

    void Inform(const std::wstring& message) override { messages.push_back(message); }
    int FocusedControl() const override { return focused; }
    // The next control of `tabOrder` after `id` that is not disabled, wrapping; records which
    // controls were disabled at that moment.
    void FocusNextTabStop(int id) override {
        handOvers.push_back({id, Disabled()});
        const auto at = std::find(tabOrder.begin(), tabOrder.end(), id);
        if (at == tabOrder.end()) return;
        for (std::size_t step = 1; step < tabOrder.size(); ++step) {
            const int next = tabOrder[(at - tabOrder.begin() + step) % tabOrder.size()];
            const auto found = enabled.find(next);
            if (found == enabled.end() || found->second) {
                focused = next;
                return;
            }
        }
    }

    /// The ids of the controls that are disabled now.
    std::set<int> Disabled() const {
        std::set<int> ids;
        for (const auto& [id, isEnabled] : enabled) {
            if (!isEnabled) ids.insert(id);
        }
        return ids;
    }
    bool IsEnabled(int id) const {
        const auto found = enabled.find(id);
        return found != enabled.end() && found->second;
    }
    bool IsChecked(int id) const {
        const auto found = checked.find(id);
        return found != checked.end() && found->second;
    }

    struct Call {
        std::string what;
        int id;
        bool operator==(const Call&) const = default;
    };

    std::map<int, bool> enabled;
    std::map<int, bool> checked;
    std::map<int, std::wstring> text;
    std::vector<std::wstring> logHistory;
    std::vector<std::pair<int, std::int32_t>> rangedCalls;
    std::vector<Call> calls;
    std::wstring logExplanation;
    std::vector<std::pair<int, std::wstring>> invalidValues;
    std::vector<std::wstring> questions;
    std::vector<std::wstring> messages;  // told through Inform
    int focused = 0;
    std::vector<int> tabOrder;
    struct HandOver {
        int from;
        std::set<int> disabledThen;
    };
    std::vector<HandOver> handOvers;
    bool confirmAnswer = true;
    std::function<void()> whileAsked;
    std::vector<std::wstring> entries;
    int selection = -1;
    bool timerRunning = false;
    int beeps = 0;
};

}  // namespace orvane::testing
