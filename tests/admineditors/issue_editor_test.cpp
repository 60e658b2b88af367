// The Instrument page: the type codes, the composed body byte for byte, the precision range, the
// rows it takes, and a request through the simulator's back office.
#include "AdminEditorsTestSupport.h"
#include "PagePicture.h"
#include "CFEDataObject.h"
#include "Controls.h"
#include "DateTimePicker.h"
#include "IssueEditor.h"
#include "IssueRow.h"
#include "LookupControls.h"
#include "OffscreenApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using admineditorstest::Append;
using admineditorstest::Bytes;
using admineditorstest::EditorSimTest;

namespace {

// Tests the instrument editor on two levels. The plain tests use IssueEditFields alone: Fill takes
// a row or a quote, Compose refuses bad values or builds a MsgIssue, and ComposeEditorRequest
// packs it. The IssuePageTest cases create a CIssueAdminDlg, set its controls by number, call
// SendRequest and unpack what the simulated back office received. A refused request returns 0,
// tells the user why and leaves the back office with nothing. Values written through Fields()
// reach the controls only after UpdateData(false).
TEST(IssueEditor, EachCodeOfTheListIsSentAsItsOwnNumber)
{
    // The place in this list, counted from 1, is the number sent: OPS is seventh and goes as 7,
    // QEL is eleventh and goes as 11. The list is not quite alphabetical, and sorting it would
    // change the numbers of RTE and QEL.
    EXPECT_EQ(IssueTypeCodes(), (QStringList{"BON", "CER", "CPN", "FMT", "MSC", "OPC", "OPS", "PRC", "PRS", "RTE", "QEL",
                                             "SHS", "UNT", "WRS"}));
    // 255 is the answer for a text that is not exactly a code. Lower case and a leading blank
    // already count as unknown.
    const std::pair<const char*, int> cases[] = {{"BON", 1}, {"OPS", 7}, {"QEL", 11}, {"WRS", 14},
                                                 {"ops", 255}, {"", 255}, {"XYZ", 255}, {" BON", 255}};
    for (const auto& [text, number] : cases) EXPECT_EQ(IssueTypeNumberOfText(QString::fromLatin1(text)), number) << text;
}

// Builds a time from plain integers. The casts cut silently to 16 bits for the year and 8 for the
// other parts, so callers must pass values that fit.
PackedTime Time(int y, int mo, int d, int h, int mi, int s, int cs)
{
    PackedTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    t.centisecond = static_cast<std::uint8_t>(cs);
    return t;
}

// Takes the bytes from PackedTime itself, so the body test checks where a time stands and what it
// holds, not how PackedTime lays out its bytes.
void AppendTime(std::vector<std::uint8_t>& out, const PackedTime& t)
{
    const auto b = t.Bytes();
    out.insert(out.end(), b.begin(), b.end());
}

TEST(IssueEditor, ComposesTheInstrumentRequestByteForByte)
{
    IssueEditFields f;
    f.id = QStringLiteral("9");
    f.issueName = QStringLiteral("BOND1");
    f.properties = QStringLiteral("REPO");
    f.registrationNumber = QStringLiteral("R1");
    f.isin = QStringLiteral("BG1234567890");
    f.fullName = QStringLiteral("Bond");
    f.currency = QStringLiteral("EUR");
    // The amounts stay texts in the fields and become numbers only in Compose, so a text that is
    // no number can be refused there.
    f.nominal = QStringLiteral("100.5");
    f.priceCurrency = QStringLiteral("EUR");
    f.settleCurrency = QStringLiteral("BGN");
    f.totalAmount = QStringLiteral("1000");
    f.typeBits = 0x8 | 0x40 | 0x800; // 0x40 has no box and goes back as taken
    f.issueType = QStringLiteral("OPS");
    // The 77 is there to be dropped: the expected bytes below are built from the same moment with
    // 0 centiseconds.
    f.endOfAuction = Time(2026, 12, 31, 16, 30, 15, 77); // centiseconds are not sent
    f.precision = 4;
    f.fraction = 2;
    f.listLogDate = Time(2026, 1, 2, 0, 0, 0, 0);
    f.deliveryDays = QStringLiteral("3");
    f.deleted = 1;
    f.depoAccounts = QStringLiteral("D1");
    f.listingLevel = QStringLiteral("list-A");
    const std::optional<MsgIssue> body = f.Compose('U');
    ASSERT_TRUE(body);
    MsgRecord rec;
    CommServMsg msg{};
    ASSERT_TRUE(CommServConstructMsg(&msg));
    ASSERT_TRUE(ComposeEditorRequest(kIssueRequestType, *body, "ROOT.BackServ", rec, msg));
    EXPECT_EQ(msg.type, 2);
    EXPECT_EQ(msg.header, 13);

    // The expected amounts come from the same number types as the body. The nominal is a price and
    // the total a quantity; each takes eight bytes.
    BcdPrice nominal;
    ASSERT_EQ(nominal.SetText("100.5"), 0);
    BcdQuantity total;
    ASSERT_EQ(total.SetText("1000"), 0);
    std::vector<std::uint8_t> want = Bytes({'U', 9, 0, 0, 0});
    Append(want, "BOND1");
    Append(want, "REPO");
    Append(want, "R1");
    Append(want, "BG1234567890");
    want.insert(want.end(), {0xFE, 0xFF, 'B', 0, 'o', 0, 'n', 0, 'd', 0, 0, 0});
    Append(want, "EUR");
    want.insert(want.end(), nominal.data(), nominal.data() + 8);
    Append(want, "EUR");
    Append(want, "BGN");
    want.insert(want.end(), total.data(), total.data() + 8);
    // 0x8, 0x40 and 0x800 make 0x848, which is 48 08 00 00 with the low byte first.
    want.insert(want.end(), {0x48, 0x08, 0, 0}); // type word
    want.insert(want.end(), {0, 0, 0, 0});
    // OPS is number 7 and takes two bytes, low byte first.
    want.insert(want.end(), {7, 0});
    AppendTime(want, Time(2026, 12, 31, 16, 30, 15, 0));
    want.insert(want.end(), 8, 0);
    // Precision and fraction take one byte each, in this order.
    want.insert(want.end(), {4, 2});
    want.insert(want.end(), 16, 0);
    AppendTime(want, Time(2026, 1, 2, 0, 0, 0, 0));
    // A time that is not set still takes its full place as an empty PackedTime, so the fields
    // after it do not shift.
    AppendTime(want, PackedTime{});
    // The text "3" has become a single number byte, and the deleted flag 1 an asterisk.
    want.insert(want.end(), {3, '*'});
    Append(want, "D1");
    Append(want, "list-A");
    want.insert(want.end(), 8, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(msg.body, msg.body + msg.bodyLength), want);
    CommServDestructMsg(&msg);
}

TEST(IssueEditor, TakesAnInstrumentRow)
{
    IssueRow row;
    row.id = 44;
    row.name = QStringLiteral("SHR1");
    row.ISIN = QStringLiteral("XS1");
    // The row holds the number and the page shows the code: 12 is the twelfth entry of the list,
    // SHS.
    row.issue_type = 12;
    row.type = 0x4 | 0x100;
    row.deleted = ' ';
    row.prec = 3;
    ASSERT_EQ(row.nominal.SetText("10"), 0);
    row.end_ipo = Time(2026, 5, 6, 7, 8, 9, 0);
    CFEDataObject data;
    row.ExportTo(data, nullptr);

    IssueEditFields f;
    // The flag reports an issue type that Fill could not translate. It is separate from the return
    // value, which tells whether the object was taken at all.
    bool bad = false;
    ASSERT_TRUE(f.Fill(data, &bad));
    EXPECT_FALSE(bad);
    EXPECT_EQ(f.id, QStringLiteral("44"));
    EXPECT_EQ(f.issueName, QStringLiteral("SHR1"));
    EXPECT_EQ(f.isin, QStringLiteral("XS1"));
    EXPECT_EQ(f.issueType, QStringLiteral("SHS"));
    EXPECT_EQ(f.typeBits, 0x104u);
    EXPECT_EQ(f.deleted, 0);
    EXPECT_EQ(f.precision, 3);
    // A nominal read from an instrument row is shown with five decimals. The same field filled
    // through a quote has four, as the cache test below shows.
    EXPECT_EQ(f.nominal, QStringLiteral("10.00000"));
    EXPECT_FALSE(f.listLogDate); // an empty time empties the picker
    ASSERT_TRUE(f.endOfAuction);
    EXPECT_EQ(f.endOfAuction->hour, 7);

    // A row without a deleted mark or with an unknown issue type.
    CFEDataObject bare;
    bare.tableName = QStringLiteral("Issue");
    bare.AddColumn(QStringLiteral("issue_type"), 7);
    // 99 lies beyond the 14 codes. Fill still succeeds, but it raises the flag and leaves the old
    // code alone.
    bare.SetInt(0, bare.AddRows(1), 99);
    IssueEditFields g;
    g.issueType = QStringLiteral("BON");
    ASSERT_TRUE(g.Fill(bare, &bad));
    EXPECT_TRUE(bad);
    EXPECT_EQ(g.issueType, QStringLiteral("BON")); // keeps its text
    // Without a deleted column the flag ends up set, whereas the blank mark of the row above
    // cleared it.
    EXPECT_EQ(g.deleted, 1);
}

TEST(IssueEditor, AQuoteOfAnUnknownInstrumentChangesNothing)
{
    CFEDataObject data;
    data.tableName = QStringLiteral("Quote");
    data.classTag = QStringLiteral("class_CQuoteItem");
    data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    data.SetCString(0, data.AddRows(1), QStringLiteral("NOSUCH"));
    IssueEditFields f;
    f.issueName = QStringLiteral("KEEP");
    // Fill fails here and even the name stays. The firm page differs: it takes over the quoted
    // name of an unknown firm.
    EXPECT_FALSE(f.Fill(data, nullptr));
    EXPECT_EQ(f.issueName, QStringLiteral("KEEP"));
}

// Gives the page tests a suite name of their own; the set-up comes unchanged from EditorSimTest.
class IssuePageTest : public EditorSimTest {};

TEST_F(IssuePageTest, APrecisionOutOfRangeStopsTheRequestWithTheRangeMessage)
{
    // Boxes recorded by earlier tests would otherwise be counted in the check for exactly one box.
    vornatest::Boxes().Clear();
    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    GetDlgItemAs<QLineEdit>(&page, 5219)->setText(QStringLiteral("NEW1"));
    // 17 is the first value above the allowed range of 0 to 16.
    GetDlgItemAs<QLineEdit>(&page, 5504)->setText(QStringLiteral("17"));
    EXPECT_EQ(page.SendRequest('N'), 0);
    const auto boxes = vornatest::Boxes().Taken();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Please enter an integer between 0 and 16.");
    EXPECT_TRUE(BackServ().Desk().Received().empty());
}

TEST_F(IssuePageTest, ANewInstrumentGoesToTheBackOfficeWithItsCheckedBits)
{
    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    GetDlgItemAs<QLineEdit>(&page, 5219)->setText(QStringLiteral("NEW1"));
    GetDlgItemAs<QComboBox>(&page, 5129)->setEditText(QStringLiteral("WRS"));
    GetDlgItemAs<QCheckBox>(&page, 5215)->setChecked(true); // 0x008
    GetDlgItemAs<QCheckBox>(&page, 5218)->setChecked(true); // 0x800
    page.SendRequest('N');
    const auto got = BackServ().Desk().Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 2);
    MsgRecord rec;
    // The received bytes are loaded into a record and unpacked, so the checks below see the fields
    // as a receiver would read them.
    ASSERT_EQ(rec.SetBody(got[0].body.data(), static_cast<std::uint32_t>(got[0].body.size())), 0);
    MsgIssue body;
    ASSERT_EQ(UnpackMsgIssue(rec, body), 0);
    EXPECT_EQ(body.msg_action, 'N');
    // The two checked boxes give 0x008 + 0x800 = 0x808, with no other bit set on a new instrument.
    EXPECT_EQ(body.type, 0x808u);
    EXPECT_EQ(body.issue_type, 14);
    EXPECT_FALSE(page.StatusText().isEmpty());
    // The page must accept input again once SendRequest has returned.
    EXPECT_TRUE(page.isEnabled());
}

