// The request half of the editor pages without widgets: the id text, fixed fields, the composed
// bodies byte for byte, and the dropped rows each page takes.
#include "AdminEditorsTestSupport.h"
#include "CFEDataObject.h"
#include "EditorPages.h"
#include "EventRow.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "MessageSender.h"
#include "RegistryItemRow.h"

#include <gtest/gtest.h>

#include <cstring>

using admineditorstest::Append;
using admineditorstest::Bytes;

namespace {

// Exercises the fields objects behind the registry, firm, event and message editors, with no page
// created. Texts go into a fields object, Compose turns them into a fixed body or refuses, and
// ComposeEditorRequest packs that body into a MsgRecord and a CommServMsg; a typed message is
// composed straight into the CommServMsg. The bytes are compared with a list built by hand. In the
// other direction a row is exported into a CFEDataObject and Fill reads it back. A CommServMsg has
// to be constructed before composing and destructed only after its body has been compared.
std::vector<std::uint8_t> Packed(const MsgRecord& rec) { return std::vector<std::uint8_t>(rec.body, rec.body + rec.length); }

TEST(EditorRecordId, ReadsTheLeadingNumberOfTheText)
{
    // An empty id means the text is refused. That is a different result from 0, which a text
    // without a leading number gives.
    struct Case {
        const char* text;
        std::optional<std::uint32_t> id;
    };
    // The last case has 19 zeros before its 123, so the reading ends just before the 1 and gives
    // 0. 4294967295 is the largest 32-bit value; one more is refused.
    const Case cases[] = {
        {"12abc", 12u},          // reading stops at the first other character
        {"", 0u},                // a new record
        {"abc", 0u},             // no digits
        {"x12", 0u},             // does not start with a digit, blank or sign
        {"   42", 42u},          // leading blanks
        {"+7", 7u},              // a sign
        {"-0", 0u},
        {"4294967295", 4294967295u},
        {"12345678901234567899", std::nullopt}, // past the id range: refused, not cut
        {"4294967296", std::nullopt},
        {"-5", std::nullopt},    // no record has a negative id
        {"0000000000000000000123", 0u}, // only the first 19 characters are read
    };
    for (const Case& c : cases) EXPECT_EQ(ReadRecordIdText(QString::fromLatin1(c.text)), c.id) << c.text;
}

TEST(EditorFields, NarrowAndWideFieldsAreCutToTheirWidthLessOne)
{
    char name[8];
    // Filling the buffer with x first shows whether the bytes behind a short text are really
    // written.
    std::memset(name, 'x', sizeof name);
    CopyNarrowField(name, QStringLiteral("LONGFIRMNAME"));
    // The explicit length makes the comparison cover all eight bytes instead of ending at the
    // first zero.
    EXPECT_EQ(std::string(name, 8), std::string("LONGFIR\0", 8));
    // The shorter text goes over LONGFIR, and the whole rest must become zero, or old letters
    // would stay behind AB.
    CopyNarrowField(name, QStringLiteral("AB"));
    EXPECT_EQ(std::string(name, 8), std::string("AB\0\0\0\0\0\0", 8));

    char16_t wide[4];
    // Width counts UTF-16 units here, not bytes: four units hold three letters and the closing
    // zero.
    CopyWideField(wide, QStringLiteral("ABCDEF"));
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"ABC\0", 4));
}

