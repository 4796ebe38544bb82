#pragma once
// What every fuzz target shares: a property check that stops the run where it breaks, and the
// input read front to back (past its end every byte is 0).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvane::fuzzing {

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool Empty() const { return position >= size; }
    std::uint8_t Next() { return Empty() ? 0 : data[position++]; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

}  // namespace orvane::fuzzing