TEST_F(IssuePageTest, CancelDisablesTheDeletedBoxAndKeepsTheEndOfAuction)
{
    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    page.Fields().deleted = 1;
    page.Fields().endOfAuction = Time(2026, 6, 1, 12, 0, 0, 0);
    // Copies the fields into the controls. Without this the picker would not hold the June date
    // whose survival is checked below.
    page.UpdateData(false);
    auto* picker = dynamic_cast<CDTPicker*>(GetDlgItem(&page, 5365));
    ASSERT_NE(picker, nullptr);
    page.OnCancel();
    // Cancel must both uncheck the box and disable it, so a cleared page cannot be marked deleted
    // by a click.
    EXPECT_FALSE(GetDlgItem(&page, 5090)->isEnabled());
    EXPECT_FALSE(GetDlgItemAs<QCheckBox>(&page, 5090)->isChecked());
    // The end of auction is the exception to the clearing: the picker still has its value after
    // Cancel.
    ASSERT_TRUE(picker->GetValue());
    EXPECT_EQ(picker->GetValue()->month, 6);
    EXPECT_TRUE(GetDlgItemAs<QLineEdit>(&page, 5219)->text().isEmpty());
}

} // namespace

namespace {

TEST_F(IssuePageTest, TheInstrumentPageShowsEveryControlWhole)
{
    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    page.resize(page.GetPreferredSize() + QSize(7, 7));
    page.Fields().issueName = QStringLiteral("BOND1");
    page.Fields().issueType = QStringLiteral("BON");
    page.Fields().typeBits = 0x808;
    // The values have to be in the controls before the picture is taken, or the boxes would be
    // drawn without them.
    page.UpdateData(false);
    page.show();
    const QImage shot = page.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    vornatest::ExpectControlsWholeAndApart(&page, shot);
}

} // namespace

