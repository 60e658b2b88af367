// The order dialog's requests without widgets: the composed bodies of each route (golden), the
// compose refusals, the deviation warning, currency conversion and the judging of replies.
#include "OrderRequest.h"

#include "BodyBytes.h"
#include "CheckedRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected packed decimal bytes written as their digits (two to a byte).
BodyBytes& Dec(BodyBytes& b, const char* digits)
{
    for (const char* p = digits; p[0] && p[1]; p += 2) b.u8(static_cast<unsigned>(((p[0] - '0') << 4) | (p[1] - '0')));
    return b;
}

template <class T> T Bcd(const char* text)
{
    T v;
    EXPECT_EQ(v.SetText(text), Result{0}) << text;
    return v;
}

template <class Body> std::vector<std::uint8_t> Packed(const Body& b)
{
    MsgRecord rec;
    EXPECT_EQ(PackBody(rec, b), Result{0});
    return std::vector<std::uint8_t>(rec.body, rec.body + rec.length);
}

IssueRow Issue(std::uint32_t id, const char* name, std::uint32_t type, const char* trade = "0", const char* ask = "0")
{
    IssueRow r(QString::fromLatin1(name));
    r.id = id;
    r.type = type;
    r.price_currency = QStringLiteral("RUB");
    r.currency = QStringLiteral("RUB");
    r.trade_price = Bcd<BcdPrice>(trade);
    r.ask_inside_price = Bcd<BcdPrice>(ask);
    r.prec = 6;
    r.frac = 2;
    return r;
}

// SBER back server (0x808), GAZP checked (0x4), PLAIN a quote (no route bit); firm TEST id 10.
struct Fake {
    QString tradeSBER = QStringLiteral("100");
    int percent = 0;
    OrderRequestLookups Lookups()
    {
        OrderRequestLookups l;
        l.issue = [this](const QString& n) -> std::optional<IssueRow> {
            if (n == QStringLiteral("SBER")) return Issue(2, "SBER", 0x808, tradeSBER.toLatin1().constData(), "102.25");
            if (n == QStringLiteral("GAZP")) return Issue(1, "GAZP", 0x4, "200");
            if (n == QStringLiteral("PLAIN")) return Issue(3, "PLAIN", 0, "50");
            return std::nullopt;
        };
        l.firm = [](const QString& n) -> std::optional<FirmRow> {
            if (n == QStringLiteral("TEST")) return FirmRow(n, 10);
            return std::nullopt;
        };
        l.loginFirm = [] { return QStringLiteral("TEST"); };
        l.rate = [](const QString& c) {
            if (c == QStringLiteral("RUB")) return QStringLiteral("100");
            if (c == QStringLiteral("USD")) return QStringLiteral("1");
            return QString();
        };
        l.settlPairCurrency = [](const QString& p) { return p == QStringLiteral("SPU") ? QStringLiteral("USD") : QStringLiteral("RUB"); };
        l.depoNames = [] { return QStringList{QStringLiteral("BKIV"), QStringLiteral("KIV"), QStringLiteral("KT+0")}; };
        l.payConditionListed = [](const QString& p) { return p == QStringLiteral("S") || p == QStringLiteral("T"); };
        l.percentForSend = [this] { return percent; };
        return l;
    }
};

OrderRequestInput Order(const char* issue, int side, const char* price, const char* qty)
{
    OrderRequestInput in;
    in.action = 'N';
    in.side = side;
    in.instrument = QString::fromLatin1(issue);
    in.params.price = Bcd<BcdPrice>(price);
    in.params.qty = Bcd<BcdQty16>(qty);
    in.params.paycond = QStringLiteral("S");
    in.params.memo = QStringLiteral("hello");
    in.params.order_type = 1;
    in.params.catalyst = 1;
    in.params.leave = 1;
    in.settlPair = QStringLiteral("SP1");
    in.displayCurrency = QStringLiteral("RUB");
    return in;
}

ComposedOrderRequest Compose(const OrderRequestInput& in, Fake& f)
{
    ComposedOrderRequest out;
    QString status;
    EXPECT_TRUE(ComposeOrderRequest(in, f.Lookups(), out, status)) << status.toStdString();
    return out;
}

} // namespace

