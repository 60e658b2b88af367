/*
 * Checks the one-line text form that binary data takes in a profile (ini) file, and the reading of
 * profile values too long for one fixed buffer. The codec tests turn bytes into text and back,
 * including one trip through a real file. The fixture tests write a value, then read it both
 * through a reader that records each buffer size tried and through GetProfileStringLong. The last
 * test drives the growing buffer with a fake reader to find where it stops.
 */
#include "CodePage.h"
#include "Profile.h"
#include "ProfileText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileTextTest, ByteTable)
{
    // Bytes 0, 4, 254 and 255 have one-character forms: . _ ` and ~. Those four characters and the
    // backslash must therefore be escaped when they occur as data: 46 becomes \2e, while 0 becomes
    // a plain dot.
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char16_t* text;
    } cases[] = {
        {{0, 4, 46, 92, 255}, u"._\\2e\\5c~"},
        {{0xFE}, u"`"},
        {{32, 45, 47, 91, 93, 94, 97, 125}, u" -/[]^a}"},
        {{95, 96, 126, 127}, u"\\5f\\60\\7e\\7f"},
        {{1, 3, 5, 10, 13, 31}, u"\\01\\03\\05\\0a\\0d\\1f"},
        {{128, 200, 253}, u"\\80\\c8\\fd"},
        {{'=', ';', '"', '\''}, u"=;\"'"},
        {{}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        std::u16string text = u"old content";
        BinaryToProfileText(text, c.bytes);
        EXPECT_EQ(text, c.text);
        // Filled beforehand so that a decoder that appends, or leaves its output alone for empty
        // text, fails the comparison.
        std::vector<std::uint8_t> back{9, 9};
        ASSERT_TRUE(ProfileTextToBinary(back, text));
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(ProfileTextTest, EveryByteRoundTripsAndStaysOneLine)
{
    std::vector<std::uint8_t> all;
    // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<std::uint8_t>(b));
    std::u16string text;
    BinaryToProfileText(text, all);
    EXPECT_EQ(text.find_first_of(u"\r\n\t"), std::u16string::npos);
    for (char16_t c : text)
        EXPECT_TRUE(c >= 32 && c <= 126) << int(c);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(ProfileTextToBinary(back, text));
    EXPECT_EQ(back, all);
}

TEST(ProfileTextTest, UpperCaseEscapesDecode)
{
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ProfileTextToBinary(bytes, u"\\C8\\Ff"));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xC8, 0xFF}));
}

TEST(ProfileTextTest, TextThatDoesNotDecodeFails)
{
    for (const char16_t* bad : {u"ab\\", u"ab\\4", u"ab\\zz", u"\\4g", u"a\u0416b"}) {
        SCOPED_TRACE(Utf16ToUtf8(bad));
        // Some inputs fail only after good characters: "ab\4" breaks off after a and b. The output
        // must still end up empty, with neither those bytes nor the old ones.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        EXPECT_FALSE(ProfileTextToBinary(bytes, bad));
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ProfileTextTest, StopsAtTerminator)
{
    std::vector<std::uint8_t> bytes;
    // The explicit length keeps the null and "cd" inside the view; built from the pointer alone,
    // it would end at "ab" and test nothing.
    ASSERT_TRUE(ProfileTextToBinary(bytes, std::u16string_view(u"ab\0cd", 5)));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b'}));
}

TEST(ProfileTextTest, StoredInAProfileAndReadBack)
{
    TempDir dir;
    std::string path = dir.File("USER.ini");
    std::vector<std::uint8_t> archive;
    // Since 7 is odd, every run of 256 steps yields each byte value once. At one character or more
    // per byte, the text also exceeds a 65535-character buffer.
    for (int i = 0; i < 100000; ++i)
        archive.push_back(static_cast<std::uint8_t>(i * 7));
    std::u16string text;
    BinaryToProfileText(text, archive);
    ASSERT_TRUE(ProfileFile(path).WriteString(u"Alerts", u"Def0", text));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(ProfileTextToBinary(back, GetProfileStringLong(u"Alerts", u"Def0", nullptr, Utf8ToUtf16(path))));
    EXPECT_EQ(back, archive);
}

class LongStringTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("USER.ini");
    // Members initialize in declaration order, so dir must precede path, and path must precede
    // this.
    std::u16string file = Utf8ToUtf16(path);

    // The buffer sizes a read of [S] k goes through.
    std::vector<std::size_t> SizesFor(std::u16string* value)
    {
        std::vector<std::size_t> sizes;
        vorna::detail::ReadThroughGrowingBuffer(
            [&](char16_t* buffer, std::size_t size) {
                sizes.push_back(size);
                return GetPrivateProfileStringW(u"S", u"k", nullptr, buffer, size, file);
            },
            *value);
        return sizes;
    }
};

TEST_F(LongStringTest, ValuesAroundTheFirstBufferSize)
{
    // Sizes double, and a result of size minus 1 counts as possibly cut off. So 131068 is accepted
    // at 131070, but 131069 moves on to 262140.
    struct Case {
        std::size_t length;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, {65535}},
        {65533, {65535}},
        // Fills the first buffer to its size minus 1, so it is read with the second size.
        {65534, {65535, 131070}},
        {65535, {65535, 131070}},
        {131068, {65535, 131070}},
        {131069, {65535, 131070, 262140}},
        {300000, {65535, 131070, 262140, 524280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string expected(c.length, u'a');
        // back() needs a non-empty string. The differing last character reveals a value that lost
        // its end.
        if (c.length)
            expected.back() = u'z';
        ASSERT_TRUE(ProfileFile(path).WriteString(u"S", u"k", expected));
        std::u16string value;
        EXPECT_EQ(SizesFor(&value), c.sizes);
        EXPECT_EQ(value, expected);
        // At length 0 this expects empty text, not "def": a key that is present but empty does not
        // take the default.
        EXPECT_EQ(GetProfileStringLong(u"S", u"k", u"def", file), expected);
    }
}

TEST_F(LongStringTest, MissingValueGivesDefault)
{
    EXPECT_EQ(GetProfileStringLong(u"S", u"k", u"def", file), u"def");
    EXPECT_EQ(GetProfileStringLong(u"S", u"k", nullptr, file), u"");
}

TEST_F(LongStringTest, ApplicationProfileIsRead)
{
    std::string saved = AppProfilePath();
    SetAppProfilePath(path);
    ASSERT_TRUE(ProfileFile(path).WriteString(u"Alerts", u"Order", u"1 2 3"));
    EXPECT_EQ(GetProfileStringLong(u"alerts", u"order", nullptr), u"1 2 3");
    // The path is not part of the fixture, so later tests would otherwise keep reading this
    // USER.ini.
    SetAppProfilePath(saved);
}

TEST(GrowingBufferTest, GivesUpBelow64MCharacters)
{
    std::vector<std::size_t> sizes;
    std::u16string out = u"untouched";
    // A reader that always fills the buffer: no size is ever enough.
    bool ok = vorna::detail::ReadThroughGrowingBuffer(
        [&](char16_t*, std::size_t size) {
            sizes.push_back(size);
            return size - 1;
        },
        out);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, u"untouched");
    ASSERT_EQ(sizes.size(), 11u);
    EXPECT_EQ(sizes.front(), 65535u);
    // Ten doublings give 67107840, just under 67108864; an eleventh would pass it.
    EXPECT_EQ(sizes.back(), 65535u * 1024);
    EXPECT_LT(sizes.back(), 67108864u);
}

} // namespace
