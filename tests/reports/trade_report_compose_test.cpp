/*
 * Follows a trade report form from validation to the bytes of the request, with neither a page nor
 * the simulator. The validation and amount checks answer with a text that is empty when all is
 * well, RouteRequest picks the service, and ComposeTradeReport turns form and parties into one
 * MsgTrade. That message is packed for the back server or written as XML for the check service,
 * and ApplyTradeReportReply carries the answer back into the form. The form tests start from
 * FilledForm and change only what they are about, so a new value there moves many expectations,
 * the golden bodies included.
 */
#include "TradeReportForm.h"
#include "TradeReportState.h"

#include "CheckedRequest.h"
#include "MsgRecord.h"
#include "RequestRoute.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A purchase, side 1, whose numbers agree: 101.5 times 250 is 25375.00. The blanks around the
// price are trimmed when the message is composed. Customers and memos are indexed by side, and the
// two customers differ, so taking the wrong side would show.
TradeReportForm FilledForm()
{
    TradeReportForm f;
    f.side = 1;
    f.currency = QStringLiteral("RUB");
    f.price = QStringLiteral(" 101.5 ");
    f.quantity = QStringLiteral("250");
    f.amount = QStringLiteral("25375.00");
    f.issue = QStringLiteral("SBER");
    f.contra = QStringLiteral("BRK1");
    f.schema = QStringLiteral("T+N");
    f.deliveryDate = QStringLiteral("17/06/24 10:30:00:00");
    f.customer[1] = QStringLiteral("CUST1");
    f.memo[1] = QStringLiteral("note");
    f.customer[0] = QStringLiteral("OTHER");
    f.quoteId = 7;
    return f;
}

// What the form holds only as names, or not at all. Composing takes the ids from here, so contraID
// becomes 11 whatever the contra's name, except for the clearing system.
TradeReportParties Parties()
{
    TradeReportParties p;
    p.issueId = 2;
    p.issueType = 2104;
    p.priceCurrency = QStringLiteral("RUB");
    p.ownFirmId = 10;
    p.ownFirmName = QStringLiteral("TEST");
    p.contraId = 11;
    return p;
}

