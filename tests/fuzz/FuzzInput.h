#pragma once
// Splits a fuzz input: leading bytes choose the case, the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    // A value from the front, zero once the input is used up.
    template <class T> T Take()
    {
        T v{};
        const std::size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
    // The rest as an exact-size copy, so reads past its end are caught.
    std::vector<std::uint8_t> Rest() const { return std::vector<std::uint8_t>(data, data + size); }
};

} // namespace fuzz
