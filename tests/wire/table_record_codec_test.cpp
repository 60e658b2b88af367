/*
 * Exercises the path of a record from memory to row bytes and back, driven by the table
 * descriptors. FillSample puts sample values into a TableRecord, PackRecord, PackColumns or
 * PackDelta writes it into a MsgRecord, and the matching Unpack call reads it into another record
 * for comparison. Fixed byte strings pin the wire form, while damaged, random and spoiled input
 * pins the result codes. The rest covers the helpers around that path: validation, reset levels,
 * index keys, field lists, format texts and conversion of single columns to and from text.
 */
#include "RowBytes.h"
#include "TableRecordCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BodyOf(const MsgRecord& m)
{
    // A message without a body gives an empty vector, so no arithmetic is done on a null pointer.
    return m.body ? Bytes(m.body, m.body + m.length) : Bytes{};
}

const TableDescriptor& Table(const char* name)
{
    // The name must be in the schema: a failed EXPECT does not return, and the pointer is
    // dereferenced right after it.
    const TableDescriptor* d = FindTableDescriptor(name);
    EXPECT_NE(d, nullptr) << name;
    return *d;
}

int Col(const TableDescriptor& d, const char* name)
{
    const int i = d.FindColumn(name);
    EXPECT_GE(i, 0) << d.name << "." << name;
    return i;
}

using vornatest::fields::At;

// A valid, non-empty value in every column, varied by seed.
void FillSample(TableRecord& r, unsigned seed)
{
    const TableDescriptor& d = r.Table();
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const ColumnDescriptor& c = d.columns[i];
        const int col = static_cast<int>(i);
        // Neighbouring columns get different values, and the same seed gives the same record each
        // time, which the delta and reset tests rely on to build identical pairs.
        const unsigned v = seed * 31 + static_cast<unsigned>(i);
        switch (c.format) {
        // Wider columns stay at 60000 or below, so the value also fits a two-byte column.
        case 'u': r.SetInt(col, v % (c.length == 1 ? 256u : 60000u) + 1); break;
        case 'i': r.SetInt(col, static_cast<std::uint32_t>(-5)); break;
        case 'a': r.SetInt(col, 'A' + v % 26); break;
        case 'c':
        // Fills the text to its full length, leaving just the NUL that the column's size has room
        // for.
        case 'w': r.SetText(col, std::string(c.length, static_cast<char>('a' + v % 26))); break;
        case 'o': r.SetTextW(col, std::u16string(c.length < 5 ? c.length : 5, static_cast<char16_t>(0x0410 + v % 32)));
            break;
        // The day runs from 9 to 28, so the date exists in February of any year.
        case 't': r.SetTime(col, At(2000 + static_cast<int>(v % 50), 2, 28 - static_cast<int>(v % 20), 23, 59, 58, 99));
            break;
        // Only 's' columns can hold a sign, so the 'd' ones get a positive number.
        default: ASSERT_EQ(r.SetFromText(col, c.format == 's' ? "-12.5" : "3.25"), R_SUCCESS) << c.name; break;
        }
    }
}

TEST(TableRecordCodec, LettersFollowTheFormats)
{
    // One letter per column: id and rev are four-byte integers and give "44", times give t, and
    // decimals give %, as at index 8 of Issue.
    EXPECT_EQ(Table("Event").Letters(), "44ttccc1cc");
    EXPECT_EQ(Table("Issue").Letters(), "44ccccoc%cc1%4411t%%111ttttt1cc%%%%t11%%t11t%%t1%%%%%%%%%%%");
    EXPECT_EQ(Table("Quote").columns[Col(Table("Quote"), "leave")].Letter(), '2');
    EXPECT_EQ(TableSchemaList().size(), 24u);
}