#include "IssueCache.h"
#include "GlobalCaches.h"

namespace {

// A quote names an instrument the instrument cache knows: the page takes the instrument's row, with
// the nominal at 4 decimals.
TEST_F(IssuePageTest, AQuoteOfAKnownInstrumentFillsFromTheInstrumentCache)
{
    FilteredIssueCache cache(false, true, manager);
    // The cache gets its rows from the simulator after construction, so the test waits for the
    // first one before it asks for an instrument.
    ASSERT_TRUE(WaitFor([&] { return cache.GetRowCount() > 0; }));
    // Fill finds instruments through this global pointer. It is aimed at the local cache for the
    // test and set back at the end.
    FilteredIssueCache* const previous = theIssueCache;
    theIssueCache = &cache;

    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    CFEDataObject quote;
    quote.tableName = QStringLiteral("Quote");
    quote.classTag = QStringLiteral("class_CQuoteItem");
    quote.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    quote.SetCString(0, quote.AddRows(1), QStringLiteral("GAZP"));
    page.Fields().settleCurrency = QStringLiteral("BGN"); // left by the instrument shown before
    EXPECT_EQ(page.ConsumeData(quote, 0, 0), 1);
    const IssueEditFields& f = page.Fields();
    EXPECT_EQ(f.settleCurrency, QStringLiteral("RUB")) << "an Update would give GAZP another settle currency";
    EXPECT_EQ(f.id, QStringLiteral("1"));
    EXPECT_EQ(f.isin, QStringLiteral("RU000A0J2000"));
    EXPECT_EQ(f.issueType, QStringLiteral("SHS"));
    EXPECT_EQ(f.nominal, QStringLiteral("1.0000"));
    // 52 is 0x34, the bits 0x20, 0x10 and 0x04.
    EXPECT_EQ(f.typeBits, 52u);
    EXPECT_EQ(f.precision, 2);
    EXPECT_EQ(f.listingLevel, QStringLiteral("L1"));
    // ConsumeData has refreshed the controls as well as the fields; the test does not call
    // UpdateData itself.
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, 5126)->text(), QStringLiteral("RU000A0J2000"));
    theIssueCache = previous;
}

} // namespace