TEST(OrderRequestCompose, BackServerBuyOrderGolden)
{
    Fake f;
    const ComposedOrderRequest req = Compose(Order("SBER", 0, "101.5", "250"), f);
    EXPECT_EQ(req.route.type, 22);
    EXPECT_EQ(req.route.service, RequestService::BackServer);
    EXPECT_FALSE(req.route.checkedXml);

    BodyBytes e;
    e.u8('N').u32(0).u8('B').u32(2).c("SBER").c("            ").u32(10).c("TEST").u8(0);
    Dec(e, "0000000010150000");                         // price 101.5
    Dec(e, "0000000000000250");                         // qty
    e.u8('S').c("hello").u32(0).c("SP1").u8(2).u8(1).u8(1).u8(0);
    Dec(e, "0000000000000000");                         // no activation price
    Dec(e, "80000000000000000002537500");               // max_asset 250 x 101.5
    e.u8(0).u16(1);
    EXPECT_EQ(Hex(Packed(req.order)), Hex(e.v));
}

TEST(OrderRequestCompose, CheckedSellOrderGoldenText)
{
    Fake f;
    OrderRequestInput in = Order("GAZP", 1, "198.75", "12");
    in.action = 'U';
    in.number = 77;
    in.params.ext_id = 4711;
    in.params.mm = 1;
    in.params.memo = QStringLiteral("a<b");
    const ComposedOrderRequest req = Compose(in, f);
    EXPECT_EQ(req.route.type, 2070);
    EXPECT_EQ(req.route.service, RequestService::CheckServer);
    const CheckedRequest checked = MakeCheckedRequest(req.order);
    EXPECT_EQ(checked.type, 2070);
    ASSERT_FALSE(checked.body.empty());
    EXPECT_EQ(std::string(checked.body.begin(), checked.body.end() - 1),
              "<MsgOrder>\n<msg_action>U</msg_action>\n<id>77</id>\n<type>A</type>\n<issueID>1</issueID>\n"
              "<issue_name>GAZP</issue_name>\n<i_code>AR1</i_code>\n<firmID>10</firmID>\n<firm_name>TEST</firm_name>\n"
              "<type_wks>0</type_wks>\n<price>198.75000</price>\n<qty>12</qty>\n<paycond>S</paycond>\n"
              "<memo>a&lt;b</memo>\n<ext_id>4711</ext_id>\n<settl_pair>SP1</settl_pair>\n<quote_order>1</quote_order>\n"
              "<order_type>1</order_type>\n<catalyst>1</catalyst>\n<all_non>0</all_non>\n<act_price>0.00000</act_price>\n"
              "<max_asset>12.00</max_asset>\n<mm>1</mm>\n<leave>1</leave>\n</MsgOrder>\n");
}

TEST(OrderRequestCompose, QuoteRouteGoldenWithSettlementCode)
{
    Fake f;
    OrderRequestInput in = Order("PLAIN", 0, "49.5", "30");
    in.params.res_qty = Bcd<BcdQty16>("10");
    in.params.delivery = QStringLiteral("K"); // the first settlement code starting with K
    in.params.leave = 65000;
    ComposedOrderRequest req = Compose(in, f);
    EXPECT_EQ(req.route.type, 24);
    EXPECT_EQ(req.route.service, RequestService::BackServer);

    BodyBytes e;
    e.u8('N').u32(0xFFFFFFFF).u32(0).u8('B').u32(3).c("PLAIN").u32(10);
    Dec(e, "0000000004950000");
    Dec(e, "0000000000000030");
    Dec(e, "0000000000000010");
    e.u8('S').c("KIV").u8(0).c("hello").c("SP1").u8(0).u16(65000);
    EXPECT_EQ(Hex(Packed(req.quote)), Hex(e.v));

    // Days in the delivery text go as days, with no code.
    in.params.delivery = QStringLiteral("3");
    req = Compose(in, f);
    EXPECT_STREQ(req.quote.dcc, "");
    EXPECT_EQ(req.quote.delivery_days, 3);
}