TEST(TableRecordCodec, RecordLayoutIsAlignedAndSized)
{
    for (const TableDescriptor& d : TableSchemaList()) {
        std::uint32_t end = 0;
        for (const ColumnDescriptor& c : d.columns) {
            // Offsets may leave gaps for alignment but may not overlap: each column starts at or
            // after the end of the one before.
            EXPECT_GE(c.offset, end) << d.name << "." << c.name;
            if (c.format == 'u') {
                EXPECT_EQ(c.offset % c.length, 0u) << d.name << "." << c.name;
            }
            if (c.format == 'o' || c.format == 't') {
                // Wide texts are made of two-byte units and a time begins with a two-byte year, so
                // both need an even offset.
                EXPECT_EQ(c.offset % 2, 0u) << d.name << "." << c.name;
            }
            end = c.offset + c.size;
        }
        EXPECT_GE(d.recordSize, end);
        // Rounding the size up to 4 keeps four-byte columns aligned when records are laid out one
        // after another.
        EXPECT_EQ(d.recordSize % 4, 0u);
    }
    const TableDescriptor& news = Table("News");
    // 4095 units plus the closing zero unit, two bytes each.
    EXPECT_EQ(news.columns[Col(news, "body")].size, 2u * 4096);
    const TableDescriptor& issue = Table("Issue");
    // Decimals pack two digits into a byte, so 26 digits take 13 bytes and 16 digits take 8.
    EXPECT_EQ(issue.columns[Col(issue, "day_vol")].size, 13u);
    EXPECT_EQ(issue.columns[Col(issue, "nominal")].size, 8u);
    EXPECT_EQ(issue.columns[Col(issue, "trade_change_delta")].DecimalFormat(), BCD_SIGNED_PRICE);
    EXPECT_EQ(issue.columns[Col(issue, "frac")].format, 'i');
    const TableDescriptor& trade = Table("Trade");
    EXPECT_EQ(trade.columns[Col(trade, "price_rate")].DecimalFormat(), BCD_RATE);
}

TEST(TableRecordCodec, GoldenRowBytes)
{
    {
        const TableDescriptor& d = Table("Registry");
        TableRecord r(d);
        r.SetInt(0, 1);
        r.SetInt(1, 0x0203);
        r.SetText(2, "SEC");
        r.SetText(3, "K");
        r.SetText(4, "V");
        r.SetInt(5, 'A');
        MsgRecord m;
        ASSERT_EQ(d.PackRecord(m, r.Data()), R_SUCCESS);
        // Integers go low byte first, so 0x0203 becomes 3, 2. Texts are sent up to and including
        // their NUL, without padding to the column size, and the single character in area has no
        // terminator.
        EXPECT_EQ(BodyOf(m), (Bytes{1, 0, 0, 0, 3, 2, 0, 0, 'S', 'E', 'C', 0, 'K', 0, 'V', 0, 'A'}));
    }
    {
        const TableDescriptor& d = Table("Bond");
        TableRecord r(d);
        r.SetInt(0, 7);
        r.SetInt(1, 8);
        r.SetInt(2, 0x01020304);
        r.SetTime(3, At(2024, 3, 15, 10, 30, 0, 5));
        ASSERT_EQ(r.SetFromText(4, "12.5"), R_SUCCESS); // 16.5: 00000000012.50000
        MsgRecord m;
        ASSERT_EQ(d.PackRecord(m, r.Data()), R_SUCCESS);
        // The time takes eight bytes: 2024 is 0x07E8, sent as E8 07, then one byte each for month,
        // day, hour, minute, second and hundredths. The decimal's 16 digits, 0000000001250000,
        // follow in pairs with the point left out, since the format fixes its place.
        EXPECT_EQ(BodyOf(m), (Bytes{7, 0, 0, 0, 8, 0, 0, 0, 4, 3, 2, 1, 0xE8, 0x07, 3, 15, 10, 30, 0, 5,
                                    0x00, 0x00, 0x00, 0x00, 0x01, 0x25, 0x00, 0x00}));
    }
    {
        const TableDescriptor& d = Table("News");
        TableRecord r(d);
        r.SetInt(0, 1);
        r.SetText(Col(d, "source_id"), "RTR");
        r.SetInt(Col(d, "priority"), 2);
        r.SetTextW(Col(d, "subject"), u"\u0416");
        r.SetTextW(Col(d, "body"), u"ok");
        MsgRecord m;
        // The order of the list decides the order on the wire, not the order of the table.
        ASSERT_EQ(d.PackColumns(m, r.Data(), std::vector<int>{Col(d, "subject"), Col(d, "priority"),
                                                               Col(d, "body"), Col(d, "source_id")}),
                  R_SUCCESS);
        // Each wide text starts with FE FF, followed by its units low byte first (0x0416 as 16 04)
        // and a zero unit. The priority byte sits between the two texts with no padding.
        EXPECT_EQ(BodyOf(m), (Bytes{0xFE, 0xFF, 0x16, 0x04, 0, 0, 2, 0xFE, 0xFF, 'o', 0, 'k', 0, 0, 0, 'R', 'T',
                                    'R', 0}));
    }
}