TEST(RegistryEditor, ComposesTheRegistryRequestByteForByte)
{
    RegistryEditFields f;
    // Only the leading 12 counts. It is expected below as the four bytes 12, 0, 0, 0 after the
    // action letter.
    f.id = QStringLiteral("12th");
    f.section = QStringLiteral("Trading");
    f.itemName = QStringLiteral("Open");
    f.itemValue = QStringLiteral("09:00");
    f.area = QStringLiteral("Client");
    const std::optional<MsgRegistry> body = f.Compose('U');
    ASSERT_TRUE(body);
    MsgRecord rec;
    CommServMsg msg{};
    ASSERT_TRUE(CommServConstructMsg(&msg));
    ASSERT_TRUE(ComposeEditorRequest(kRegistryRequestType, *body, "ROOT.BackServ", rec, msg));
    std::vector<std::uint8_t> want = Bytes({'U', 12, 0, 0, 0});
    Append(want, "Trading");
    Append(want, "Open");
    Append(want, "09:00");
    // The area shrinks to one letter, so "Client" is sent as C.
    want.push_back('C');
    EXPECT_EQ(Packed(rec), want);
    EXPECT_EQ(msg.type, 7);
    EXPECT_EQ(msg.header, 13);
    EXPECT_STREQ(msg.address, "ROOT.BackServ");
    // The message must carry the same bytes as the record, so both are compared with one list.
    EXPECT_EQ(std::vector<std::uint8_t>(msg.body, msg.body + msg.bodyLength), want);
    CommServDestructMsg(&msg);
}

TEST(RegistryEditor, AreaIsCOnlyForACapitalC)
{
    // Only the first character decides, and its case matters: "Common" gives C, while " C" starts
    // with a blank and gives P, as does an empty text.
    const std::pair<const char*, char> cases[] = {{"C", 'C'}, {"Common", 'C'}, {"c", 'P'}, {"common", 'P'},
                                                  {"", 'P'},  {"P", 'P'},      {" C", 'P'}};
    for (const auto& [text, letter] : cases) {
        RegistryEditFields f;
        f.area = QString::fromLatin1(text);
        // The result can be dereferenced because the id text is left empty, which reads as 0 and
        // is not refused.
        EXPECT_EQ(f.Compose('N')->area, letter) << text;
    }
}

TEST(RegistryEditor, ATextNamingNoRecordComposesNothing)
{
    RegistryEditFields f;
    // Eleven digits exceed 4294967295, so the id is refused and no body exists that could name
    // some other record.
    f.id = QStringLiteral("99999999999");
    EXPECT_FALSE(f.Compose('D'));
}

