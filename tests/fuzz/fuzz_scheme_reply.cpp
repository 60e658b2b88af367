// The Data Server's scheme reply: tables and columns with their formats, from any body.
#include "SchemeWrapper.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> body(data, data + size);
    auto scheme = ParseScheme(body.data(), static_cast<std::uint32_t>(body.size()));
    if (!scheme) return 0;
    for (const auto& t : scheme->tables) {
        if (std::strlen(t->name) > 63) std::abort();
        for (const auto& c : t->columns)
            if (std::strlen(c.name) > 63 || std::strlen(c.format) > 31) std::abort();
        (void)scheme->FindTable(t->name);
    }
    return 0;
}
