/*
 * Pins down the conversions between byte strings and UTF-16, first through Windows code pages and
 * then through UTF-8. Calls with one argument use the current page, which SetCodePage changes,
 * while calls with two name their page. The test that switches the page therefore puts CP1251
 * back, because other tests here count on it.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CodePageTest, DefaultPageIsWindows1251)
{
    EXPECT_EQ(GetCodePage(), "CP1251");
    EXPECT_EQ(NarrowToWide("\xCF\xF0\xE8\xE2\xE5\xF2, world"), u"\u041f\u0440\u0438\u0432\u0435\u0442, world");
    EXPECT_EQ(WideToNarrow(u"\u041f\u0440\u0438\u0432\u0435\u0442, world"), "\xCF\xF0\xE8\xE2\xE5\xF2, world");
}

TEST(CodePageTest, BadInputIsReplacedNeverDropped)
{
    // A literal is split after \x98 because the hex escape would otherwise take in the b that
    // follows. Text with a zero byte is built with an explicit length, since construction from a
    // plain pointer would stop at the zero.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string wide;
    } decode[] = {
        {"undefined byte 0x98", "a\x98" "b", u"a\uFFFD" "b"},
        {"empty", "", u""},
        {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : decode) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NarrowToWide(c.bytes, "CP1251"), c.wide);
    }
    struct WCase {
        const char* name;
        std::u16string wide;
        std::string bytes;
    } encode[] = {
        {"character the page lacks", u"x\u65e5y", "x?y"},
        {"surrogate pair is one character", u"x\U0001F600y", "x?y"},
        {"lone high surrogate", u"x\xD800y", "x?y"},
        {"lone low surrogate at end", u"x\xDC00", "x?"},
        {"euro sign exists in 1251", u"\u20ac", "\x88"},
    };
    for (const WCase& c : encode) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WideToNarrow(c.wide, "CP1251"), c.bytes);
    }
}

TEST(CodePageTest, PageCanBeChangedButNotToAnUnknownOne)
{
    ASSERT_TRUE(SetCodePage("CP1252"));
    EXPECT_EQ(NarrowToWide("\xE9"), u"\u00e9");
    // A refused page must leave the earlier choice, CP1252, in force. Byte E9 tells the two pages
    // apart: U+00E9 in CP1252, U+0439 in CP1251.
    EXPECT_FALSE(SetCodePage("NO-SUCH-PAGE"));
    EXPECT_EQ(GetCodePage(), "CP1252");
    ASSERT_TRUE(SetCodePage("CP1251"));
    EXPECT_EQ(NarrowToWide("\xE9"), u"\u0439");
    // An unknown page in a direct call still gives text, never a crash.
    EXPECT_EQ(NarrowToWide("a\xE9", "NO-SUCH-PAGE"), u"a\u00e9");
    // The fallback is not symmetrical: byte E9 comes in as U+00E9, but the same character goes out
    // as a question mark.
    EXPECT_EQ(WideToNarrow(u"a\u00e9", "NO-SUCH-PAGE"), "a?");
}

TEST(CodePageTest, WindowsPageNumbers)
{
    EXPECT_EQ(CodePageName(1251), "CP1251");
    EXPECT_EQ(CodePageName(65001), "UTF-8");
    // Page number 0 stands for whatever page is current, not for a fixed one.
    EXPECT_EQ(CodePageName(0), GetCodePage());
    EXPECT_EQ(NarrowToWide("\xD0\x96", CodePageName(65001)), u"\u0416");
}

TEST(CodePageTest, LongTextAcrossInternalBuffers)
{
    std::string narrow(20000, '\xC0');
    // The undefined byte sits deep inside the text. Each CP1251 byte becomes one UTF-16 unit, so
    // index 10000 must still point at its replacement after decoding.
    narrow[10000] = '\x98';
    std::u16string wide = NarrowToWide(narrow);
    ASSERT_EQ(wide.size(), narrow.size());
    EXPECT_EQ(wide[0], u'\u0410');
    EXPECT_EQ(wide[10000], u'\uFFFD');
    EXPECT_EQ(wide[19999], u'\u0410');
    std::string back = WideToNarrow(wide);
    // The bad byte was decoded to U+FFFD, which CP1251 lacks, so it returns as a question mark and
    // the expected text is changed to match.
    narrow[10000] = '?';
    EXPECT_EQ(back, narrow);
}

TEST(CodePageTest, ConvertsOnSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                // Both calls name their page, so the threads do not depend on the current one, and
                // each thread keeps switching between two pages and two directions.
                EXPECT_EQ(NarrowToWide("\xC0\xC1", "CP1251"), u"\u0410\u0411");
                EXPECT_EQ(WideToNarrow(u"\u00e9", "CP1252"), "\xE9");
            }
        });
    for (auto& th : threads)
        th.join();
}

TEST(Utf8Test, RoundTripAndBadSequences)
{
    std::u16string text = u"a\u00e9\u0416\u65e5\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(text), "a\xC3\xA9\xD0\x96\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);

    // The number of replacements matters as well as their place. C0 can never start a sequence, so
    // C0 80 gives two, whereas a cut sequence, an encoded surrogate or a value above the range
    // gives one for the whole run of bytes.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"overlong", "a\xC0\x80" "b", u"a\uFFFD\uFFFD" "b"},
        {"cut at end", "a\xE2\x82", u"a\uFFFD"},
        {"lone continuation", "\x80z", u"\uFFFDz"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"cut before ASCII", "\xE2\x82" "A", u"\uFFFD" "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.wide);
        EXPECT_FALSE(IsValidUtf8(c.bytes));
    }
    // EF BF BD is a correctly encoded U+FFFD, so finding that character in decoded text does not
    // prove the input was bad.
    EXPECT_TRUE(IsValidUtf8("plain \xEF\xBF\xBD replacement is valid"));
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

} // namespace