namespace {

// An instrument whose codes the page's lists do not hold (the depo account "DEP" is no item of
// "bl_group_accounts_D", the listing level and currency are unknown here) and whose type word has
// bits without a box: the page shows the codes, and an update sends every one of them back as
// taken, with only the bits of the boxes the user changed.
TEST_F(IssuePageTest, AnUpdateKeepsCodesOutsideTheListsAndTheBitsWithoutABox)
{
    IssueRow row;
    row.id = 1;
    row.name = QStringLiteral("GAZP");
    row.issue_type = 12;
    row.deleted = ' ';
    row.prec = 2;
    row.currency = QStringLiteral("XRB");
    row.price_currency = QStringLiteral("XRB");
    row.settl_currency = QStringLiteral("XRB");
    row.depo_accounts = QStringLiteral("DEP");
    row.lstg = QStringLiteral("L9");
    // The word is 0x80001844. Its top bit also shows that the value stays unsigned all the way
    // from the row to the request.
    row.type = 0x80000000u | 0x1000 | 0x40 | 0x800 | 0x4;
    CFEDataObject data;
    row.ExportTo(data, nullptr);

    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    ASSERT_EQ(page.ConsumeData(data, 0, 0), 1);
    for (const auto& [control, text] : std::vector<std::pair<int, QString>>{
             {5099, QStringLiteral("DEP")}, {5139, QStringLiteral("L9")}, {5082, QStringLiteral("XRB")},
             {5173, QStringLiteral("XRB")}, {5174, QStringLiteral("XRB")}}) {
        auto* combo = GetDlgItemAs<QComboBox>(&page, control);
        ASSERT_NE(combo, nullptr) << control;
        EXPECT_EQ(combo->currentText(), text) << control;
        // Refill applies only to a LookupComboBox, so the cast picks those out. Reading the list
        // again is the moment when a text that is no item could get lost.
        if (auto* lookup = dynamic_cast<LookupComboBox*>(combo)) {
            lookup->Refill(); // the user goes through the box: its list is read again
            EXPECT_EQ(combo->currentText(), text) << control;
        }
    }
    // One bit is switched off and another on, so both directions are tested against the untouched
    // rest of the word.
    GetDlgItemAs<QCheckBox>(&page, 5214)->setChecked(false); // 0x004 off
    GetDlgItemAs<QCheckBox>(&page, 5215)->setChecked(true);  // 0x008 on
    page.SendRequest('U');

    const auto got = BackServ().Desk().Received();
    ASSERT_EQ(got.size(), 1u);
    MsgRecord rec;
    ASSERT_EQ(rec.SetBody(got[0].body.data(), static_cast<std::uint32_t>(got[0].body.size())), 0);
    MsgIssue body;
    ASSERT_EQ(UnpackMsgIssue(rec, body), 0);
    EXPECT_EQ(body.msg_action, 'U');
    // 0x80001844 without 0x004 and with 0x008 is 0x80001848; the bits that have no box come back
    // unchanged.
    EXPECT_EQ(body.type, 0x80000000u | 0x1000 | 0x40 | 0x800 | 0x8);
    EXPECT_STREQ(body.depo_accounts, "DEP");
    EXPECT_STREQ(body.lstg, "L9");
    EXPECT_STREQ(body.currency, "XRB");
    EXPECT_STREQ(body.price_currency, "XRB");
    EXPECT_STREQ(body.settl_currency, "XRB");

    // Clear empties the word: a new instrument has only the bits of its boxes.
    page.OnCancel();
    EXPECT_EQ(page.Fields().typeBits, 0u);
}

TEST_F(IssuePageTest, ANominalThatIsNoNumberIsNotSentAsZero)
{
    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    GetDlgItemAs<QLineEdit>(&page, 5219)->setText(QStringLiteral("NEW1"));
    // Reading just the leading digits, as is done for the record id, would turn this into 12. An
    // amount must be a number as a whole.
    GetDlgItemAs<QLineEdit>(&page, 5162)->setText(QStringLiteral("12x"));
    EXPECT_EQ(page.SendRequest('N'), 0);
    EXPECT_EQ(page.StatusText(), QStringLiteral("Invalid number"));
    // This refusal is told in the status line with its alarm on, while a precision out of range
    // opens a message box.
    EXPECT_TRUE(page.StatusAlarm());
    EXPECT_TRUE(BackServ().Desk().Received().empty());
}

TEST(IssueEditor, DeliveryDaysIsAWholeNumberThatFitsOneByte)
{
    // The expected value is an int because -1 has to stand apart from every value a byte can hold.
    struct Case {
        const char* text;
        int want; // -1: refused
    };
    // Outer blanks and leading zeros are accepted and an empty text means 0. Signs, inner blanks
    // and trailing letters are refused, though a record id may have a plus sign or trailing
    // letters. 256 cut to one byte would become 0, hence the refusal.
    const Case cases[] = {{"0", 0},     {"3", 3},      {" 12 ", 12}, {"255", 255}, {"", 0},     {"007", 7},
                          {"256", -1},  {"300", -1},   {"-1", -1},   {"12abc", -1}, {"abc", -1}, {"1.5", -1},
                          {"+3", -1},   {"0255", 255},  {"1 2", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::uint8_t> read = ReadDeliveryDays(QString::fromLatin1(c.text));
        if (c.want < 0) {
            EXPECT_FALSE(read);
        } else {
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, c.want);
        }
        IssueEditFields f;
        f.deliveryDays = QString::fromLatin1(c.text);
        const std::optional<MsgIssue> body = f.Compose('N');
        // One bad field withholds the whole body: Compose returns nothing instead of sending a
        // substitute number.
        EXPECT_EQ(body.has_value(), c.want >= 0);
        if (body) {
            EXPECT_EQ(body->delivery_days, c.want);
        }
    }
}

// A text longer than its field of the request is refused with what the field holds, never cut:
// "XDEP" would be stored as "XDE".
TEST(IssueEditor, TextsLongerThanTheirFieldsAreRefusedNeverCut)
{
    // The pointer to member lets one loop try each text field in turn while the others keep their
    // defaults.
    struct Case {
        QString IssueEditFields::*field;
        const char* fits;
        const char* tooLong;
        const char* error;
    };
    // Each pair sits on both sides of the limit: the first text fills the field exactly, the
    // second has one character more. For the ISIN that is 12 against 13.
    const Case cases[] = {
        {&IssueEditFields::currency, "RUB", "RUBL", "The currency holds at most 3 characters"},
        {&IssueEditFields::priceCurrency, "PCT", "PCTS", "The price currency holds at most 3 characters"},
        {&IssueEditFields::settleCurrency, "USD", "USDX", "The settle currency holds at most 3 characters"},
        {&IssueEditFields::depoAccounts, "DEP", "XDEP", "The depo accounts hold at most 3 characters"},
        {&IssueEditFields::listingLevel, "list-ZZ", "list-ZZZ", "The listing level holds at most 7 characters"},
        {&IssueEditFields::issueName, "ABCDEFG", "ABCDEFGH", "The instrument name holds at most 7 characters"},
        {&IssueEditFields::isin, "RU0000000001", "RU00000000012", "The ISIN holds at most 12 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooLong);
        IssueEditFields f;
        f.*c.field = QString::fromLatin1(c.fits);
        // An empty text from LimitError means that every field fits.
        EXPECT_EQ(f.LimitError(), QString());
        const std::optional<MsgIssue> whole = f.Compose('U');
        ASSERT_TRUE(whole);
        f.*c.field = QString::fromLatin1(c.tooLong);
        EXPECT_EQ(f.LimitError(), QString::fromLatin1(c.error));
        // Compose applies the same limits itself, for an update and for a new record alike, so it
        // cannot be used to get round LimitError. A firm name of the firm editor is cut to seven
        // characters instead.
        EXPECT_FALSE(f.Compose('U'));
        EXPECT_FALSE(f.Compose('N'));
    }
}

// Typed into the depo accounts box and sent: the page says what the field holds, nothing goes
// out, and the text stays as typed for the user to mend.
TEST_F(IssuePageTest, AnOverlongDepoAccountIsRefusedWithWhatTheFieldHolds)
{
    CIssueAdminDlg page;
    ASSERT_TRUE(page.CreatePage(nullptr));
    GetDlgItemAs<QLineEdit>(&page, 1013)->setText(QStringLiteral("1"));
    GetDlgItemAs<QLineEdit>(&page, 5219)->setText(QStringLiteral("GAZP"));
    auto* depo = GetDlgItemAs<QComboBox>(&page, 5099);
    ASSERT_NE(depo, nullptr);
    // Setting the edit text has no effect on a combo box that is not editable, so this has to hold
    // before the next step.
    ASSERT_TRUE(depo->isEditable());
    depo->setEditText(QStringLiteral("XDEP"));
    EXPECT_EQ(page.SendRequest('U'), 0);
    EXPECT_EQ(page.StatusText(), QStringLiteral("The depo accounts hold at most 3 characters"));
    EXPECT_TRUE(page.StatusAlarm());
    EXPECT_TRUE(BackServ().Desk().Received().empty());
    EXPECT_EQ(depo->currentText(), QStringLiteral("XDEP"));

    // The same page is used again to show that a refusal does not block the next request once the
    // text is mended.
    depo->setEditText(QStringLiteral("DEP"));
    page.SendRequest('U');
    const auto got = BackServ().Desk().Received();
    // Exactly one message arrives, so the refused request was not kept back and sent along with
    // the second.
    ASSERT_EQ(got.size(), 1u);
    MsgRecord rec;
    ASSERT_EQ(rec.SetBody(got[0].body.data(), static_cast<std::uint32_t>(got[0].body.size())), 0);
    MsgIssue body;
    ASSERT_EQ(UnpackMsgIssue(rec, body), 0);
    EXPECT_STREQ(body.depo_accounts, "DEP");
}

TEST_F(IssuePageTest, DeliveryDaysOutOfRangeIsRefusedWithAClearText)
{
    // One text for each kind of refusal: too large, negative, and digits followed by letters.
    for (const char* text : {"300", "-1", "12abc"}) {
        SCOPED_TRACE(text);
        // Each round has a fresh page, so a status text left from the round before cannot satisfy
        // the check.
        CIssueAdminDlg page;
        ASSERT_TRUE(page.CreatePage(nullptr));
        GetDlgItemAs<QLineEdit>(&page, 5219)->setText(QStringLiteral("NEW1"));
        GetDlgItemAs<QLineEdit>(&page, 5190)->setText(QString::fromLatin1(text));
        EXPECT_EQ(page.SendRequest('N'), 0);
        EXPECT_EQ(page.StatusText(), QStringLiteral("Delivery days must be a whole number from 0 to 255"));
        EXPECT_TRUE(page.StatusAlarm());
        EXPECT_TRUE(BackServ().Desk().Received().empty());
    }
}

} // namespace
