// The pushed per-firm record: its 65 fields read from hand-built bytes, and every check that
// refuses a record, by field number.
#include "BodyBytes.h"
#include "FirmPushRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The bytes of one field as a well-formed record carries them.
std::vector<std::uint8_t> GoodField(std::size_t i)
{
    BodyBytes b;
    // There is no default case: a letter not handled here adds no bytes, and the size check in
    // LettersAndWidthsOfTheFields would then fail.
    switch (FirmPushRecord::kLetters[i]) {
    case 'c': b.c("FIRM01"); break;
    // The character follows the field number, so reading a neighbouring field shows up: field 50
    // holds 'A' + 50 % 26, which is 'Y'.
    case '1': b.u8(i == 1 ? 'R' : 'A' + i % 26); break;
    case '4': b.u32(1000 + static_cast<std::uint32_t>(i)); break;
    case 't': b.time(2026, 12, 15, 10, 30, static_cast<unsigned>(i % 60), 7); break;
    // The letter % does not fix a width; the field number does. Field 54 takes 13 bytes, the other
    // decimals from 51 on take 4, and those below 51 take 8. The 8-byte form ends in the digit i %
    // 10, so field 3 ends in 0x53 and stands for 1.23453.
    case '%':
        if (i == 54) b.raw({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x50}); // signed 26.2: 125.50
        else if (i >= 51) b.raw({0x00, 0x01, 0x23, 0x45});                   // 8.4: 1.2345
        else b.raw({0, 0, 0, 0, 0, 0x12, 0x34, static_cast<std::uint8_t>(0x50 + i % 10)}); // 16.5
        break;
    }
    return b.v;
}