TEST(TableRecordCodec, EveryTableRoundTrips)
{
    for (const TableDescriptor& d : TableSchemaList()) {
        TableRecord a(d), b(d);
        FillSample(a, 3);
        ASSERT_EQ(d.ValidateRecord(a.Data()), R_SUCCESS) << d.name;
        MsgRecord m;
        ASSERT_EQ(d.PackRecord(m, a.Data()), R_SUCCESS) << d.name;
        EXPECT_EQ(d.UnpackRecord(b.Data(), m), R_SUCCESS) << d.name;
        // Reading must end exactly at the last byte; a column that took too few or too many would
        // show here even if the values matched.
        EXPECT_EQ(m.readPos, m.length) << d.name;
        EXPECT_TRUE(d.RecordEqual(a.Data(), b.Data())) << d.name;
        // Stricter than the equality above, because the hash also covers bytes behind a text's
        // NUL.
        EXPECT_EQ(d.RecordHash(a.Data()), d.RecordHash(b.Data())) << d.name;

        // Every column read alone in reverse order through a field list.
        std::vector<int> list;
        for (int i = static_cast<int>(d.columns.size()) - 1; i >= 2; --i) list.push_back(i);
        MsgRecord part;
        ASSERT_EQ(d.PackColumns(part, a.Data(), list), R_SUCCESS);
        TableRecord c(d);
        MsgCursor cur = part.Cursor();
        // The row carries no column names or numbers, so the reader must be given the same list in
        // the same order as the writer.
        ASSERT_EQ(d.UnpackColumns(c.Data(), cur, list), R_SUCCESS) << d.name;
        EXPECT_EQ(cur.pos, part.length);
        // The list left out id and rev, so they are copied by hand before the whole records are
        // compared.
        c.SetInt(0, a.GetInt(0));
        c.SetInt(1, a.GetInt(1));
        EXPECT_TRUE(d.RecordEqual(a.Data(), c.Data())) << d.name;
    }
}

TEST(TableRecordCodec, TruncatedAndRandomRowsAreRefused)
{
    // A fixed seed makes the junk the same in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const TableDescriptor& d : TableSchemaList()) {
        TableRecord a(d);
        FillSample(a, 1);
        MsgRecord full;
        ASSERT_EQ(d.PackRecord(full, a.Data()), R_SUCCESS);
        const Bytes bytes = BodyOf(full);
        // Cutting inside a long text gives the same answer as cutting before it; step through.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 64) {
            MsgRecord m;
            ASSERT_EQ(m.SetBody(bytes.data(), static_cast<std::uint32_t>(cut)), R_SUCCESS);
            TableRecord b(d);
            EXPECT_EQ(d.UnpackRecord(b.Data(), m), R_BODY_TOO_SHORT) << d.name << " cut " << cut;
        }
        for (int round = 0; round < 200; ++round) {
            Bytes junk(rng() % 64);
            // About a third of the bytes are forced to zero, so texts end early and reading gets
            // past the first ones.
            for (auto& x : junk) x = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
            MsgRecord m;
            ASSERT_EQ(m.SetBody(junk.data(), static_cast<std::uint32_t>(junk.size())), R_SUCCESS);
            TableRecord b(d);
            // Odd rounds read the junk as a full row, even rounds as a change message whose first
            // bytes select the columns.
            const Result r = (round % 2) ? d.UnpackRecord(b.Data(), m) : d.UnpackDelta(b.Data(), m);
            // A column error carries the column index in its low byte, so that byte is masked off
            // and any column is accepted.
            EXPECT_TRUE(r == R_SUCCESS || r == R_BODY_TOO_SHORT || (r & 0xFFFFFF00u) == R_FIELD_BASE)
                << d.name << " " << std::hex << r;
        }
    }
}