// Two lowercase digits for each byte, high half first, so that packed bodies compare as text: 0x4e
// becomes "4e".
std::string Hex(const std::uint8_t* data, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace

TEST(TradeReportValidate, FirstMissingValueWins)
{
    struct Case {
        void (*change)(TradeReportForm&);
        int state;
        const char* text;
    };
    // Each case spoils a filled form and gives the state and the expected text. The first clears
    // two fields and expects the issue to be named, which fixes the order of the checks. A contra
    // of blanks counts as missing. Of the cases with an empty issue code only side 0 in state 19
    // is refused; side 1 in that state and side 0 in state 18 pass.
    const Case cases[] = {
        {[](TradeReportForm& f) { f.issue.clear(); f.contra.clear(); }, 1, "Issue was not defined"},
        {[](TradeReportForm& f) { f.contra = QStringLiteral("  "); }, 1, "Contra was not defined"},
        {[](TradeReportForm& f) { f.currency.clear(); }, 1, "Customer or Currency was not defined"},
        {[](TradeReportForm& f) { f.price.clear(); }, 1, "Price was not defined"},
        {[](TradeReportForm& f) { f.quantity.clear(); }, 1, "Quantity was not defined"},
        {[](TradeReportForm& f) { f.side = 0; f.issueCode.clear(); }, 19, "Issue code was not defined"},
        {[](TradeReportForm& f) { f.side = 1; f.issueCode.clear(); }, 19, ""},
        {[](TradeReportForm& f) { f.side = 0; f.issueCode.clear(); }, 18, ""},
        {[](TradeReportForm&) {}, 1, ""},
    };
    for (const Case& c : cases) {
        TradeReportForm f = FilledForm();
        c.change(f);
        EXPECT_EQ(ValidateTradeReport(f, c.state), QString::fromLatin1(c.text));
    }
}

// The currency box of a typed report is a lookup over the currency list: "10" (typed into it when
// Tab from the price landed there) is refused in the currency's turn, before the missing quantity.
TEST(TradeReportValidate, ACurrencyTextThatNamesNoCurrencyIsRefused)
{
    const auto known = [](const QString& c) { return c == QStringLiteral("RUB") || c == QStringLiteral("USD"); };
    TradeReportForm f = FilledForm();
    EXPECT_EQ(ValidateTradeReport(f, 1, known), QString());
    f.currency = QStringLiteral("10");
    // The quantity is missing as well, so the text shows which check comes first: the currency
    // with the list, the quantity without it. The emptied issue further down goes before both.
    f.quantity.clear();
    EXPECT_EQ(ValidateTradeReport(f, 1, known), QStringLiteral("Error: Currency 10 not found"));
    EXPECT_EQ(ValidateTradeReport(f, 1), QStringLiteral("Quantity was not defined")) << "no list, no lookup";
    f.issue.clear();
    EXPECT_EQ(ValidateTradeReport(f, 1, known), QStringLiteral("Issue was not defined"));
}

// A new report's amount (computed by the page): none for a price and a quantity is refused, as too
// large when the rates were there (the product did not fit its field), else for the missing rate;
// an amount beyond 9,999,999,999,999,999.99 is refused whether computed or loaded.
TEST(TradeReportAmount, NeverZeroForAPriceAndQuantityNeverMoreThanTheSystemHolds)
{
    struct Case {
        const char* amount;
        const char* price;
        const char* qty;
        const char* paymentRate;
        bool computed;
        const char* text;
    };
    const char* tooLarge = "Error: Amount is too large";
    const char* noRate = "Error: Amount cannot be computed: no rate of the currency";
    const Case cases[] = {
        {"25375.00", "101.5", "250", "1", true, ""},
        {"9999999999999999.99", "1", "1", "1", true, ""},
        {"10000000000000000.00", "1", "1", "1", true, tooLarge},
        {"10000000000000000.00", "1", "1", "1", false, tooLarge},
        {"", "99999999999", "9999999999999999", "1", true, tooLarge}, // the product overflowed
        {"", "101.5", "250", "", true, noRate},                         // "10" as currency: no rate
        {"0.00", "101.5", "250", "", true, noRate},
        {"0.00", "101.5", "0", "", true, ""},   // a zero quantity is the system's to refuse
        {"", "101.5", "250", "", false, ""},    // a loaded report keeps the amount it has
    };
    for (const Case& c : cases) {
        TradeReportForm f = FilledForm();
        f.amount = QString::fromLatin1(c.amount);
        f.price = QString::fromLatin1(c.price);
        f.quantity = QString::fromLatin1(c.qty);
        f.paymentRate = QString::fromLatin1(c.paymentRate);
        // These two rates are present in each case, so paymentRate alone decides between the two
        // texts when a computed amount is missing.
        f.priceRate = f.issueRate = QStringLiteral("1");
        EXPECT_EQ(CheckTradeReportAmount(f, c.computed), QString::fromLatin1(c.text))
            << c.amount << " " << c.price << " x " << c.qty;
    }
}

TEST(TradeReportRoute, TypeBitFourGoesThroughTheCheckService)
{
    // 0x34 is 32 + 16 + 4, so the bit of value 4 is set and the report goes to the check service.
    // 2104 is 2048 + 32 + 16 + 8 and 0 has no bits, so both go to the back server.
    EXPECT_EQ(RouteRequest(RequestOrigin::TradeReport, 0x34),
              (RequestRoute{RequestService::CheckServer, CHECKED_TRADE, true}));
    EXPECT_EQ(RouteRequest(RequestOrigin::TradeReport, 2104),
              (RequestRoute{RequestService::BackServer, COREMSG_TRADE, false}));
    EXPECT_EQ(RouteRequest(RequestOrigin::TradeReport, 0),
              (RequestRoute{RequestService::BackServer, COREMSG_TRADE, false}));
}

TEST(TradeReportCompose, FieldsOfANewTPlusNPurchase)
{
    MsgTrade m;
    QString error;
    ASSERT_TRUE(ComposeTradeReport(FilledForm(), TRS_NEW, 'N', Parties(), m, error)) << error.toStdString();
    EXPECT_EQ(m.msg_action, 'N');
    EXPECT_EQ(m.id, 0u);
    EXPECT_EQ(m.type, 'B');
    EXPECT_EQ(m.type_ext, 'N');
    EXPECT_EQ(m.status, 1);
    // The schema decides this value: T+N gives 1024, and in the next test an empty schema gives 1
    // and KIV gives 4.
    EXPECT_EQ(m.clear, 1024u);
    // This purchase carries the issue code as twelve blanks and not as an empty string; they come
    // back as twelve 20 bytes in the golden body.
    EXPECT_EQ(std::string(m.i_code), std::string(12, ' '));
    EXPECT_EQ(m.action, 'P');
    EXPECT_EQ(m.price.ToText(), "101.50000");
    EXPECT_EQ(m.contraID, 11u);
    EXPECT_EQ(std::string(m.settl_pair), "CUST1"); // the viewed side's customer
    EXPECT_EQ(m.delivery_date.year, 2024);
    EXPECT_EQ(m.delivery_date.hour, 10);
}

TEST(TradeReportCompose, ClearingSystemContraAndQuoteStates)
{
    TradeReportForm f = FilledForm();
    // CS as the contra makes the type 'C' and the contra id 0, although Parties still offers 11.
    f.contra = QStringLiteral("CS");
    f.schema.clear();
    f.side = 0;
    MsgTrade m;
    QString error;
    ASSERT_TRUE(ComposeTradeReport(f, TRS_NEW, 'N', Parties(), m, error));
    EXPECT_EQ(m.type, 'C');
    EXPECT_EQ(m.contraID, 0u);
    EXPECT_EQ(m.type_ext, ' ');
    EXPECT_EQ(m.clear, 1u);
    EXPECT_EQ(std::string(m.i_code), "AR1");
    EXPECT_EQ(m.action, 'S');

    f.contra = QStringLiteral("BRK1");
    f.schema = QStringLiteral("KIV");
    // In the quote state the transaction text becomes the id, its leading zeros dropped:
    // "000000042" gives 42, where a new report has 0. The same message is composed a second time,
    // so values of the first report, such as type 'C', have to be overwritten.
    f.transaction = QStringLiteral("000000042");
    ASSERT_TRUE(ComposeTradeReport(f, TRS_BQ_QUOTE, 'N', Parties(), m, error));
    EXPECT_EQ(m.type, 'Q');
    EXPECT_EQ(m.clear, 4u);
    EXPECT_EQ(m.id, 42u);
}

TEST(TradeReportCompose, RefusesTextsThatDoNotFitAndBadNumbers)
{
    TradeReportForm f = FilledForm();
    // 32 characters are too long for the memo. Composing fails and names the field; it does not
    // cut the text.
    f.memo[1] = QString(32, QLatin1Char('m'));
    MsgTrade m;
    QString error;
    EXPECT_FALSE(ComposeTradeReport(f, TRS_NEW, 'N', Parties(), m, error));
    EXPECT_TRUE(error.contains(QStringLiteral("memo")));
    // Starts again from a good form, since the long memo would still be refused and could hide the
    // price error.
    f = FilledForm();
    f.price = QStringLiteral("12a");
    EXPECT_FALSE(ComposeTradeReport(f, TRS_NEW, 'N', Parties(), m, error));
    EXPECT_TRUE(error.contains(QStringLiteral("price")));
}

// The packed body of the back-server route and the XML text of the check-service route.
TEST(TradeReportCompose, GoldenBodiesOfBothRoutes)
{
    // One message feeds both bodies, so a change in composing shows up in both golden texts.
    MsgTrade m;
    QString error;
    ASSERT_TRUE(ComposeTradeReport(FilledForm(), TRS_NEW, 'N', Parties(), m, error));

    MsgRecord rec;
    rec.Init();
    ASSERT_EQ(PackMsgTrade(rec, m), R_SUCCESS);
    // Whole numbers lie low byte first: clear 1024 reads 00040000, and the year 2024, which is
    // 0x07e8, reads e807, followed by 06 for the month and 11 for day 17.
    const std::string packed = Hex(rec.body, rec.length);
    // msg_action 'N', id 0, type 'B', type_ext 'N', status 1, issueID 2, "SBER", twelve blanks, quote 7,
    // price 101.5, qty 250, volume 25375, ... 'P', "RUB", "RUB", clear 1024, own firm 10 "TEST", contra
    // 11, "T+N", 2024/06/17 10:30, "note", ext_id 0, "CUST1".
    const std::string golden =
        "4e00000000424e0102000000534245520020202020202020202020202000070000000000000000000000101500000000"
        "000000000250800000000000000000025375002080000000000000000000000000000000000000000000000000000000"
        "00505255420052554200000400000a0000005445535400000b000000542b4e00e80706110a1e00006e6f746500000000"
        "00435553543100";
    EXPECT_EQ(packed, golden) << packed;

    const CheckedRequest checked = MakeCheckedRequest(m);
    EXPECT_EQ(checked.type, CHECKED_TRADE);
    ASSERT_FALSE(checked.body.empty());
    // The closing zero byte is needed by the string built next, which gets only a pointer and
    // reads up to that zero.
    EXPECT_EQ(checked.body.back(), 0);
    const std::string xml(reinterpret_cast<const char*>(checked.body.data()));
    // Values that were not set are written out and not skipped, such as the new delivery date of
    // all zeros and the repurchase of 0.00.
    const std::string goldenXml =
        "<MsgTrade>\n<msg_action>N</msg_action>\n<id>0</id>\n<type>B</type>\n<type_ext>N</type_ext>\n"
        "<status>1</status>\n<issueID>2</issueID>\n<issue_name>SBER</issue_name>\n<i_code>            </i_code>\n"
        "<init_quoteID>7</init_quoteID>\n<conf_quoteID>0</conf_quoteID>\n<price>101.50000</price>\n<qty>250</qty>\n"
        "<volume>25375.00</volume>\n<repo_action> </repo_action>\n<repurchase>0.00</repurchase>\n"
        "<new_delivery_date>0000/00/00 00:00:00</new_delivery_date>\n<nkd_1>0.00000</nkd_1>\n<action>P</action>\n"
        "<price_currency>RUB</price_currency>\n<payment_currency>RUB</payment_currency>\n<clear>1024</clear>\n"
        "<myID>10</myID>\n<my_name>TEST</my_name>\n<my_type_wks>0</my_type_wks>\n<contraID>11</contraID>\n"
        "<dcc>T+N</dcc>\n<delivery_date>2024/06/17 10:30:00</delivery_date>\n<memo>note</memo>\n<ext_id>0</ext_id>\n"
        "<settl_pair>CUST1</settl_pair>\n</MsgTrade>\n";
    EXPECT_EQ(xml, goldenXml) << xml;
}

TEST(TradeReportReply, SuccessWritesMomentAndNumber)
{
    TradeReportForm f = FilledForm();
    // Set by hand, so that the check below shows the reply clearing it.
    f.pending = true;
    CoreMsgReply reply;
    reply.number = 1234;
    reply.moment.year = 2024;
    reply.moment.month = 6;
    reply.moment.day = 3;
    reply.moment.hour = 9;
    reply.moment.minute = 5;
    ApplyTradeReportReply(f, reply);
    EXPECT_FALSE(f.pending);
    // The number is padded with zeros to nine digits, and the moment is written day first, with a
    // two-digit year and no seconds.
    EXPECT_EQ(f.transaction, QStringLiteral("000001234"));
    EXPECT_EQ(f.tradeMoment, QStringLiteral("03/06/24 09:05"));
}

TEST(TradeReportAmount, AnyMissingRateLeavesItEmpty)
{
    TradeReportForm f = FilledForm();
    f.price = QStringLiteral("10");
    f.quantity = QStringLiteral("3");
    f.paymentRate = QStringLiteral("2");
    f.priceRate = QStringLiteral("1");
    f.issueRate = QStringLiteral("1");
    // 10 times 3 times the payment rate 2 is 60.00, with the other two rates at 1.
    EXPECT_EQ(CalcTradeReportAmount(f, 12, QString()), QStringLiteral("60.00"));
    // Takes the rates away one at a time through a member pointer, each on a copy so that the
    // other two stay good. A rate of "0" counts as missing just like an empty one, so the result
    // is an empty text and not 0.00.
    for (QString TradeReportForm::*rate : {&TradeReportForm::paymentRate, &TradeReportForm::priceRate,
                                            &TradeReportForm::issueRate}) {
        TradeReportForm g = f;
        g.*rate = QStringLiteral("0");
        EXPECT_TRUE(CalcTradeReportAmount(g, 12, QString()).isEmpty());
        g.*rate = QString();
        EXPECT_TRUE(CalcTradeReportAmount(g, 12, QString()).isEmpty());
    }
    // A bond: price in per cent of the nominal, times quantity.
    f.price = QStringLiteral("99");
    // Back from 2 to 1, or the result would double: 99 per cent of 1000 is 990, times the quantity
    // 3 is 2970.00.
    f.paymentRate = QStringLiteral("1");
    EXPECT_EQ(CalcTradeReportAmount(f, 1, QStringLiteral("1000")), QStringLiteral("2970.00"));
}
