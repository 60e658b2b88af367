/*
 * Reads profile values of great length and converts bytes to and from a text form made of
 * printable ASCII. A long read repeats the fixed-buffer profile call with doubled buffers until
 * the answer clearly was not cut. The decoder gives back exactly the bytes the encoder was given,
 * and also accepts some text the encoder would not write. Nothing here keeps state between calls.
 */
#include "ProfileText.h"

#include "CodePage.h"
#include "Profile.h"

#include <memory>

namespace {

constexpr std::size_t kFirstBufferSize = 65535;
// Eleven sizes are tried at most, the last 65535 * 1024 = 67107840 characters; the next doubling
// passes this limit.
constexpr std::size_t kBufferLimit = 67108864; // 64 M characters

// Tells which bytes stand for themselves. The full stop, backslash, underscore, backquote and
// tilde are left out because the text form uses them as marks: a real full stop (46) must go out
// as \2e, or it would read back as 0.
bool Literal(std::uint8_t b)
{
    return (b >= 32 && b <= 45) || (b >= 47 && b <= 91) || b == 93 || b == 94 || (b >= 97 && b <= 125);
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

namespace vorna::detail {

bool ReadThroughGrowingBuffer(const std::function<std::size_t(char16_t*, std::size_t)>& read,
                              std::u16string& out)
{
    for (std::size_t size = kFirstBufferSize; size < kBufferLimit; size *= 2) {
        auto buffer = std::make_unique_for_overwrite<char16_t[]>(size);
        std::size_t length = read(buffer.get(), size);
        // A value that filled the buffer to its size minus 1 may have been cut: try a larger one.
        if (length < size - 1) {
            out.assign(buffer.get(), length);
            return true;
        }
    }
    return false;
}

} // namespace vorna::detail

std::u16string GetProfileStringLong(const char16_t* section, const char16_t* key, const char16_t* def)
{
    return GetProfileStringLong(section, key, def, Utf8ToUtf16(AppProfilePath()));
}

std::u16string GetProfileStringLong(const char16_t* section, const char16_t* key, const char16_t* def,
                                    std::u16string_view file)
{
    const char16_t* fallback = def ? def : u"";
    // A string_view must not be built from a null pointer, so null names are answered before the
    // call below.
    if (!section || !key)
        return fallback;
    std::u16string value;
    bool ok = vorna::detail::ReadThroughGrowingBuffer(
        [&](char16_t* buffer, std::size_t size) {
            // The fallback doubles as the default here, so a missing key comes back as an ordinary
            // successful read.
            return GetPrivateProfileStringW(section, key, fallback, buffer, size, file);
        },
        value);
    return ok ? value : std::u16string(fallback);
}

void BinaryToProfileText(std::u16string& text, std::span<const std::uint8_t> bytes)
{
    static const char16_t hex[] = u"0123456789abcdef";
    text.clear();
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        switch (b) {
        case 0: text += u'.'; break;
        case 4: text += u'_'; break;
        case 0xFE: text += u'`'; break;
        case 0xFF: text += u'~'; break;
        default:
            if (Literal(b)) {
                text += static_cast<char16_t>(b);
            } else {
                // High digit first: 0x1B becomes \1b.
                text += u'\\';
                text += hex[b >> 4];
                text += hex[b & 0xF];
            }
        }
    }
}

void BinaryToProfileText(std::u16string& text, std::string_view bytes)
{
    BinaryToProfileText(text, std::span<const std::uint8_t>(
                                  reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool ProfileTextToBinary(std::vector<std::uint8_t>& bytes, std::u16string_view text)
{
    bytes.clear();
    for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        char16_t c = text[i];
        switch (c) {
        case u'.': bytes.push_back(0); break;
        case u'_': bytes.push_back(4); break;
        case u'`': bytes.push_back(0xFE); break;
        case u'~': bytes.push_back(0xFF); break;
        case u'\\': {
            // A digit beyond the end counts as a bad one, so text ending in \4 fails instead of
            // being read past its end.
            int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                bytes.clear();
                return false;
            }
            bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            // Skips the two digits; the loop's own step then moves to the next character.
            i += 2;
            break;
        }
        default:
            if (c > 0xFF) {
                bytes.clear();
                return false;
            }
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
    }
    return true;
}