TEST(OrderRequestCompose, PriceAndMaxAssetByOrderKind)
{
    Fake f;
    struct Case {
        const char* what;
        int side, orderType, catalyst;
        const char* act;
        bool average;
        const char* price, *actSent, *maxAsset;
        int typeSent;
    };
    const Case cases[] = {
        {"limit buy", 0, 1, 1, "0", false, "101.50000", "0.00000", "1015.00", 1},
        {"market buy: best ask", 0, 0, 1, "0", false, "0.00000", "0.00000", "1022.50", 0},
        {"market buy with activation", 0, 0, 0, "99", false, "0.00000", "99.00000", "990.00", 0},
        {"sell: its quantity", 1, 1, 1, "0", false, "101.50000", "0.00000", "10.00", 1},
        {"average price", 0, 1, 1, "0", true, "101.50000", "0.00000", "1015.00", 2},
    };
    for (const Case& c : cases) {
        OrderRequestInput in = Order("SBER", c.side, "101.5", "10");
        in.params.order_type = c.orderType;
        in.params.catalyst = c.catalyst;
        in.params.act_price = Bcd<BcdPrice>(c.act);
        in.averagePrice = c.average;
        const MsgOrder m = Compose(in, f).order;
        EXPECT_EQ(m.price.ToText(5, true), c.price) << c.what;
        EXPECT_EQ(m.act_price.ToText(5, true), c.actSent) << c.what;
        EXPECT_EQ(m.max_asset.ToText(2, true), c.maxAsset) << c.what;
        EXPECT_EQ(m.order_type, c.typeSent) << c.what;
        EXPECT_STREQ(m.i_code, c.side == 0 ? "            " : "AR1") << c.what;
        EXPECT_EQ(m.ext_id, 0u) << c.what; // only a change carries the order's ext_id
    }
}

TEST(OrderRequestCompose, DisplayCurrencyIsConvertedAndCutByTheSide)
{
    Fake f; // RUB rate 100, USD rate 1: one USD is 100 RUB
    OrderRequestInput buy = Order("SBER", 0, "1.01234", "10");
    buy.displayCurrency = QStringLiteral("USD");
    EXPECT_EQ(Compose(buy, f).order.price.ToText(5, true), "101.24000"); // rounded up to two decimals
    OrderRequestInput sell = buy;
    sell.side = 1;
    EXPECT_EQ(Compose(sell, f).order.price.ToText(5, true), "101.23000"); // cut
    // The amount of a buy is the quantity times the price in the display currency, then taken into
    // the settlement pair's currency: 10 x 1 USD with a USD pair stays 10, with a RUB pair it is
    // 1000 (the price is not converted twice).
    buy.settlPair = QStringLiteral("SPU");
    buy.params.price = Bcd<BcdPrice>("1");
    EXPECT_EQ(Compose(buy, f).order.max_asset.ToText(2, true), "10.00");
    buy.settlPair = QStringLiteral("SP1");
    EXPECT_EQ(Compose(buy, f).order.max_asset.ToText(2, true), "1000.00");
}

TEST(OrderRequestCompose, RefusalsNameTheMissingPiece)
{
    Fake f;
    struct Case {
        const char* issue;
        const char* paycond;
        char action;
        const char* status; // empty: composed
    };
    const Case cases[] = {
        {"NONE", "S", 'N', "Error: Issue not found"},
        {"PLAIN", "", 'N', "Error: PayCondition is incorrect"},
        {"PLAIN", "P", 'U', "Error: PayCondition is incorrect"},
        {"PLAIN", "", 'D', ""},   // a withdrawal needs no pay condition
        {"SBER", "", 'N', ""},    // an order route does not check it
    };
    for (const Case& c : cases) {
        OrderRequestInput in = Order(c.issue, 0, "50", "1");
        in.action = c.action;
        in.params.paycond = QString::fromLatin1(c.paycond);
        ComposedOrderRequest out;
        QString status;
        const bool ok = ComposeOrderRequest(in, f.Lookups(), out, status);
        EXPECT_EQ(ok, *c.status == 0) << c.issue << c.action;
        EXPECT_EQ(status, QString::fromLatin1(c.status)) << c.issue << c.action;
    }
    OrderRequestLookups noFirm = f.Lookups();
    noFirm.loginFirm = [] { return QStringLiteral("OTHER"); };
    ComposedOrderRequest out;
    QString status;
    EXPECT_FALSE(ComposeOrderRequest(Order("SBER", 0, "1", "1"), noFirm, out, status));
    EXPECT_EQ(status, QStringLiteral("Error: Firm not found"));
}