TEST(TableRecordDelta, ChangeMessages)
{
    const TableDescriptor& event = Table("Event");
    TableRecord oldE(event), newE(event);
    FillSample(oldE, 1);
    FillSample(newE, 1);
    MsgRecord same;
    ASSERT_EQ(event.PackDelta(same, newE.Data(), oldE.Data()), R_SUCCESS);
    // A change message opens with a bit mask, one bit per column from index 2 on, lowest bit
    // first. Event has eight such columns, hence one mask byte, which is sent even when nothing
    // changed.
    EXPECT_EQ(BodyOf(same), Bytes{0x00});

    newE.SetInt(Col(event, "severity"), 9);
    MsgRecord sev;
    ASSERT_EQ(event.PackDelta(sev, newE.Data(), oldE.Data()), R_SUCCESS);
    // severity is column 7, so its bit is 7 - 2 = 5, or 0x20; only the marked column's value
    // follows the mask.
    EXPECT_EQ(BodyOf(sev), (Bytes{0x20, 9}));
    ASSERT_EQ(event.UnpackDelta(oldE.Data(), sev), R_SUCCESS);
    EXPECT_TRUE(event.RecordEqual(oldE.Data(), newE.Data()));

    // id and rev never travel.
    newE.SetInt(0, 12345);
    MsgRecord idOnly;
    ASSERT_EQ(event.PackDelta(idOnly, newE.Data(), oldE.Data()), R_SUCCESS);
    EXPECT_EQ(BodyOf(idOnly), Bytes{0x00});

    const TableDescriptor& firm = Table("Firm");
    TableRecord oldF(firm), newF(firm);
    FillSample(oldF, 2);
    FillSample(newF, 2);
    newF.SetInt(Col(firm, "modified"), 'M');
    MsgRecord mod;
    ASSERT_EQ(firm.PackDelta(mod, newF.Data(), oldF.Data()), R_SUCCESS);
    // Firm has 14 columns, so 12 bits need two mask bytes. modified is column 13, bit 11, which is
    // bit 3 of the second byte: 0x08.
    EXPECT_EQ(BodyOf(mod), (Bytes{0x00, 0x08, 'M'}));
}

TEST(TableRecordDelta, ReadingAChangeMessage)
{
    const TableDescriptor& event = Table("Event");
    TableRecord rec(event);
    FillSample(rec, 4);
    const std::string wksBefore = rec.GetText(Col(event, "wks"));

    // 0x04 sets bit 2, which stands for column 4, firm. The text has eight letters, one more than
    // the column holds.
    const std::uint8_t firm8[] = {0x04, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0};
    MsgRecord m;
    ASSERT_EQ(m.SetBody(firm8, sizeof firm8), R_SUCCESS);
    ASSERT_EQ(event.UnpackDelta(rec.Data(), m), R_SUCCESS);
    EXPECT_EQ(rec.GetText(Col(event, "firm")), "ABCDEFG"); // seven kept
    EXPECT_EQ(rec.GetText(Col(event, "wks")), wksBefore);  // clear bits keep their value

    // A failing column stops the reading; the columns up to it are applied.
    const std::uint8_t cut[] = {0x84, 'X', 0};
    ASSERT_EQ(m.SetBody(cut, sizeof cut), R_SUCCESS);
    EXPECT_EQ(event.UnpackDelta(rec.Data(), m), R_BODY_TOO_SHORT);
    EXPECT_EQ(rec.GetText(Col(event, "firm")), "X");

    // 0x54 marks columns 4, 6 and 8. The 0x01 inside category makes column 6 fail, so in_msg is
    // not read although its bytes are present. A caller that needs all or nothing must therefore
    // unpack into a copy.
    const std::uint8_t badCategory[] = {0x54, 'Y', 0, 'c', 0x01, 0, 'w', 0};
    ASSERT_EQ(m.SetBody(badCategory, sizeof badCategory), R_SUCCESS);
    EXPECT_EQ(event.UnpackDelta(rec.Data(), m), FieldError(6));
    EXPECT_EQ(rec.GetText(Col(event, "firm")), "Y");
    EXPECT_EQ(rec.GetText(Col(event, "category")), "c\x01"); // kept as read, failing one included
    EXPECT_EQ(rec.GetText(Col(event, "in_msg")), std::string(255, 'a' + (4 * 31 + 8) % 26)); // not reached

    const std::uint8_t unprintable[] = {0x04, 'A', 0x07, 0};
    ASSERT_EQ(m.SetBody(unprintable, sizeof unprintable), R_SUCCESS);
    EXPECT_EQ(event.UnpackDelta(rec.Data(), m), FieldError(4));
}

