/*
 * Replaces the trace sink with a lambda that appends each line to a vector under a mutex, and puts
 * the earlier sink back on destruction. Captures should therefore end in the reverse order of
 * their creation. Every query works on a copy taken under the lock, so lines may keep arriving
 * while a test searches.
 */
#pragma once
// Collects the trace lines of a test in place of the default sink.

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/trace.h"

namespace orvane::testing {

class TraceCapture {
public:
    TraceCapture() {
        // The lambda holds `this`, which is why copying is deleted; the object must stay where it
        // was built.
        previous = SetTraceSink([this](std::wstring_view line) {
            std::lock_guard<std::mutex> guard(lock);
            lines.emplace_back(line);
        });
    }
    ~TraceCapture() { SetTraceSink(previous); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::wstring> Lines() const {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    /// Lines without their "\r\n (12.340)" or "\r\n(12.340)" stamp.
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> messages;
        for (const std::wstring& line : Lines()) {
            const auto close = line.find(L')');
            // rfind at position 0 tests for a prefix. L"\r\n (12.340) Port opened" becomes L" Port
            // opened", keeping the space after ')'.
            const bool stamped = line.rfind(L"\r\n (", 0) == 0 || line.rfind(L"\r\n(", 0) == 0;
            messages.push_back(stamped && close != std::wstring::npos ? line.substr(close + 1)
                                                                      : line);
        }
        return messages;
    }
    bool Contains(std::wstring_view fragment) const {
        // Searches a snapshot, so a line arriving during the search is not counted.
        const auto all = Lines();
        return std::any_of(all.begin(), all.end(), [&](const std::wstring& line) {
            return line.find(fragment) != std::wstring::npos;
        });
    }
    std::size_t Count(std::wstring_view fragment) const {
        const auto all = Lines();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(),
            [&](const std::wstring& line) { return line.find(fragment) != std::wstring::npos; }));
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        lines.clear();
    }

private:
    mutable std::mutex lock;
    std::vector<std::wstring> lines;
    // The sink that was active before; the destructor restores it.
    TraceSink previous;
};

}  // namespace orvane::testing