TEST(OrderRequestDeviation, WarnsOnTheLosingSideOnly)
{
    struct Case {
        const char* issue;
        int percent;
        bool buy;
        const char* price;
        const char* trade; // SBER's last trade price
        bool warned;
    };
    const Case cases[] = {
        {"SBER", 10, true, "110", "100", true},    // exactly 10 % above
        {"SBER", 10, true, "109.99", "100", false},
        {"SBER", 10, false, "90", "100", true},    // 10 % below
        {"SBER", 10, false, "120", "100", false},  // a sell above the last price
        {"SBER", 10, true, "80", "100", false},    // a buy below it
        {"SBER", 0, true, "500", "100", false},    // the check is off
        {"SBER", 10, true, "500", "0", false},     // no last trade price
        {"GAZP", 10, true, "400", "", true},       // checked route, last 200
        {"PLAIN", 10, true, "400", "", false},     // quote route, never warned
        {"NONE", 10, true, "400", "", false},
    };
    for (const Case& c : cases) {
        Fake f;
        f.percent = c.percent;
        if (*c.trade) f.tradeSBER = QString::fromLatin1(c.trade);
        QString status = QStringLiteral("old");
        const bool go = CheckPriceDeviation(QString::fromLatin1(c.issue), Bcd<BcdPrice>(c.price), QStringLiteral("RUB"),
                                            c.buy, status, f.Lookups());
        EXPECT_EQ(go, !c.warned) << c.issue << " " << c.price << (c.buy ? " buy" : " sell");
        EXPECT_EQ(status.isEmpty(), !c.warned) << c.issue << " " << c.price;
    }
    Fake f;
    f.percent = 7;
    QString status;
    EXPECT_FALSE(CheckPriceDeviation(QStringLiteral("SBER"), Bcd<BcdPrice>("150"), QStringLiteral("RUB"), true, status,
                                     f.Lookups()));
    EXPECT_EQ(status, QStringLiteral("Price is 7% or more above the last trade price. Press again to send"));
    EXPECT_FALSE(CheckPriceDeviation(QStringLiteral("SBER"), Bcd<BcdPrice>("50"), QStringLiteral("RUB"), false, status,
                                     f.Lookups()));
    EXPECT_EQ(status, QStringLiteral("Price is 7% or more below the last trade price. Press again to send"));
    // The price is compared in the instrument's currency: 1.2 USD is 120 RUB.
    EXPECT_FALSE(CheckPriceDeviation(QStringLiteral("SBER"), Bcd<BcdPrice>("1.2"), QStringLiteral("USD"), true, status,
                                     f.Lookups()));
}

TEST(OrderRequestDeviation, SecondPressSendsAndEachButtonHasItsOwnCheck)
{
    Fake f;
    f.percent = 10;
    const OrderRequestInput in = Order("SBER", 0, "110", "1");
    DeviationArming arming;
    QString status;
    EXPECT_FALSE(PassDeviationCheck(in, false, arming, status, f.Lookups()));
    EXPECT_FALSE(status.isEmpty());
    EXPECT_FALSE(arming.newArmed);
    EXPECT_TRUE(arming.modifyArmed);
    EXPECT_FALSE(PassDeviationCheck(in, true, arming, status, f.Lookups())); // change has its own check
    EXPECT_TRUE(PassDeviationCheck(in, false, arming, status, f.Lookups())); // second press sends
    EXPECT_TRUE(arming.newArmed);                                            // and arms again
    EXPECT_FALSE(PassDeviationCheck(in, false, arming, status, f.Lookups()));

    // A market order or one with an activation price is never checked.
    OrderRequestInput market = in;
    market.params.order_type = 0;
    arming.ArmBoth();
    EXPECT_TRUE(PassDeviationCheck(market, false, arming, status, f.Lookups()));
    OrderRequestInput activation = in;
    activation.params.catalyst = 0;
    EXPECT_TRUE(PassDeviationCheck(activation, false, arming, status, f.Lookups()));
}