TEST(TableRecordCodec, ChecksGiveTheColumnCode)
{
    const TableDescriptor& event = Table("Event");
    const TableDescriptor& registry = Table("Registry");
    const TableDescriptor& issue = Table("Issue");
    const TableDescriptor& news = Table("News");
    struct Case
    {
        const char* name;
        const TableDescriptor* table;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(TableRecord&);
        Result expect;
    };
    // The expected codes end in the index of the spoiled column: 0x80000704 is column 4.
    const Case cases[] = {
        {"bad month", &event, [](TableRecord& r) { r.SetTime(2, At(2024, 13, 1)); }, 0x80000702},
        {"year before 1900", &event, [](TableRecord& r) { r.SetTime(3, At(1899, 12, 31)); }, 0x80000703},
        {"unprintable c", &event, [](TableRecord& r) { r.SetText(4, "a\tb"); }, 0x80000704},
        {"w without NUL", &event,
         [](TableRecord& r) { std::memset(static_cast<std::uint8_t*>(r.Data()) + r.Table().columns[8].offset, 'x', 256); },
         0x80000708},
        {"a holding 0", &registry, [](TableRecord& r) { r.SetInt(5, 0); }, 0x80000705},
        {"decimal digit above 9", &issue,
         [](TableRecord& r) {
             std::uint8_t* f = static_cast<std::uint8_t*>(r.Data()) + r.Table().columns[8].offset;
             // Each half of the byte is one digit, so 0x0A stores a 0 followed by a 10.
             f[7] = 0x0A;
         },
         0x80000708},
        {"o without 0 unit", &news,
         [](TableRecord& r) {
             const ColumnDescriptor& c = r.Table().columns[6];
             // Each unit becomes 0x4141, so no zero unit ends the text within the column.
             std::memset(static_cast<std::uint8_t*>(r.Data()) + c.offset, 0x41, c.size);
         },
         0x80000706},
    };
    for (const Case& c : cases) {
        TableRecord r(*c.table);
        FillSample(r, 5);
        c.spoil(r);
        EXPECT_EQ(c.table->ValidateRecord(r.Data()), c.expect) << c.name;
        // The same fault arriving in a row is refused with the same code.
        MsgRecord m;
        // Packing succeeds even on a spoiled record: values are checked by ValidateRecord and when
        // a row is read, not when it is written.
        ASSERT_EQ(c.table->PackRecord(m, r.Data()), R_SUCCESS);
        TableRecord back(*c.table);
        const Result r2 = c.table->UnpackRecord(back.Data(), m);
        if (std::string(c.name) != "w without NUL" && std::string(c.name) != "o without 0 unit") {
            EXPECT_EQ(r2, c.expect) << c.name; // texts are cut to fit when read, so they pass
        } else {
            EXPECT_EQ(r2, R_SUCCESS) << c.name;
        }
    }
    // id and rev are never checked; a cleared Registry record fails at area.
    TableRecord cleared(registry);
    registry.ClearRecord(cleared.Data());
    // Zeroed times and texts pass as empty, so the first column to fail is area, an 'a' column
    // holding 0.
    EXPECT_EQ(registry.ValidateRecord(cleared.Data()), 0x80000705u);
}

