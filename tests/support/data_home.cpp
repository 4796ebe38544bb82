/*
 * Gives each test a private XDG_DATA_HOME. The constructor makes a unique folder under TMPDIR (or
 * /tmp when TMPDIR is unset or empty), records the previous value and sets the variable; the
 * destructor restores or unsets it and removes the folder with everything in it.
 */
#include "support/data_home.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orvane::testing {

ScopedDataHome::ScopedDataHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-data-home-XXXXXX";
    // mkdtemp replaces the XXXXXX in `pattern`'s own buffer, so `pattern` then names the folder it
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path = pattern;
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        previous = old;
        hadPrevious = true;
    }
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
}

ScopedDataHome::~ScopedDataHome() {
    if (hadPrevious) {
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    // The error code keeps remove_all from throwing in a destructor; a folder that cannot be
    // removed is left behind.
    std::filesystem::remove_all(path, ignored);
}

std::string ScopedDataHome::AliasFolder() const { return path + "/orvane-setup/ports"; }

}  // namespace orvane::testing
