#pragma once
// A private data folder per test, so that port aliases of tests running side by side never meet.

#include <string>

namespace orvane::testing {

/// A new temporary folder as XDG_DATA_HOME for the life of the object; the previous value (or
/// its absence) comes back and the folder is removed afterwards. Make it before a simulated
/// reader: the child takes XDG_DATA_HOME when it starts.
class ScopedDataHome {
public:
    ScopedDataHome();
    ~ScopedDataHome();
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    const std::string& Path() const { return path; }
    /// Where the port aliases go: <Path()>/orvane-setup/ports.
    std::string AliasFolder() const;

private:
    std::string path;
    std::string previous;
    bool hadPrevious = false;
};

}  // namespace orvane::testing