TEST(TableRecordCodec, ValidationClearsBytesAfterTheText)
{
    const TableDescriptor& reg = Table("Registry");
    TableRecord a(reg), b(reg);
    FillSample(a, 6);
    FillSample(b, 6);
    a.SetText(2, "S");
    b.SetText(2, "S");
    static_cast<std::uint8_t*>(b.Data())[reg.columns[2].offset + 5] = 'z'; // behind the NUL
    // Texts are compared up to their NUL, so the stray byte does not count.
    EXPECT_TRUE(reg.RecordEqual(a.Data(), b.Data()));
    // The hash runs over the stored bytes, so equal records can hash differently until their text
    // tails are zeroed.
    EXPECT_NE(reg.RecordHash(a.Data()), reg.RecordHash(b.Data()));
    ASSERT_EQ(reg.ValidateRecord(b.Data()), R_SUCCESS);
    // Only b was validated, so this also shows that SetText clears what the longer sample text had
    // left behind in a.
    EXPECT_EQ(reg.RecordHash(a.Data()), reg.RecordHash(b.Data()));
}

TEST(TableRecordCodec, EmptyRecords)
{
    for (const TableDescriptor& d : TableSchemaList()) {
        TableRecord r(d);
        FillSample(r, 8);
        EXPECT_FALSE(d.IsEmptyRecord(r.Data())) << d.name;
        // Level 0 resets everything except id and rev, and those two do not count when a record is
        // tested for being empty.
        d.InitRecord(r.Data(), 0);
        EXPECT_TRUE(d.IsEmptyRecord(r.Data())) << d.name;
        EXPECT_NE(r.GetInt(0), 0u) << d.name; // id and rev untouched
        EXPECT_EQ(d.ValidateRecord(r.Data()), R_SUCCESS) << d.name;

        bool hasBlankOrSigned = false;
        // The empty value of these two formats is not all zero bits: an 'a' column needs a blank,
        // and a signed decimal needs its sign stored.
        for (const ColumnDescriptor& c : d.columns) hasBlankOrSigned |= c.format == 'a' || c.format == 's';
        d.ClearRecord(r.Data());
        // ClearRecord writes zeros, so its result counts as empty only in tables that have neither
        // format.
        EXPECT_EQ(d.IsEmptyRecord(r.Data()), !hasBlankOrSigned) << d.name;
    }
}

TEST(TableRecordCodec, InitLevels)
{
    struct Case
    {
        const char* table;
        int level;
        std::vector<const char*> reset;
    };
    // Each level resets its own group of columns. In Trade, level 7 includes what level 5 resets,
    // while levels with no columns assigned, such as 9 or -1, leave the record as it was.
    const Case cases[] = {
        {"Firm", 1, {"connect_addresses", "modified"}},
        {"Firm_hist", 1, {"connect_addresses", "modified"}},
        {"Quote_hist", 2, {"res_qty", "memo", "ext_id", "settl_pair", "type_wks"}},
        {"Trade", 7, {"conf_quoteID", "conf_ID", "conf_name", "conf_wks", "conf_memo", "conf_ext_id", "conf_pair",
                      "conf_type_wks"}},
        {"Trade", 5, {"conf_ext_id", "conf_pair", "conf_type_wks"}},
        {"Trade", 9, {}},
        {"Trade", -1, {}},
        {"News", 1, {"body"}},
        {"Event", 1, {}},
    };
    for (const Case& c : cases) {
        const TableDescriptor& d = Table(c.table);
        TableRecord r(d), before(d), empty(d);
        FillSample(r, 9);
        FillSample(before, 9);
        d.InitRecord(r.Data(), c.level);
        for (std::size_t i = 0; i < d.columns.size(); ++i) {
            bool listed = false;
            for (const char* n : c.reset) listed |= d.columns[i].name == n;
            const ColumnDescriptor& col = d.columns[i];
            const auto* got = static_cast<const std::uint8_t*>(r.Data()) + col.offset;
            // A freshly built record supplies the empty bytes for a reset column; any other column
            // must still match the untouched twin filled from the same seed.
            const auto* want = static_cast<const std::uint8_t*>(listed ? empty.Data() : before.Data()) + col.offset;
            EXPECT_EQ(std::memcmp(got, want, col.size), 0) << c.table << " level " << c.level << " " << col.name;
        }
    }
    // Trade level 2: price, qty, volume and both sides' columns, actions included.
    const TableDescriptor& trade = Table("Trade");
    TableRecord t(trade);
    FillSample(t, 1);
    trade.InitRecord(t.Data(), 2);
    // Reset to a blank, not to 0, so the record still passes validation.
    EXPECT_EQ(t.GetInt(Col(trade, "init_action")), static_cast<std::uint32_t>(' '));
    EXPECT_EQ(t.GetInt(Col(trade, "conf_quoteID")), 0u);
    EXPECT_EQ(t.ToText(Col(trade, "price")), "0.00000");
    // lstg lies outside the group, so its sample text must survive.
    EXPECT_NE(t.GetText(Col(trade, "lstg")), "");
}

