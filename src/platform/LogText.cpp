/*
 * Escapes a text byte by byte into one line, stopping once the output reaches max and then
 * appending the full input length.
 */
#include "LogText.h"

#include <algorithm>
#include <cstdio>

// max limits the escaped output, not the input, and is tested before each byte: with 199 bytes
// written and max 200, a control byte still adds four, giving 203.
std::string LogText(std::string_view text, std::size_t max, bool asciiOnly)
{
    std::string out;
    out.reserve(std::min(text.size(), max) + 32);
    std::size_t i = 0;
    for (; i < text.size() && out.size() < max; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\\') {
            out += "\\\\";
        } else if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0x80 && !asciiOnly)) {
            out += static_cast<char>(ch);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    if (i == text.size()) return out;
    // Cut: back to the start of a UTF-8 character (continuation bytes are 10xxxxxx).
    if (!asciiOnly)
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && !out.empty() &&
               (static_cast<unsigned char>(out.back()) & 0xC0) >= 0x80) {
            out.pop_back();
            --i;
        }
    out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}