// A whole record; `replace` swaps the bytes of single fields.
std::vector<std::uint8_t> Body(const std::map<std::size_t, std::vector<std::uint8_t>>& replace = {})
{
    std::vector<std::uint8_t> body;
    for (std::size_t i = 0; i < FirmPushRecord::kFieldCount; ++i) {
        auto it = replace.find(i);
        const std::vector<std::uint8_t> bytes = it != replace.end() ? it->second : GoodField(i);
        // Fields lie end to end without padding, so a replacement of another length moves every
        // later field along.
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    return body;
}

TEST(FirmPushRecord, LettersAndWidthsOfTheFields)
{
    EXPECT_STREQ(FirmPushRecord::kLetters, "c11%%44441%%444411%%44%%441%%44%%4411%44%441%44%441%%t%44%%t4%%tt");
    // "FIRM01" and its NUL, 10 characters, 27 words, 16 decimals of 8 bytes, 6 of 4, one of 13,
    // 4 times: 65 fields.
    EXPECT_EQ(Body().size(), 7u + 10 * 1 + 27 * 4 + 16 * 8 + 6 * 4 + 13 + 4 * 8);
    EXPECT_EQ(FirmPushRecord::DecimalFormat(3), BCD_PRICE);
    EXPECT_EQ(FirmPushRecord::DecimalFormat(51), BCD_FIRM_CHECK);
    EXPECT_EQ(FirmPushRecord::DecimalFormat(54), BCD_AMOUNT);
    // Field 5 is a plain word, and a field that is not a decimal has format 0.
    EXPECT_EQ(FirmPushRecord::DecimalFormat(5), 0u);
}

TEST(FirmPushRecord, ReadsEveryFieldOfAWholeRecord)
{
    const std::vector<std::uint8_t> body = Body();
    MsgRecord rec;
    ASSERT_EQ(rec.SetBody(body.data(), static_cast<std::uint32_t>(body.size())), 0u);
    FirmPushRecord r;
    ASSERT_EQ(UnpackFirmPushRecord(r, rec), 0u);
    // Ending exactly at the body's size shows that the widths used for reading add up to those
    // used for building.
    EXPECT_EQ(rec.readPos, body.size());
    EXPECT_STREQ(r.name, "FIRM01");
    EXPECT_EQ(r.Kind(), 'R');
    EXPECT_EQ(r.Char(2), 'A' + 2);
    EXPECT_EQ(r.Char(50), 'A' + 50 % 26);
    EXPECT_EQ(r.Word(5), 1005u);
    EXPECT_EQ(r.Word(60), 1060u);
    const std::uint8_t price[] = {0, 0, 0, 0, 0, 0x12, 0x34, 0x53};
    EXPECT_EQ(std::memcmp(r.Decimal(3), price, 8), 0);
    const std::uint8_t check[] = {0x00, 0x01, 0x23, 0x45};
    EXPECT_EQ(std::memcmp(r.Decimal(62), check, 4), 0);
    EXPECT_EQ(r.Decimal(54)[12], 0x50);
    EXPECT_EQ(r.Time(53).year, 2026);
    EXPECT_EQ(r.Time(64).second, 4);
    EXPECT_EQ(r.Time(64).centisecond, 7);
}

TEST(FirmPushRecord, LongNameIsCutToSevenBytes)
{
    FirmPushRecord r;
    // Only the stored name is cut; the reader must still step over the whole text. If it went on
    // from the eighth character, 'M' and 'N' would become fields 1 and 2, and the next 'M' (0x4D)
    // would be refused as a decimal digit in field 3.
    const std::vector<std::uint8_t> body = Body({{0, BodyBytes().c("LONGFIRMNAME").v}});
    ASSERT_EQ(UnpackFirmPushRecord(r, body.data(), static_cast<std::uint32_t>(body.size())), 0u);
    EXPECT_STREQ(r.name, "LONGFIR");
}

TEST(FirmPushRecord, FirstFailingFieldGivesItsNumber)
{
    struct Case {
        const char* name;
        std::map<std::size_t, std::vector<std::uint8_t>> replace;
        Result result;
    };
    // Each refusal is 0x80000700 plus the field number counted from 0, so field 10 gives
    // 0x8000070A and field 64 gives 0x80000740. In the last case fields 27 and 43 are both bad,
    // and 27 (0x1B) is reported because fields are checked in record order.
    const Case cases[] = {
        {"name not printable", {{0, BodyBytes().c("F\tRM").v}}, 0x80000700},
        {"kind not printable", {{1, {0x01}}}, 0x80000701},
        {"character above 126", {{9, {0x80}}}, 0x80000709},
        {"16.5 decimal with a digit above 9", {{10, {0, 0, 0, 0, 0, 0, 0, 0x1A}}}, 0x8000070A},
        {"8.4 decimal with a digit above 9", {{57, {0xF0, 0, 0, 0}}}, 0x80000739},
        {"26.2 decimal with a digit above 9", {{54, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB0}}}, 0x80000736},
        {"month 13", {{53, BodyBytes().time(2026, 13, 1).v}}, 0x80000735},
        {"last time impossible", {{64, BodyBytes().time(2026, 2, 30).v}}, 0x80000740},
        {"words are not checked", {{5, {0xFF, 0xFF, 0xFF, 0xFF}}}, 0},
        {"the first of two failures", {{43, {0x7F}}, {27, {0xFF, 0, 0, 0, 0, 0, 0, 0}}}, 0x8000071B},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> body = Body(c.replace);
        FirmPushRecord r;
        // A mark to recognise afterwards: if fields were stored before the whole body had passed,
        // the good name "FIRM01" would replace it.
        r.name[0] = 'X';
        EXPECT_EQ(UnpackFirmPushRecord(r, body.data(), static_cast<std::uint32_t>(body.size())), c.result) << c.name;
        if (c.result) {
            EXPECT_STREQ(r.name, "X") << c.name << ": a refused record changes nothing";
        }
    }
}

TEST(FirmPushRecord, EveryShortBodyIsRefused)
{
    const std::vector<std::uint8_t> body = Body();
    // The cuts fall both between fields and inside them, starting with an empty body. Each must be
    // reported as too short, not as an error of the field it falls in.
    for (std::size_t n = 0; n < body.size(); ++n) {
        FirmPushRecord r;
        ASSERT_EQ(UnpackFirmPushRecord(r, body.data(), static_cast<std::uint32_t>(n)), R_BODY_TOO_SHORT) << n;
        EXPECT_STREQ(r.name, "");
    }
}

} // namespace