TEST(TableRecordCodec, KeysCompareUnsignedAndHashReversed)
{
    const TableDescriptor& d = Table("Limit");
    TableRecord a(d), b(d);
    a.SetInt(0, 0xFFFFFFF0u);
    b.SetInt(0, 1);
    a.SetInt(1, 5);
    b.SetInt(1, 5);
    // As a signed number 0xFFFFFFF0 would be -16 and sort before 1; keys are compared unsigned, so
    // it sorts after.
    EXPECT_EQ(d.indexes[0].compare(a.Data(), b.Data()), 1);
    EXPECT_EQ(d.indexes[0].compare(b.Data(), a.Data()), -1);
    // The second index looks at rev alone, so the different ids do not matter.
    EXPECT_EQ(d.indexes[1].compare(a.Data(), b.Data()), 0);
    EXPECT_EQ(d.indexes[0].name, "IDX_ID");
    EXPECT_EQ(d.indexes[1].keyColumns[0], 1);
    b.SetInt(0, 0x11223344u);
    std::uint32_t h = 0;
    d.indexes[0].hash(h, b.Data());
    // The key's bytes are reversed, which moves the low byte, the one that changes fastest between
    // consecutive ids, to the top.
    EXPECT_EQ(h, 0x44332211u);
    HashRevKey(h, a.Data());
    // h still held the earlier hash, so this shows that the result replaces it and is not mixed
    // in: rev 5 becomes 0x05000000.
    EXPECT_EQ(h, 0x05000000u);
}

TEST(TableRecordCodec, FieldLists)
{
    const TableDescriptor& reg = Table("Registry");
    std::vector<int> cols;
    // Blanks around a name and its case do not matter.
    ASSERT_EQ(reg.ResolveFieldList("section, ITEM_NAME ,item_value,area", cols), R_SUCCESS);
    EXPECT_EQ(cols, (std::vector<int>{2, 3, 4, 5}));
    ASSERT_EQ(reg.ResolveFieldList("", cols), R_SUCCESS);
    EXPECT_TRUE(cols.empty());
    for (const char* bad : {"section,nope", "section,,area", "section,", ","}) {
        EXPECT_EQ(reg.ResolveFieldList(bad, cols), R_BAD_VALUE) << bad;
        // No partial result is left, even where section was resolved before the bad entry.
        EXPECT_TRUE(cols.empty());
    }
    MsgRecord m;
    TableRecord r(reg);
    // An index outside the table is refused with a result code before it is used to reach a
    // column.
    EXPECT_EQ(reg.PackColumns(m, r.Data(), std::vector<int>{99}), R_BAD_VALUE);
}

