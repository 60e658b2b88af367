// The universal data table: its block byte for byte, every column type both ways, and blocks from
// outside that must be refused whole.
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "CodePage.h"
#include "DropAcceptTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using Block = std::vector<std::uint8_t>;

// Writes expected blocks by hand, independently of the class under test, so that a mistake in its
// writer cannot hide in the expectation. Each call appends and returns the builder, which lets a
// block be written as one chain in its byte order. Sizes and counts are not filled in
// automatically; the caller writes them with u32.
struct BlockBuilder {
    Block b;
    BlockBuilder& u32(std::uint32_t v)
    {
        // Low byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    BlockBuilder& bytes(std::initializer_list<std::uint8_t> v)
    {
        b.insert(b.end(), v);
        return *this;
    }
    // Appends the characters and their NUL without a size. The size written before it has to count
    // the NUL, so "Issue" goes with 6.
    BlockBuilder& text8(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    // Two bytes per unit, low byte first, closed by a 0 unit of two bytes.
    BlockBuilder& text16(const std::u16string& s)
    {
        for (char16_t c : s) bytes({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
        return bytes({0, 0});
    }
    BlockBuilder& zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // A column record with digits, scale and the two spare attributes 0.
    BlockBuilder& column(const std::u16string& name, std::uint32_t type)
    {
        // The name's size is in bytes and includes the 0 unit: "id" gives 2 * (2 + 1) = 6,
        // "issue_name" gives 22.
        u32(static_cast<std::uint32_t>(2 * (name.size() + 1)));
        text16(name);
        return u32(type).u32(0).u32(0).u32(0).u32(0);
    }
};

// The block of the documented example: no class tag, table "Issue", id 5 and name "AB".
Block IssueExampleBlock()
{
    // The parts add up to 154 bytes: 23 up to and including the column count, 30 for column "id",
    // 46 for "issue_name", 4 for the row count, 8 for the id cell, 7 for the name cell and 36
    // trailing zeros. MalformedBlocksAreRefusedWhole relies on these offsets, so a change here
    // moves them.
    BlockBuilder b;
    b.u32(1).u32(1).bytes({0}).u32(6).text8("Issue").u32(2);
    b.column(u"id", 7).column(u"issue_name", 18);
    b.u32(1).u32(4).u32(5).u32(3).bytes({0x41, 0x42, 0});
    return b.zeros(36).b;
}

// Builds the same table through the setters. The columns have to come before the row, because
// AddColumn drops the rows already there.
CFEDataObject IssueExampleObject()
{
    CFEDataObject o;
    o.tableName = "Issue";
    o.AddColumn("id", 7);
    o.AddColumn("issue_name", 18);
    // AddRows returns the index of the last row it added, here 0.
    const int row = o.AddRows(1);
    o.SetInt(0, row, 5);
    o.SetString(1, row, "AB");
    return o;
}

TEST(CFEDataObject, WritesTheDocumentedBlocksByteForByte)
{
    const Block example = IssueExampleObject().WriteToGlobal();
    EXPECT_EQ(example.size(), 154u);
    EXPECT_EQ(example, IssueExampleBlock());

    const Block empty = CFEDataObject().WriteToGlobal();
    // Without columns and rows there remain 22 bytes of head, in which both empty texts still take
    // a size of 1 and a NUL, and the 36 zeros: 58 in all.
    Block expected = BlockBuilder().u32(1).u32(1).bytes({0}).u32(1).bytes({0}).u32(0).u32(0).zeros(36).b;
    EXPECT_EQ(empty.size(), 58u);
    EXPECT_EQ(empty, expected);
}

TEST(CFEDataObject, NullCellIsWrittenAsSizeZero)
{
    CFEDataObject o = IssueExampleObject();
    // The cast picks the overload for narrow text; a bare nullptr would not say which one is
    // meant.
    o.SetString(1, 0, static_cast<const char*>(nullptr));
    const Block b = o.WriteToGlobal();
    // After the row count: the id cell, then the null name cell.
    const Block cells(b.end() - 36 - 12, b.end() - 36);
    EXPECT_EQ(cells, BlockBuilder().u32(4).u32(5).u32(0).b);
    // A null text loses its content and its NUL: the 3 bytes of "AB" go, the size field stays.
    EXPECT_EQ(b.size(), 154u - 3u);
}

TEST(CFEDataObject, ReadsTheDocumentedBlock)
{
    CFEDataObject o(IssueExampleBlock());
    EXPECT_EQ(o.GetVersion(), 1);
    EXPECT_EQ(o.classTag, "");
    EXPECT_EQ(o.tableName, "Issue");
    ASSERT_EQ(o.GetColumnCount(), 2);
    ASSERT_EQ(o.GetRowCount(), 1);
    std::uint32_t id = 0;
    EXPECT_TRUE(o.GetInt(o.FindColumn("id"), 0, id));
    EXPECT_EQ(id, 5u);
    QString name;
    // Row -1 means the current row, which is 0 after reading.
    EXPECT_TRUE(o.GetText(o.FindColumn("issue_name"), -1, name));
    EXPECT_EQ(name, "AB");
}

TEST(CFEDataObject, ColumnsCompleteDecimalsAndDropRows)
{
    CFEDataObject o;
    o.AddColumn("price", BCD_PRICE);
    o.AddColumn("id", 7);
    // A decimal type brings its own digits and scale, which AddColumn fills in when they are not
    // given; an integer column keeps 0 for both.
    EXPECT_EQ(o.GetColumnAttr(0, CFEDataObject::AttrDigits), 16);
    EXPECT_EQ(o.GetColumnAttr(0, CFEDataObject::AttrScale), 5);
    EXPECT_EQ(o.GetColumnAttr(1, CFEDataObject::AttrDigits), 0);
    EXPECT_EQ(o.GetColumnAttr(1, CFEDataObject::AttrScale), 0);
    // A column or attribute that does not exist gives -1 instead of failing, and a missing
    // column's name is empty. Attributes run from 1 to 5, so 6 is already outside.
    EXPECT_EQ(o.GetColumnAttr(2, CFEDataObject::AttrType), -1);
    EXPECT_EQ(o.GetColumnAttr(0, 6), -1);
    EXPECT_EQ(o.GetColumnName(5), "");

    // Two rows were added, so the last index is 1.
    EXPECT_EQ(o.AddRows(2), 1);
    o.AddColumn("name", 18);
    EXPECT_EQ(o.GetRowCount(), 0);
    // Rows can't be added to a table without columns, nor can zero rows be added; both give -1.
    EXPECT_EQ(CFEDataObject().AddRows(1), -1);
    EXPECT_EQ(o.AddRows(0), -1);

    // Column names are compared with their case.
    EXPECT_EQ(o.FindColumn("Price"), -1);
    EXPECT_EQ(o.FindColumn("price"), 0);

    // A name with a 0 unit inside still makes a block that reads back.
    o.AddColumn(QString::fromUtf16(u"ab\0cd", 5), 7);
    CFEDataObject back;
    EXPECT_TRUE(back.ReadFromGlobal(o.WriteToGlobal()));
    // The name ends at its first 0 unit, so "cd" is lost. Index 3 is right because price, id and
    // name were added before it.
    EXPECT_EQ(back.GetColumnName(3), "ab");
}

TEST(CFEDataObject, WrongTypesAndIndicesStoreNothing)
{
    CFEDataObject o;
    o.AddColumn("price", BCD_PRICE);
    o.AddColumn("name", 18);
    o.AddRows(1);
    BcdQuantity q;
    q.SetText("7");
    // The type given must be the column's own. A quantity is not converted into a price; the call
    // fails and the cell stays null.
    EXPECT_FALSE(o.SetDecimal(0, 0, q.data(), BCD_QUANTITY));
    EXPECT_TRUE(o.IsNull(0, 0));
    EXPECT_FALSE(o.SetInt(1, 0, 3));
    EXPECT_TRUE(o.IsNull(1, 0));
    EXPECT_FALSE(o.SetInt(0, 5, 1));
    EXPECT_FALSE(o.SetString(2, 0, "x"));
    QString text = "old";
    EXPECT_FALSE(o.GetText(0, 9, text));
    // A failed GetText empties the caller's text, so an old value can't be taken for the cell's.
    EXPECT_EQ(text, "");
}

TEST(CFEDataObject, ZeroDecimalTravelsAsNull)
{
    CFEDataObject o;
    o.AddColumn("price", BCD_PRICE);
    o.AddRows(1);
    const BcdPrice zero = BcdPrice::Zero();
    // The call succeeds although the cell stays null: zero and null are one state for decimals.
    EXPECT_TRUE(o.SetDecimal(0, 0, zero.data(), BCD_PRICE));
    EXPECT_TRUE(o.IsNull(0, 0));
    BcdPrice out;
    out.SetText("9");
    // Reading a null decimal succeeds too and overwrites the 9 with zero. A null integer differs:
    // GetInt returns false for it, as EveryTypeRoundTrips checks.
    EXPECT_TRUE(o.GetDecimal(0, 0, out.data(), BCD_PRICE));
    EXPECT_TRUE(out.IsZero());
    QString text;
    EXPECT_TRUE(o.GetDecimalText(0, 0, text, 5, true));
    EXPECT_EQ(text, "0.00000");
    // Another format leaves the buffer alone for a stored value.
    BcdPrice p;
    p.SetText("12.5");
    o.SetDecimal(0, 0, p.data(), BCD_PRICE);
    BcdQuantity q;
    q.SetText("3");
    EXPECT_FALSE(o.GetDecimal(0, 0, q.data(), BCD_QUANTITY));
    EXPECT_EQ(q.ToText(), "3");
}

// One column of every type family, a row of values and a row of nulls.
CFEDataObject EveryType()
{
    // Fills the first row and leaves the second untouched, so that each type is tested with a null
    // as well. The columns "none" and "unused" get no value in either row. The object also feeds
    // the corruption test, which gains from the variety of cells.
    CFEDataObject o;
    o.classTag = "class_CQuoteItem";
    o.tableName = "Quote";
    // The last two arguments are the spare attributes; with 11 and -2 a reader that lost or
    // swapped them would be noticed.
    o.AddColumn("i", 5, 0, 0, 11, -2);
    o.AddColumn("raw8", 8);
    o.AddColumn("call", 9);
    o.AddColumn("f", 10);
    o.AddColumn("d", 11);
    o.AddColumn("raw16", 12);
    o.AddColumn("raw19", 13);
    o.AddColumn("moment", 14);
    o.AddColumn("raw8b", 15);
    o.AddColumn("none", 16);
    o.AddColumn("narrow", 19);
    o.AddColumn("wide", 20);
    o.AddColumn("bytes", 22);
    o.AddColumn("price", BCD_PRICE);
    o.AddColumn("amount", BCD_AMOUNT);
    o.AddColumn("unused", 30);
    o.AddRows(2);
    o.SetInt(0, 0, 0xFFFFFFFEu);
    std::uint8_t raw[19];
    // Every byte differs from the others, and several raw cells start at different offsets, so
    // shifted or mixed-up cells would not compare equal.
    for (int i = 0; i < 19; ++i) raw[i] = static_cast<std::uint8_t>(0xA0 + i);
    o.SetRaw(1, 0, raw, 8);
    o.SetRaw(2, 0, raw + 1, 9);
    o.SetFloat(3, 0, 1.5f);
    o.SetDouble(4, 0, -2.25);
    o.SetRaw(5, 0, raw + 2, 12);
    o.SetRaw(6, 0, raw, 13);
    PackedTime t{2024, 5, 17, 9, 30, 15, 42};
    o.SetTime(7, 0, t);
    o.SetRaw(8, 0, raw + 3, 15);
    o.SetString(10, 0, u"\u0416x"); // converted into the code page
    o.SetCString(11, 0, QString::fromUtf16(u"\u0416\u20AC"));
    // Zeros inside and at the start show that the length comes from the stored size and not from a
    // terminator.
    const std::uint8_t bytes[] = {0, 1, 2, 0, 3};
    o.SetBytes(12, 0, bytes, sizeof bytes);
    BcdPrice price;
    price.SetText("101.25");
    o.SetDecimal(13, 0, price.data(), BCD_PRICE);
    BcdAmount amount;
    amount.SetText("-1234.56");
    o.SetDecimal(14, 0, amount.data(), BCD_AMOUNT);
    return o;
}

TEST(CFEDataObject, EveryTypeRoundTrips)
{
    const CFEDataObject a = EveryType();
    const Block block = a.WriteToGlobal();
    // The 58 bytes are those of an empty object, both NULs included. To them come the 16 letters
    // of "class_CQuoteItem", the 5 of "Quote", and the columns and rows.
    EXPECT_EQ(block.size(), a.GetColumnsSize() + a.GetRowsSize() + 16 + 5 + 58);
    CFEDataObject b;
    ASSERT_TRUE(b.ReadFromGlobal(block));
    EXPECT_EQ(b.classTag, "class_CQuoteItem");
    EXPECT_EQ(b.tableName, "Quote");
    ASSERT_EQ(b.GetColumnCount(), a.GetColumnCount());
    ASSERT_EQ(b.GetRowCount(), 2);
    for (int c = 0; c < a.GetColumnCount(); ++c) {
        SCOPED_TRACE(a.GetColumnName(c).toStdString());
        EXPECT_EQ(b.GetColumnName(c), a.GetColumnName(c));
        for (int attr = 1; attr <= 5; ++attr) EXPECT_EQ(b.GetColumnAttr(c, attr), a.GetColumnAttr(c, attr));
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(b.IsNull(c, r), a.IsNull(c, r));
            EXPECT_EQ(b.GetCellSize(c, r), a.GetCellSize(c, r));
        }
    }
    // The values, read through their typed getters.
    std::uint32_t i = 0;
    EXPECT_TRUE(b.GetInt(0, 0, i));
    EXPECT_EQ(i, 0xFFFFFFFEu);
    QString text;
    // The same bits that GetInt returned as 0xFFFFFFFE are shown as signed text, -2, for this
    // column type.
    b.GetText(0, 0, text);
    EXPECT_EQ(text, "-2");
    std::uint8_t raw[19];
    EXPECT_TRUE(b.GetRaw(6, 0, raw, 13));
    // The last of the 19 bytes proves that the cell came back in full length.
    EXPECT_EQ(raw[18], 0xA0 + 18);
    EXPECT_FALSE(b.GetRaw(6, 0, raw, 12)); // asked as another type: cleared
    EXPECT_EQ(raw[0], 0);
    float f = 0;
    double d = 0;
    EXPECT_TRUE(b.GetFloat(3, 0, f));
    EXPECT_TRUE(b.GetDouble(4, 0, d));
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    PackedTime t;
    EXPECT_TRUE(b.GetTime(7, 0, t));
    EXPECT_EQ(t, (PackedTime{2024, 5, 17, 9, 30, 15, 42}));
    b.GetText(7, 0, text);
    // The text stops at the seconds; the last part of the time, 42, is kept in the value but not
    // shown.
    EXPECT_EQ(text, "17/05/2024 09:30:15");
    EXPECT_TRUE(b.IsNull(9, 0)); // a type that holds nothing
    b.GetText(10, 0, text);
    EXPECT_EQ(text, QString::fromUtf16(u"\u0416x"));
    b.GetText(11, 0, text);
    EXPECT_EQ(text, QString::fromUtf16(u"\u0416\u20AC"));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(b.GetBytes(12, 0, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 1, 2, 0, 3}));
    b.GetText(13, 0, text);
    EXPECT_EQ(text, "101.25000");
    EXPECT_TRUE(b.GetDecimalText(14, 0, text, 2, false));
    EXPECT_EQ(text, "-1234.56");
    // The second row stayed null everywhere and reads as the empty values.
    EXPECT_FALSE(b.GetInt(0, 1, i));
    // A failed read sets the output to 0; i still held 0xFFFFFFFE from the first row.
    EXPECT_EQ(i, 0u);
    b.GetText(10, 1, text);
    EXPECT_EQ(text, "");
    // Writing again gives the same bytes.
    EXPECT_EQ(b.WriteToGlobal(), block);
}

TEST(CFEDataObject, VersionOtherThanOneIsRefusedWithoutChange)
{
    CFEDataObject o = IssueExampleObject();
    Block block = IssueExampleBlock();
    // The version is the first 32-bit number, low byte first, so this byte alone turns 1 into 2.
    block[0] = 2;
    EXPECT_FALSE(o.ReadFromGlobal(block));
    // The version that was read is remembered even though the block is refused, while columns and
    // table name stay as before. This sets the case apart from malformed blocks, which leave the
    // object empty.
    EXPECT_EQ(o.GetVersion(), 2);
    EXPECT_EQ(o.GetColumnCount(), 2);
    EXPECT_EQ(o.tableName, "Issue");
    EXPECT_EQ(CFEDataObject(block).GetColumnCount(), 0);
}

// Each case is the example block with one change; all are refused and leave the object empty.
TEST(CFEDataObject, MalformedBlocksAreRefusedWhole)
{
    const Block good = IssueExampleBlock();
    // Offsets in the example: A at 4, B at 9, C at 19, first name size at 23, R at 99, cells at 103.
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        Block b = good;
        // Overwrites four bytes, low byte first; the bound keeps an offset near the end from
        // writing past the block.
        for (std::size_t i = 0; i < 4 && at + i < b.size(); ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    auto withByte = [&](std::size_t at, std::uint8_t v) {
        Block b = good;
        if (at < b.size()) b.at(at) = v;
        return b;
    };
    // Each case breaks one check. Byte 18 is the NUL after "Issue", which starts at 13; byte 31 is
    // the low half of the 0 unit after "id"; byte 117 is the NUL of "AB". The row count 0x80000001
    // times 2 columns is 0x100000002, which cut to 32 bits would look like a harmless 2 cells. The
    // cut at 110 falls inside the id value, the cut at 40 inside the first column's record.
    struct Case {
        const char* what;
        Block block;
    } cases[] = {
        {"class tag size past the end", with32(4, 0x7FFFFFFF)},
        {"class tag size zero", with32(4, 0)},
        {"table name without its NUL", withByte(18, 'x')},
        {"huge column count", with32(19, 0x10000000)},
        {"odd name size", with32(23, 5)},
        {"name without its 0 unit", withByte(31, 'x')},
        {"huge row count", with32(99, 0x40000000)},
        {"row count that overflows 32 bits of cells", with32(99, 0x80000001)},
        {"integer cell of 3 bytes", with32(103, 3)},
        {"text cell past the end", with32(111, 200)},
        {"text cell without its NUL", withByte(117, 'C')},
        {"truncated in the cells", Block(good.begin(), good.begin() + 110)},
        {"truncated in a column", Block(good.begin(), good.begin() + 40)},
        {"only the version", Block(good.begin(), good.begin() + 4)},
        {"three bytes", Block(good.begin(), good.begin() + 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object starts filled, so the empty result shows that a refused block also clears
        // what was there.
        CFEDataObject o = IssueExampleObject();
        EXPECT_FALSE(o.ReadFromGlobal(c.block));
        EXPECT_EQ(o.GetColumnCount(), 0);
        EXPECT_EQ(o.GetRowCount(), 0);
        EXPECT_EQ(o.tableName, "");
    }
}

TEST(CFEDataObject, MalformedDecimalsAreRefused)
{
    // A table of one column and one row, so that a refusal can come only from the type or the
    // decimal cell.
    auto block = [](std::uint32_t type, std::initializer_list<std::uint8_t> value) {
        BlockBuilder b;
        b.u32(1).u32(1).bytes({0}).u32(1).bytes({0}).u32(1).column(u"p", type).u32(1);
        b.u32(static_cast<std::uint32_t>(value.size())).bytes(value);
        return b.zeros(36).b;
    };
    // A quantity takes 8 bytes with two digits in each, so this one is 12. It shows that the
    // builder's block is otherwise well formed.
    EXPECT_TRUE(CFEDataObject().ReadFromGlobal(block(BCD_QUANTITY, {0, 0, 0, 0, 0, 0, 0, 0x12})));
    EXPECT_FALSE(CFEDataObject().ReadFromGlobal(block(BCD_QUANTITY, {0, 0, 0, 0x12})));         // wrong size
    EXPECT_FALSE(CFEDataObject().ReadFromGlobal(block(BCD_QUANTITY, {0, 0, 0, 0, 0, 0, 0, 0xAB}))); // not digits
    // The digits stand in the upper 16 bits of the type and the scale in the lower, so 0xFFFF0000
    // asks for 65535 digits and 0x00020005 for 2 digits with 5 decimals.
    EXPECT_FALSE(CFEDataObject().ReadFromGlobal(block(0xFFFF0000u, {0x12})));                   // 65535 digits
    EXPECT_FALSE(CFEDataObject().ReadFromGlobal(block(0x00020005u, {0x12})));                   // scale above digits
}

// A zero decimal is never stored, whoever wrote the block: an explicit zero cell from outside reads
// as the null cell and is written back with size 0, like one this object made.
TEST(CFEDataObject, ExplicitZeroDecimalFromOutsideReadsAsNull)
{
    auto block = [](std::initializer_list<std::uint8_t> value) {
        BlockBuilder b;
        b.u32(1).u32(1).bytes({0}).u32(1).bytes({0}).u32(1).column(u"q", BCD_QUANTITY).u32(1);
        b.u32(static_cast<std::uint32_t>(value.size())).bytes(value);
        return b.zeros(36).b;
    };
    const Block zero = block({0, 0, 0, 0, 0, 0, 0, 0});
    CFEDataObject o;
    ASSERT_TRUE(o.ReadFromGlobal(zero));
    EXPECT_TRUE(o.IsNull(0, 0));
    EXPECT_EQ(o.GetCellSize(0, 0), 0u);
    // An empty list gives a cell of size 0, the null form; the 8 zero bytes that were read are not
    // written back.
    EXPECT_EQ(o.WriteToGlobal(), block({}));
    BcdQuantity q;
    EXPECT_TRUE(o.GetDecimal(0, 0, q.data(), BCD_QUANTITY));
    EXPECT_TRUE(q.IsZero());

    // The counterpart: one digit pair other than zero is enough to keep the cell.
    CFEDataObject twelve;
    ASSERT_TRUE(twelve.ReadFromGlobal(block({0, 0, 0, 0, 0, 0, 0, 0x12})));
    EXPECT_FALSE(twelve.IsNull(0, 0));
}

// The window path (working windows, dialogs, tab controls) hands a dropped block on only when it
// was read whole, as the table models' path does.
TEST(ConsumeDataObject, RefusedBlockReachesNoConsumer)
{
    const Block good = IssueExampleBlock();
    // Cutting 40 bytes takes the 36 trailing zeros and 4 more: the 3 bytes of "AB" with its NUL
    // and the last byte of their size.
    Block truncated(good.begin(), good.end() - 40);
    Block otherVersion = good;
    otherVersion[0] = 2;
    struct Case {
        const char* name;
        std::optional<Block> block;
        int result;
    };
    // The 7 is the consumer's own result, passed through unchanged; 0 means that no consumer was
    // called.
    const Case cases[] = {
        {"whole block", good, 7},
        {"truncated block", truncated, 0},
        {"version 2", otherVersion, 0},
        {"no universal block", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        DataTransferObject drop;
        drop.content.universal = c.block;
        int calls = 0;
        QString table;
        // Counting the calls matters beside the result: a consumer that ran on a refused block
        // would show even if its result were dropped.
        const int result = ConsumeDataObject(&drop, [&](CFEDataObject& data) {
            ++calls;
            table = data.tableName;
            return 7;
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(calls, c.result ? 1 : 0) << c.name;
        if (c.result) {
            EXPECT_EQ(table, "Issue") << c.name;
        }
    }
}

TEST(CFEDataObject, RandomAndTruncatedBlocksNeverHalfRead)
{
    // The valid block is the base for both the cuts and the random changes, so that many of them
    // get past the first checks and reach columns and cells.
    const Block good = EveryType().WriteToGlobal();
    // Every cut short of the trailing zeros is refused; the object ends up empty.
    for (std::size_t n = 0; n + 36 < good.size(); ++n) {
        CFEDataObject o;
        ASSERT_FALSE(o.ReadFromGlobal(good.data(), n)) << n;
        ASSERT_EQ(o.GetColumnCount(), 0) << n;
    }
    // Random corruption: either a whole table is read or the object is empty.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        Block b = good;
        // One to four bytes are overwritten. A new byte may equal the old one or hit a plain
        // value, so acceptance is no error here.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        CFEDataObject o;
        if (o.ReadFromGlobal(b)) {
            // An accepted table must fit into the block it came from; a larger one would mean that
            // a size was believed without being checked.
            EXPECT_EQ(o.GetRowsSize() + o.GetColumnsSize() <= b.size(), true);
        } else {
            EXPECT_EQ(o.GetColumnCount(), 0);
            EXPECT_EQ(o.GetRowCount(), 0);
        }
    }
    for (int round = 0; round < 500; ++round) {
        Block b(rng() % 300);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        // Random bytes would nearly always fail at the version, so it is set to 1 to let the
        // reader go on to the sizes and counts.
        if (b.size() >= 4) {
            b[0] = 1;
            b[1] = b[2] = b[3] = 0;
        }
        CFEDataObject o;
        if (!o.ReadFromGlobal(b)) {
            EXPECT_EQ(o.GetColumnCount(), 0);
        }
    }
}

TEST(CFEDataObject, ColumnsWithoutRowsAndRowsWithoutColumns)
{
    // Rows need columns: a row count with no columns reads as an empty table.
    const Block b = BlockBuilder().u32(1).u32(1).bytes({0}).u32(1).bytes({0}).u32(0).u32(7).zeros(36).b;
    CFEDataObject o;
    // The count of 7 is no reason to refuse the block; it is dropped, and the table has neither
    // columns nor rows.
    EXPECT_TRUE(o.ReadFromGlobal(b));
    EXPECT_EQ(o.GetRowCount(), 0);
}

TEST(CFEDataObject, ByteOrderMarksAreTextLikeAnyOther)
{
    // A leading U+FEFF or U+FFFE is a character of the name or cell, never a hint to drop it or
    // to swap the bytes of what follows.
    for (const std::u16string lead : {u"\uFEFF", u"\uFFFE", u"\uFFFE\uFFFE"}) {
        const std::u16string name = lead + u"me";
        BlockBuilder b;
        b.u32(1).u32(1).bytes({0}).u32(1).bytes({0}).u32(1).column(name, CFEDataObject::TypeText16);
        // The cell repeats the column's name, so one block tests both places. With one mark before
        // "me" the size is 2 * (3 + 1) = 8 bytes, with two it is 10.
        b.u32(1).u32(static_cast<std::uint32_t>(2 * (name.size() + 1))).text16(name);
        const Block block = b.zeros(36).b;
        CFEDataObject o;
        ASSERT_TRUE(o.ReadFromGlobal(block));
        EXPECT_EQ(o.GetColumnName(0).toStdU16String(), name);
        QString text;
        ASSERT_TRUE(o.GetText(0, 0, text));
        EXPECT_EQ(text.toStdU16String(), name);
        // Reading and writing must cancel out, so the marks are neither removed on the way in nor
        // added on the way out.
        EXPECT_EQ(o.WriteToGlobal(), block);
    }
}

TEST(CFEDataObject, CurrentRowStandsForMinusOne)
{
    CFEDataObject o = IssueExampleObject();
    // Adding a row doesn't move the current row, which is why -1 still finds the 5 and not the new
    // 9.
    o.AddRows(1);
    o.SetInt(0, 1, 9);
    std::uint32_t v = 0;
    EXPECT_TRUE(o.GetInt(0, -1, v));
    EXPECT_EQ(v, 5u); // the current row is 0
    o.ClearRows();
    // Without rows, -1 names no cell and the read fails, although the current row's number remains
    // 0.
    EXPECT_FALSE(o.GetInt(0, -1, v));
    EXPECT_EQ(o.GetCurrentRow(), 0);
}

} // namespace
