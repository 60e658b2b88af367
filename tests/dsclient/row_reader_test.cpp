// Reading the fields of one row event.
#include "DsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dstest;

// Feeds hand-built rows of bytes to a RowReader and checks the values, the position and the
// failure flag that result. Each read moves the reader's position past its field, so the reads
// must follow the order in which the body was built. Numbers lie low byte first, texts run up to a
// terminator and decimals pack two digits to a byte. A field cut off by the end of the data gives
// an empty value, sets the flag and leaves a trace.
TEST(RowReader, ReadsEveryKindInOrder)
{
    const Bytes body = Bytes()
                           .u32(77) // row id
                           .c("GAZP")
                           .o(u"Газ")
                           .u8('B')
                           .raw({0x00, 0x00, 0x00, 0x00, 0x01, 0x25, 0x00, 0x00}) // 12.5 as 16.5
                           .u32(0xDEADBEEF)
                           .u16(0x0102)
                           .u8(0xFE)
                           .u16(2004).raw({12, 28, 9, 5, 7, 50});
    RowReader r(body.data(), body.size());
    ASSERT_TRUE(r.ReadRowId());
    EXPECT_EQ(r.GetRowId(), 77u);
    EXPECT_STREQ(r.GetNextString(), "GAZP");
    EXPECT_EQ(r.GetNextString16(), u"Газ");
    EXPECT_EQ(r.GetNextChar(), 'B');
    std::uint8_t bcd[8];
    // The format has the digit count above its low 16 bits and the decimals at the bottom:
    // 0x100005 is 16 digits with 5 decimals, so this read takes 8 bytes.
    r.GetNextBCD(bcd, 0x100005);
    EXPECT_EQ(bcd[4], 0x01);
    EXPECT_EQ(bcd[5], 0x25);
    EXPECT_EQ(r.GetNextUint32(), 0xDEADBEEFu);
    EXPECT_EQ(r.GetNextUint16(), 0x0102);
    EXPECT_EQ(r.GetNextUint8(), 0xFE);
    std::uint8_t time[8];
    r.GetNextTime(time);
    const std::uint8_t expectedTime[8] = {0xD4, 0x07, 12, 28, 9, 5, 7, 50};
    EXPECT_EQ(std::memcmp(time, expectedTime, 8), 0);
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.Position(), body.size());
}

TEST(RowReader, DecimalLengthFollowsTheDigits)
{
    struct Case {
        std::uint32_t format;
        std::uint32_t bytes;
    };
    // The byte count is the digit count halved and rounded up: 15 digits take 8 bytes and 17 take
    // 9. In 0x1A8002 the 0x8000 bit marks a signed number and adds no byte, so 26 digits take 13.
    const Case cases[] = {{0x0F0000, 8}, {0x100005, 8}, {0x110000, 9}, {0x1A8002, 13}, {0x010000, 1}};
    for (const Case& c : cases) {
        Bytes body;
        for (int i = 0; i < 16; ++i) body.u8(0x11);
        RowReader r(body.data(), body.size());
        std::uint8_t out[16] = {};
        r.GetNextBCD(out, c.format);
        EXPECT_EQ(r.Position(), c.bytes) << std::hex << c.format;
    }
}

TEST(RowReader, UnicodeTextInTheOtherByteOrder)
{
    Bytes body;
    // After the mark FF FE the high byte comes first, so 04 10 is U+0410; after FE FF the low byte
    // does.
    body.raw({0xFF, 0xFE, 0x00, 0x41, 0x04, 0x10, 0x00, 0x00});
    RowReader r(body.data(), body.size());
    EXPECT_EQ(r.GetNextString16(), u"A\u0410");
    EXPECT_FALSE(r.Failed());
}

TEST(RowReader, MissingFieldsGiveEmptyValuesAndATrace)
{
    LogCapture log;
    struct Case {
        const char* name;
        Bytes body;
        std::function<bool(RowReader&)> read; // true when the empty value came back
    };
    const Case cases[] = {
        {"GetNextString", Bytes().raw({'A', 'B'}), [](RowReader& r) { return r.GetNextString() == nullptr; }},
        {"GetNextString16", Bytes().raw({0xFE, 0xFF, 'A', 0}), [](RowReader& r) { return r.GetNextString16().empty(); }},
        {"GetNextChar", Bytes(), [](RowReader& r) { return r.GetNextChar() == 0; }},
        {"GetNextUint32", Bytes().u16(5).u8(1), [](RowReader& r) { return r.GetNextUint32() == 0; }},
        {"GetNextUint16", Bytes().u8(5), [](RowReader& r) { return r.GetNextUint16() == 0; }},
        {"GetNextUint8", Bytes(), [](RowReader& r) { return r.GetNextUint8() == 0; }},
        {"GetNextBCD", Bytes().u32(0x99999999), [](RowReader& r) {
             std::uint8_t out[13];
             // The 0x55 fill proves that a failed read still writes the whole zero, not just the 4
             // bytes present.
             std::memset(out, 0x55, sizeof out);
             r.GetNextBCD(out, 0x1A8002); // signed: the zero is 80 00 ...
             return out[0] == 0x80 && out[12] == 0;
         }},
        {"GetNextTime", Bytes().u32(7), [](RowReader& r) {
             std::uint8_t t[8];
             std::memset(t, 0x55, 8);
             r.GetNextTime(t);
             return t[0] == 0 && t[7] == 0;
         }},
    };
    for (const Case& c : cases) {
        RowReader r(c.body.data(), c.body.size());
        EXPECT_TRUE(c.read(r)) << c.name;
        EXPECT_TRUE(r.Failed()) << c.name;
        // The log gathers traces over all cases, so GetNextString must run before GetNextString16,
        // whose trace also contains the shorter name.
        EXPECT_TRUE(log.Contains(std::string("ERROR! DSOnline: ") + c.name)) << c.name;
    }
}

TEST(RowReader, TypedDecimalAndTime)
{
    const Bytes body = Bytes().raw({0, 0, 0, 0, 0x01, 0x25, 0, 0}).u16(2024).raw({6, 3, 10, 15, 30, 5});
    RowReader r(body.data(), body.size());
    BcdNumber<0x100005> price;
    PackedTime moment;
    r.GetNextBCD(price);
    r.GetNextTime(moment);
    EXPECT_EQ(price.ToText(), "12.50000");
    EXPECT_EQ(moment.year, 2024);
    EXPECT_EQ(moment.centisecond, 5);
    EXPECT_FALSE(r.Failed());
}