TEST(OrderRequestConvert, ConvertsOnlyWithBothRates)
{
    Fake f;
    const OrderRequestLookups l = f.Lookups();
    BcdPrice p = Bcd<BcdPrice>("2.5");
    EXPECT_FALSE(ConvertPriceCurrency(QStringLiteral("SBER"), p.data(), QStringLiteral("RUB"), QStringLiteral("RUB"), 0, l));
    EXPECT_FALSE(ConvertPriceCurrency(QStringLiteral("SBER"), p.data(), QStringLiteral("USD"), QStringLiteral("EUR"), 0, l));
    EXPECT_EQ(p.ToText(5, true), "2.50000");
    EXPECT_TRUE(ConvertPriceCurrency(QStringLiteral("SBER"), p.data(), QStringLiteral("USD"), QStringLiteral("RUB"), 0, l));
    EXPECT_EQ(p.ToText(5, true), "250.00000");
    EXPECT_TRUE(ConvertPriceCurrency(QStringLiteral("SBER"), p.data(), QStringLiteral("RUB"), QStringLiteral("USD"), 2, l));
    EXPECT_EQ(p.ToText(5, true), "2.50000");

    BcdAmount a = Bcd<BcdAmount>("-1234.56");
    EXPECT_TRUE(ConvertPriceCurrency(QStringLiteral("SBER"), a.data(), QStringLiteral("RUB"), QStringLiteral("USD"), 1, l));
    EXPECT_EQ(a.ToText(2, true), "-12.35");
}

TEST(OrderRequestReply, JudgesTheExchange)
{
    struct Case {
        RequestOutcome::Kind kind;
        std::uint8_t result;
        std::uint16_t status;
        bool error, beep;
        const char* text;
    };
    const Case cases[] = {
        {RequestOutcome::Kind::Replied, 0, 0, false, false, "Order accepted"},
        {RequestOutcome::Kind::Replied, 0, 201, true, false, "Order accepted"},
        {RequestOutcome::Kind::Replied, 3, 0, true, false, "No money"},
        {RequestOutcome::Kind::ParseError, 0, 0, true, false, "COREMSG reply parse error"},
        {RequestOutcome::Kind::TransportError, 0, 0, true, true, "timeout"},
        {RequestOutcome::Kind::SendFailed, 0, 0, true, true, "Send Failed"},
    };
    for (const Case& c : cases) {
        RequestOutcome o;
        o.kind = c.kind;
        o.text = QString::fromLatin1(c.text);
        o.reply.result = c.result;
        o.reply.status = c.status;
        ASSERT_EQ(SetCoreMsgReplyTexts(o.reply, "", c.text), Result{0});
        const OrderRequestResult r = JudgeOrderReply(o);
        EXPECT_EQ(r.error, c.error) << c.text << " " << c.status;
        EXPECT_EQ(r.beep, c.beep) << c.text;
        EXPECT_EQ(r.status, QString::fromLatin1(c.text));
    }
}

