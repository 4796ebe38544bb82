#pragma once
// The simulator's end of the line: a pseudo-terminal, and the alias that makes it a port.

#include <memory>
#include <string>

#include "serial/unique_fd.h"

namespace orvane::sim {

/// A pseudo-terminal whose device side is raw 115200 8N1 before anyone can see it. The simulator
/// keeps the device side open too, so that the other end coming and going never turns into a
/// hang-up on the master side.
class PseudoTerminal {
public:
    static std::unique_ptr<PseudoTerminal> Create(std::string& error);

    int Master() const { return master.Get(); }
    const std::string& Device() const { return device; }

private:
    UniqueFd master;
    UniqueFd deviceSide;
    std::string device;
};

/// The alias <folder>/<name> and its lock <folder>/<name>.lock, held (flock) from Acquire until
/// destruction, which removes both files.
class AliasRegistration {
public:
    /// Creates the folder when missing and takes the lock; fails when the name is not a plain file
    /// name or another process holds the lock.
    static std::unique_ptr<AliasRegistration> Acquire(const std::string& folder,
                                                      const std::string& name, std::string& error);
    ~AliasRegistration();
    AliasRegistration(const AliasRegistration&) = delete;
    AliasRegistration& operator=(const AliasRegistration&) = delete;

    /// Points the alias at `target`, replacing whatever link of that name was left behind.
    bool Publish(const std::string& target, std::string& error);
    /// Removes the alias link; the lock stays held.
    void Withdraw();

    const std::string& Path() const { return path; }

private:
    AliasRegistration() = default;

    std::string path;
    std::string lockPath;
    UniqueFd lock;
    bool held = false;  // the files are ours to remove only while we hold the lock
};

}  // namespace orvane::sim