TEST(TableRecordCodec, ColumnFormatTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        char format;
        std::uint32_t size;
    };
    // Sizes are bytes in the record, not on the wire. Texts add a terminator (c7 takes 8, o4095
    // takes 2 * 4096), and decimals round up to whole bytes (d17.0 takes 9). Refused are
    // unsupported widths, a missing decimal count, more decimals than digits, trailing characters
    // and a length too large to hold.
    const Case cases[] = {
        {"u1", true, 'u', 1}, {"u2", true, 'u', 2}, {"u4", true, 'u', 4}, {"u3", false, 0, 0},
        {"i1", true, 'i', 1}, {"i2", false, 0, 0}, {"c7", true, 'c', 8}, {"w255", true, 'w', 256},
        {"o4095", true, 'o', 8192}, {"c0", false, 0, 0}, {"a0", true, 'a', 1}, {"a", true, 'a', 1},
        {"t0", true, 't', 8}, {"t8", false, 0, 0}, {"d16.5", true, 'd', 8}, {"s26.2", true, 's', 13},
        {"d17.0", true, 'd', 9}, {"d16", false, 0, 0}, {"d65.0", false, 0, 0}, {"d4.5", false, 0, 0},
        {"x4", false, 0, 0}, {"", false, 0, 0}, {"u4x", false, 0, 0}, {"c99999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        ColumnDescriptor col;
        EXPECT_EQ(ParseColumnFormat(c.text, col), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(col.format, c.format) << c.text;
            EXPECT_EQ(col.size, c.size) << c.text;
        }
    }
    // Every layout's formats are known.
    for (const TableLayout& l : TableLayouts()) {
        TableDescriptor d;
        EXPECT_TRUE(BuildTableDescriptor(l, d)) << l.name;
    }
    TableLayout odd{"Odd", {{"id", "u4"}, {"rev", "u4"}, {"x", "q9"}}, {}};
    TableDescriptor d;
    // One unknown format makes the whole descriptor fail; the column is not skipped.
    EXPECT_FALSE(BuildTableDescriptor(odd, d));
}

TEST(TableRecord, TextForms)
{
    const TableDescriptor& issue = Table("Issue");
    TableRecord r(issue);
    struct Case
    {
        const char* column;
        const char* text;
        Result result;
        const char* back; // null: same as text
    };
    // Numbers out of range are refused, not wrapped: 4294967295 is the largest four-byte value,
    // and frac, one signed byte, ends at 127. Unlike a text read from a row, one that is too long
    // is refused, not cut. C0 80 is an overlong form and not valid UTF-8. 2024 is a leap year, so
    // February 29 passes and February 30 does not.
    const Case cases[] = {
        {"type", "4294967295", R_SUCCESS, nullptr},
        {"type", "4294967296", R_BAD_VALUE, nullptr},
        {"pips", "256", R_BAD_VALUE, nullptr},
        {"pips", "-1", R_BAD_VALUE, nullptr},
        {"frac", "-3", R_SUCCESS, nullptr},
        {"frac", "128", R_BAD_VALUE, nullptr},
        {"deleted", "", R_SUCCESS, " "},
        {"deleted", "DX", R_BAD_VALUE, nullptr},
        {"name", "SU26218", R_SUCCESS, nullptr},
        {"name", "TOOLONG8", R_BAD_VALUE, nullptr},
        {"full_name", "\xD0\x9E\xD0\xA4\xD0\x97", R_SUCCESS, nullptr},
        {"full_name", "\xC0\x80", R_BAD_VALUE, nullptr},
        {"end_ipo", "2024/02/29 12:30:15.07", R_SUCCESS, nullptr},
        {"end_ipo", "2024/02/30", R_BAD_VALUE, nullptr},
        {"end_ipo", "", R_SUCCESS, nullptr},
        {"nominal", "1000", R_SUCCESS, "1000.00000"},
        {"nominal", "-1", R_BAD_VALUE, nullptr},
        {"day_vol", "-12.34", R_SUCCESS, nullptr},
        {"nominal", "abc", R_BAD_VALUE, nullptr},
    };
    for (const Case& c : cases) {
        const int col = Col(issue, c.column);
        EXPECT_EQ(r.SetFromText(col, c.text), c.result) << c.column << " " << c.text;
        if (c.result == R_SUCCESS) {
            EXPECT_EQ(r.ToText(col), c.back ? c.back : c.text) << c.column;
        }
    }
    // The invalid UTF-8 case ran after the good one, so the old value must still be there: a
    // refused text leaves the column unchanged.
    EXPECT_EQ(r.GetTextW(Col(issue, "full_name")), u"\u041E\u0424\u0417");
}

} // namespace