TEST(FirmEditor, ComposesTheFirmRequestByteForByte)
{
    FirmEditFields f;
    f.id = QStringLiteral("");
    f.firmName = QStringLiteral("LONGFIRMNAME"); // cut to 7 bytes
    f.connectAddresses = QStringLiteral("A.B");
    f.properties = QStringLiteral("P");
    // The first letter lies outside Latin-1, so both bytes of its unit are nonzero and a swapped
    // order would show.
    f.fullName = QString::fromUtf16(u"\u0411ank");
    f.phone = QStringLiteral("123");
    f.city = QStringLiteral("Sofia");
    f.deleted = 1;
    MsgRecord rec;
    CommServMsg msg{};
    ASSERT_TRUE(CommServConstructMsg(&msg));
    ASSERT_TRUE(ComposeEditorRequest(kFirmRequestType, *f.Compose('N'), "X.Y", rec, msg));
    std::vector<std::uint8_t> want = Bytes({'N', 0, 0, 0, 0});
    Append(want, "LONGFIR");
    Append(want, "A.B");
    Append(want, "P");
    want.insert(want.end(), {0xFE, 0xFF}); // the UTF-16 text's byte-order mark
    // Each unit goes out low byte first: 0x0411 becomes 11 04, and the letter a becomes 61 00.
    for (char16_t u : std::u16string(u"\u0411ank")) {
        want.push_back(static_cast<std::uint8_t>(u & 0xFF));
        want.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    // The wide text ends with a whole zero unit, two bytes, where a narrow text has one.
    want.insert(want.end(), {0, 0});
    Append(want, "123");
    Append(want, "Sofia");
    want.push_back('*');
    EXPECT_EQ(Packed(rec), want);
    EXPECT_EQ(msg.type, 1);
    EXPECT_EQ(msg.header, 13);
    CommServDestructMsg(&msg);

    // The flag travels as a character: 1 was sent as an asterisk above, and 0 must give a blank,
    // not a zero byte.
    f.deleted = 0;
    EXPECT_EQ(f.Compose('D')->deleted, ' ');
}

TEST(MessageSender, ComposesType1328WithTheTextAndItsZero)
{
    struct Case {
        const char* text;
        std::vector<std::uint8_t> body;
    };
    // An empty body in this table means that the expected bytes are built from the text. The empty
    // message therefore spells out its single zero byte.
    const Case cases[] = {{"Market closes at 17:00", {}}, {"", Bytes({0})}};
    for (const Case& c : cases) {
        AdminMessageFields f{QStringLiteral("TEST@ROOT"), QString::fromLatin1(c.text)};
        CommServMsg msg{};
        ASSERT_TRUE(CommServConstructMsg(&msg));
        ASSERT_TRUE(f.Compose(msg));
        std::vector<std::uint8_t> want = c.body;
        if (want.empty()) Append(want, c.text);
        // 0x530 is the 1328 of the test's name.
        EXPECT_EQ(msg.type, 0x530);
        EXPECT_EQ(msg.header, 12);
        EXPECT_STREQ(msg.address, "TEST@ROOT");
        EXPECT_EQ(std::vector<std::uint8_t>(msg.body, msg.body + msg.bodyLength), want) << c.text;
        CommServDestructMsg(&msg);
    }
    // An address the library cannot hold is refused.
    AdminMessageFields tooLong{QString(300, u'a'), QStringLiteral("x")};
    CommServMsg msg{};
    ASSERT_TRUE(CommServConstructMsg(&msg));
    EXPECT_FALSE(tooLong.Compose(msg));
    CommServDestructMsg(&msg);
}

TEST(EventViewer, MomentIsShownDayFirstWithTwoDigitParts)
{
    PackedTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 4;
    t.centisecond = 2;
    EXPECT_EQ(EventMomentText(t), QStringLiteral("07/03/26 09:05:04:02"));
    // A time that was never set prints as zeros in every place, not as an empty text.
    EXPECT_EQ(EventMomentText(PackedTime{}), QStringLiteral("00/00/00 00:00:00:00"));
}

TEST(EventViewer, TakesAnExportedEventRow)
{
    EventRow row;
    // This id is above 2147483647, so reading it as a signed number would show -1294967296.
    row.id = 3000000000u;
    row.firm = QStringLiteral("BRENK");
    row.wks = QStringLiteral("W1");
    row.category = QStringLiteral("LOGIN");
    row.severity = 2;
    row.in_msg = QStringLiteral("in");
    row.out_msg = QStringLiteral("out");
    CFEDataObject data;
    row.ExportTo(data, nullptr);
    EventViewFields f;
    f.Fill(data);
    EXPECT_EQ(f.id, QStringLiteral("3000000000"));
    EXPECT_EQ(f.firm, QStringLiteral("BRENK"));
    EXPECT_EQ(f.wks, QStringLiteral("W1"));
    EXPECT_EQ(f.category, QStringLiteral("LOGIN"));
    EXPECT_EQ(f.severity, QStringLiteral("2"));
    EXPECT_EQ(f.inMsg, QStringLiteral("in"));
    EXPECT_EQ(f.outMsg, QStringLiteral("out"));
    EXPECT_EQ(f.moment, QStringLiteral("00/00/00 00:00:00:00")); // an empty moment
}

TEST(RegistryEditor, TakesARegistryRowAndLeavesMissingColumnsEmpty)
{
    RegistryItemRow row;
    row.id = 5;
    row.section = QStringLiteral("S");
    row.item_name = QStringLiteral("N");
    row.item_value = QStringLiteral("V");
    CFEDataObject data;
    row.ExportTo(data, nullptr);
    RegistryEditFields f;
    // The area is filled beforehand, so finding it empty afterwards proves that Fill clears a
    // field whose column is missing.
    f.area = QStringLiteral("C");
    f.Fill(data);
    EXPECT_EQ(f.id, QStringLiteral("5"));
    EXPECT_EQ(f.section, QStringLiteral("S"));
    EXPECT_EQ(f.itemName, QStringLiteral("N"));
    EXPECT_EQ(f.itemValue, QStringLiteral("V"));
    EXPECT_EQ(f.area, QString()); // the row has no area column
}

// A quote names a firm; what the firm cache knows of it fills the page.
CFEDataObject QuoteNamingFirm(const QString& firm)
{
    CFEDataObject data;
    // The pages judge a dropped object by its table name together with its class tag, so both are
    // set.
    data.tableName = QStringLiteral("Quote");
    data.classTag = QStringLiteral("class_CQuoteItem");
    data.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
    // AddRows gives the index used to address the new row; the firm name is column 0 because it
    // was added first.
    const int r = data.AddRows(1);
    data.SetCString(0, r, firm);
    return data;
}

TEST(FirmEditor, AQuoteOfAnUnknownFirmChangesOnlyTheFirmName)
{
    FirmEditFields f;
    // These values stand for a firm already shown. Without a cache entry for the quoted name, Fill
    // has nothing to replace them with.
    f.id = QStringLiteral("9");
    f.city = QStringLiteral("Keep");
    f.phone = QStringLiteral("555");
    f.Fill(QuoteNamingFirm(QStringLiteral("NOSUCH")));
    EXPECT_EQ(f.firmName, QStringLiteral("NOSUCH"));
    EXPECT_EQ(f.id, QStringLiteral("9"));
    EXPECT_EQ(f.city, QStringLiteral("Keep"));
    EXPECT_EQ(f.phone, QStringLiteral("555"));
}

TEST(FirmEditor, TakesAFirmRowWhole)
{
    FirmRow row;
    row.id = 17;
    row.name = QStringLiteral("BRENK");
    row.phone = QStringLiteral("1");
    row.properties = QStringLiteral("2");
    row.full_name = QStringLiteral("Brenk Ltd");
    row.city = QStringLiteral("Riga");
    row.connect_addresses = QStringLiteral("BRENK.*");
    // The asterisk comes back as 1 in the fields, the reverse of what Compose does.
    row.deleted = '*';
    CFEDataObject data;
    row.ExportTo(data, nullptr);
    FirmEditFields f;
    f.Fill(data);
    EXPECT_EQ(f.id, QStringLiteral("17"));
    EXPECT_EQ(f.firmName, QStringLiteral("BRENK"));
    EXPECT_EQ(f.phone, QStringLiteral("1"));
    EXPECT_EQ(f.properties, QStringLiteral("2"));
    EXPECT_EQ(f.fullName, QStringLiteral("Brenk Ltd"));
    EXPECT_EQ(f.city, QStringLiteral("Riga"));
    EXPECT_EQ(f.connectAddresses, QStringLiteral("BRENK.*"));
    EXPECT_EQ(f.deleted, 1);
}

TEST(EditorAcceptTables, PagesTakeTheirRowsOnly)
{
    EXPECT_TRUE(AcceptTableMatches(kRegistryAccept, QStringLiteral("Registry"), QString()));
    EXPECT_FALSE(AcceptTableMatches(kRegistryAccept, QStringLiteral("Firm"), QString()));
    // The first pair is spelled out so that the compiler can deduce the element type; the bare
    // braces after it rely on that.
    for (const auto& [table, tag] : {std::pair{"Firm", ""}, {"Limits", ""}, {"Trade", "class_CReportItem"},
                                     {"Quote", "class_CQuoteItem"}, {"Quote", "class_COwnQuoteItem"}, {"Quote", "Alert"}})
        EXPECT_TRUE(AcceptTableMatches(kFirmAccept, QString::fromLatin1(table), QString::fromLatin1(tag))) << table << tag;
    // The table name alone is not enough: the firm page takes a Trade row tagged as a report item
    // but not this one.
    EXPECT_FALSE(AcceptTableMatches(kFirmAccept, QStringLiteral("Trade"), QStringLiteral("class_CTradeItem")));
    EXPECT_TRUE(AcceptTableMatches(kEventAccept, QStringLiteral("Event"), QString()));
    EXPECT_FALSE(AcceptTableMatches(kEventAccept, QStringLiteral("Event"), QStringLiteral("Alert")));
}

} // namespace
