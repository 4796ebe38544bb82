#pragma once
// A file descriptor owned by one object: closed when the owner lets go of it.

#include <unistd.h>

#include <utility>

namespace orvane {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int descriptor) noexcept : fd(descriptor) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.fd, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return fd; }
    bool Valid() const noexcept { return fd >= 0; }
    explicit operator bool() const noexcept { return Valid(); }

    /// Closes the descriptor held (the result of close is of no use here) and takes `descriptor`.
    void Reset(int descriptor = -1) noexcept {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = descriptor;
    }
    int Release() noexcept { return std::exchange(fd, -1); }

private:
    int fd = -1;
};

}  // namespace orvane