// A price that came in the instrument's currency goes back as it came while the form shows its
// figure; a typed one is converted and cut to the instrument's decimals by the side; the text
// beside it tells exactly what goes.
TEST(OrderRequestCompose, HeldPricesGoAsTheyCameTypedOnesAsTheyReadConverted)
{
    Fake f; // one USD is 100 RUB
    OrderRequestLookups l = f.Lookups();
    const auto base = l.issue;
    l.issue = [base](const QString& n) {
        std::optional<IssueRow> r = base(n);
        if (r) r->prec = 2; // the demo's shares: two decimals
        return r;
    };
    const IssueRow gazp = *l.issue(QStringLiteral("GAZP"));

    // An own order of 1947.53 RUB shown in USD: all five decimals, and back as it came.
    const InstrumentPrice held = HoldInstrumentPrice(gazp, Bcd<BcdPrice>("1947.53"), QStringLiteral("USD"), l);
    EXPECT_EQ(held.shown.ToText(5, true), "19.47530");
    OrderRequestInput in = Order("GAZP", 0, "19.4753", "10");
    in.displayCurrency = QStringLiteral("USD");
    in.heldPrice = held;
    ComposedOrderRequest out;
    QString status;
    ASSERT_TRUE(ComposeOrderRequest(in, l, out, status)) << status.toStdString();
    EXPECT_EQ(out.order.price.ToText(5, true), "1947.53000");
    EXPECT_EQ(out.order.max_asset.ToText(2, true), "19475.30"); // 10 x the price that goes
    EXPECT_EQ(InstrumentPriceText(gazp, in.displayCurrency, in.params.price, held, true, l), "= 1947.53 RUB");

    // A typed figure: converted, then up for a buy and down for a sell at two decimals.
    struct Case {
        int side;
        const char* typed;
        const char* sent;
        const char* text;
    } cases[] = {
        {0, "19.47123", "1947.13000", "= 1947.13 RUB"},
        {1, "19.47123", "1947.12000", "= 1947.12 RUB"},
        {0, "19.47", "1947.00000", "= 1947.00 RUB"},
    };
    for (const Case& c : cases) {
        OrderRequestInput typed = Order("GAZP", c.side, c.typed, "10");
        typed.displayCurrency = QStringLiteral("USD");
        typed.heldPrice = held; // held, but no longer shown
        ASSERT_TRUE(ComposeOrderRequest(typed, l, out, status)) << status.toStdString();
        EXPECT_EQ(out.order.price.ToText(5, true), c.sent) << c.typed;
        EXPECT_EQ(InstrumentPriceText(gazp, typed.displayCurrency, typed.params.price, held, c.side == 0, l), c.text);
    }

    // In the instrument's own currency nothing is converted and nothing is said.
    EXPECT_EQ(InstrumentPriceText(gazp, QStringLiteral("RUB"), Bcd<BcdPrice>("1947.53"), InstrumentPrice(), true, l), "");
    // A bond's price is a per cent of its nominal in any currency: never converted.
    IssueRow bond = gazp;
    bond.issue_type = 1;
    const InstrumentPrice bondHeld = HoldInstrumentPrice(bond, Bcd<BcdPrice>("104.742"), QStringLiteral("USD"), l);
    EXPECT_EQ(bondHeld.shown.ToText(5, true), "104.74200");
    EXPECT_EQ(InstrumentPriceToSend(bond, QStringLiteral("USD"), Bcd<BcdPrice>("99.5"), bondHeld, true, l)->ToText(5, true),
              "99.50000");
}

// Figures that do not fit their fields are refused with a plain text; nothing wraps or goes cut.
TEST(OrderRequestCompose, WhatDoesNotFitIsRefusedAsTooLarge)
{
    Fake f;
    OrderRequestInput buy = Order("GAZP", 0, "99999999", "9999999999999999");
    ComposedOrderRequest out;
    QString status;
    EXPECT_FALSE(ComposeOrderRequest(buy, f.Lookups(), out, status));
    EXPECT_EQ(status, QStringLiteral("Error: Amount is too large"));
    // A sell commits its quantity: that always fits.
    OrderRequestInput sell = buy;
    sell.side = 1;
    EXPECT_TRUE(ComposeOrderRequest(sell, f.Lookups(), out, status)) << status.toStdString();
    EXPECT_EQ(out.order.max_asset.ToText(2, true), "9999999999999999.00");
    // A price typed in USD whose roubles do not fit a price.
    OrderRequestInput huge = Order("GAZP", 0, "99999999999", "1");
    huge.displayCurrency = QStringLiteral("USD");
    EXPECT_FALSE(ComposeOrderRequest(huge, f.Lookups(), out, status));
    EXPECT_EQ(status, QStringLiteral("Error: Price is too large"));
}
