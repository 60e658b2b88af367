// Texts from files and peers made fit for one log line.
#include "LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogText, CutsLongTextsWithTheirLengthAndEscapesWhatCouldForgeALine)
{
    // A backslash in the text is doubled, so an escaped line break can't be confused with a
    // literal "\x0A".
    const struct {
        const char* name;
        std::string text;
        // Limit in bytes, not counting the length note: with 2, "a" plus two 2-byte characters is
        // cut back to 1 byte, and the note still gives all 5.
        std::size_t max;
        // True escapes bytes outside ASCII too: one 2-byte character becomes eight output
        // characters.
        bool asciiOnly;
        std::string expected;
    } cases[] = {
        {"short, kept", "tcp://127.0.0.1:5570", 200, false, "tcp://127.0.0.1:5570"},
        {"exactly the limit", std::string(8, 'a'), 8, false, "aaaaaaaa"},
        {"one over the limit", std::string(9, 'a'), 8, false, "aaaaaaaa... (9 bytes)"},
        {"10 MB setting", std::string(10u << 20, 'x'), 4, false, "xxxx... (10485760 bytes)"},
        {"line breaks escaped", "a\nlogin accepted\r\\", 200, false, "a\\x0Alogin accepted\\x0D\\\\"},
        {"UTF-8 kept", "\xD0\x96\xD0\x96", 200, false, "\xD0\x96\xD0\x96"},
        {"no half character", "a\xD0\x96\xD0\x96", 2, false, "a... (5 bytes)"},
        {"UTF-8 escaped for peers", "\xD0\x96", 200, true, "\\xD0\\x96"},
    };
    for (const auto& c : cases) {
        // Names the failing row, as all rows share one check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogText(c.text, c.max, c.asciiOnly), c.expected);
    }
}

} // namespace
