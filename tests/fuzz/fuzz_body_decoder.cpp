// Feeds arbitrary bodies to the body decoder: the first bytes choose the letters, the rest is the
// body. The decoder must refuse what does not fit, never read past the end.
#include "MsgRecord.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char kLetters[] = "124cot%dx";
    if (size < 1) return 0;
    const std::size_t count = data[0] % 9;
    if (size < 1 + count) return 0;
    char letters[2] = {0, 0};
    // An exact-size copy: the body decoder may swap wide texts in place.
    std::vector<std::uint8_t> body(data + 1 + count, data + size);
    MsgCursor cur{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    for (std::size_t i = 0; i < count; ++i) {
        letters[0] = kLetters[data[1 + i] % (sizeof kLetters - 1)];
        std::uint64_t out = 0;
        const std::uint8_t* p = nullptr;
        std::uint32_t n = data[1 + i] >> 4;
        Result r;
        if (letters[0] == '%') r = UnpackFields(cur, letters, &p, n);
        else if (letters[0] == 'd') r = UnpackFields(cur, letters, &p, &n);
        else r = UnpackFields(cur, letters, &out);
        if (r) break;
        if (letters[0] == 'o') (void)TextLengthW(reinterpret_cast<const char16_t*>(out));
        if (letters[0] == 'c') (void)std::strlen(reinterpret_cast<const char*>(out));
    }
    return 0;
}
