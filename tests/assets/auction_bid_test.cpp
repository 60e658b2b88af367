// The auction bid: the kind of an instrument, the amount rule, when a bid may go and what it sends.
#include "AuctionBid.h"

#include <gtest/gtest.h>

namespace {

// Checks auction bids from instrument to message, with no dialog or server. Auction makes the
// issue row, Fake the lookups around it and Limit a form with price and quantity. AuctionKind
// reads the kind from the row, ApplyAmountRule adjusts the form's amount or price by that kind,
// CanSendBid tells whether the form is complete, and ComposeAuctionBid resolves firm, issue and
// customer pair into a MsgOrder or gives an error text. The tests call these steps separately, so
// one that composes a limit bid sets the amount itself.
IssueRow Auction(const QString& name, const QString& properties, std::uint32_t type = 0x938)
{
    IssueRow r;
    r.id = 5;
    r.name = name;
    r.properties = properties;
    r.type = type;
    r.currency = QStringLiteral("RUB");
    r.price_currency = QStringLiteral("RUB");
    return r;
}

// The issue is captured by value: a row changed afterwards has no effect on lookups already made,
// so a test must call this again after editing its row.
AuctionLookups Fake(const IssueRow& issue)
{
    AuctionLookups l;
    l.loginFirm = [] { return QStringLiteral("ROOT"); };
    l.firm = [](const QString& name) -> std::optional<FirmRow> {
        FirmRow f;
        f.id = 11;
        f.name = name;
        return name == u"ROOT" ? std::optional<FirmRow>(f) : std::nullopt;
    };
    l.issue = [issue](const QString& name) { return name == issue.name ? std::optional<IssueRow>(issue) : std::nullopt; };
    l.pair = [](const QString& code) -> std::optional<AuctionPair> {
        // ROOR settles in the issue's RUB and ROOU in USD, which gives the tests one matching and
        // one mismatching customer.
        if (code == u"ROOR") return AuctionPair{QStringLiteral("RUB"), QStringLiteral("NKC"), QStringLiteral("BA1")};
        if (code == u"ROOU") return AuctionPair{QStringLiteral("USD"), QStringLiteral("NKC"), QStringLiteral("BA2")};
        return std::nullopt;
    };
    // The first letter of this text is what the limit bid test finds in paycond.
    l.payCondition = [](const QString& currency) { return currency == u"RUB" ? QStringLiteral("R") : QString(); };
    l.rate = [](const QString& c) { return c == u"RUB" ? QStringLiteral("1") : QString(); };
    return l;
}

// The amount stays empty here, so a form straight from this helper cannot be sent.
AuctionBidForm Limit(const char* price, const char* qty)
{
    AuctionBidForm f;
    f.instrument = QStringLiteral("ROSN");
    f.settlPair = QStringLiteral("ROOR");
    f.price = QString::fromLatin1(price);
    f.quantity = QString::fromLatin1(qty);
    return f;
}

} // namespace

TEST(AuctionKind, FirstWholeTokenInOrder)
{
    struct Case {
        const char* properties;
        std::uint32_t type;
        const char* kind;
    };
    // Tokens are compared whole: AUC_PO is not taken for AUC_P, and XAUC_A matches nothing. With
    // two kinds present, "AUC_Y,AUC_E" yields AUC_E, so the order of the kinds decides and not the
    // order in the text. The word alone is not enough either: with type 0 even AUC_A gives no
    // kind.
    const Case table[] = {
        {"AUC_A", 0x100, "AUC_A"},        {"AUC_P", 0x100, "AUC_P"},  {"AUC_PO", 0x100, "AUC_PO"},
        {"AUC_Y,AUC_E", 0x100, "AUC_E"},  {"XAUC_A", 0x100, ""},      {"AUC_A", 0x0, ""},
        {"REPO", 0x100, ""},
    };
    for (const Case& c : table)
        EXPECT_EQ(AuctionKind(Auction(QStringLiteral("X"), QString::fromLatin1(c.properties), c.type)),
                  QString::fromLatin1(c.kind))
            << c.properties;
    EXPECT_EQ(AuctionKind(std::nullopt), QString());
    EXPECT_EQ(AuctionKindText(QStringLiteral("AUC_PO")), QStringLiteral("Price Cut-off #1"));
    EXPECT_EQ(AuctionKindText(QStringLiteral("AUC_A")), QStringLiteral("Common Price"));
}

TEST(AuctionAmountRule, CommonPriceNeverLowersTheAmount)
{
    // Price times quantity is 10.5 x 100 = 1050.00, the figure that each later step is measured
    // against.
    AuctionBidForm f = Limit("10.5", "100");
    ApplyAmountRule(f, QStringLiteral("AUC_E"));
    EXPECT_EQ(f.amount, QStringLiteral("1050.00"));
    f.amount = QStringLiteral("5000");
    ApplyAmountRule(f, QStringLiteral("AUC_E"));
    EXPECT_EQ(f.amount, QStringLiteral("1050.00")) << "other kinds always take price x quantity";
    f.amount = QStringLiteral("5000");
    ApplyAmountRule(f, QStringLiteral("AUC_A"));
    EXPECT_EQ(f.amount, QStringLiteral("5000")) << "a larger amount stays for AUC_A";
    // Below 1050.00 even AUC_A raises the amount, so for this kind the product acts as a lower
    // limit.
    f.amount = QStringLiteral("10");
    ApplyAmountRule(f, QStringLiteral("AUC_A"));
    EXPECT_EQ(f.amount, QStringLiteral("1050.00"));
}

TEST(AuctionAmountRule, MarketBidWithoutQuantityKeepsItsPrice)
{
    AuctionBidForm f = Limit("7", "");
    // For a market bid the rule runs the other way: the price is worked out from the market amount
    // and the quantity.
    f.market = 1;
    f.marketAmount = QStringLiteral("1000");
    ApplyAmountRule(f, QStringLiteral("AUC_A"));
    EXPECT_EQ(f.price, QStringLiteral("7")) << "no division by a zero quantity";
    f.quantity = QStringLiteral("200");
    ApplyAmountRule(f, QStringLiteral("AUC_A"));
    // 1000 / 200 = 5, written with five decimals.
    EXPECT_EQ(f.price, QStringLiteral("5.00000"));
}

TEST(AuctionBid, SendableOnlyWithPairAndAmount)
{
    AuctionBidForm f = Limit("10", "1");
    EXPECT_TRUE(IsAmountTextEmpty(f.amount));
    EXPECT_FALSE(CanSendBid(f));
    // A zero amount is refused just as an empty one is.
    f.amount = QStringLiteral("0.00");
    EXPECT_FALSE(CanSendBid(f));
    f.amount = QStringLiteral("10");
    EXPECT_TRUE(CanSendBid(f));
    f.settlPair.clear();
    EXPECT_FALSE(CanSendBid(f));
    f.settlPair = QStringLiteral("ROOR");
    // The amount of 10 that was enough for the limit bid is still set, but it does not count for a
    // market bid.
    f.market = 1;
    EXPECT_FALSE(CanSendBid(f)) << "a market bid needs its market amount";
}

TEST(AuctionBid, LimitBidSendsTheLargerAmount)
{
    const IssueRow issue = Auction(QStringLiteral("ROSN"), QStringLiteral("AUC_A"));
    AuctionBidForm f = Limit("3400", "10");
    // This equals 3400 x 10. The maximum of 50000 is larger, so that is the sum expected in
    // max_asset.
    f.amount = QStringLiteral("34000");
    f.maxAmount = QStringLiteral("50000");
    f.allOrNone = true;
    f.memo = QStringLiteral("first bid");
    MsgOrder m;
    QString error;
    ASSERT_TRUE(ComposeAuctionBid('N', 0, f, Fake(issue), m, error)) << error.toStdString();
    EXPECT_EQ(m.msg_action, 'N');
    EXPECT_EQ(m.type, 'B');
    // The issue number 5 comes from Auction and the firm number 11 from Fake; the form holds just
    // names.
    EXPECT_EQ(m.issueID, 5u);
    EXPECT_EQ(m.firmID, 11u);
    EXPECT_STREQ(m.firm_name, "ROOT");
    // The code goes out filled with blanks, not as an empty string.
    EXPECT_STREQ(m.i_code, "            ");
    EXPECT_EQ(m.price.ToText(), "3400.00000");
    EXPECT_EQ(m.qty.ToText(), "10");
    EXPECT_EQ(m.max_asset.ToText(2, true), "50000.00");
    EXPECT_EQ(m.paycond, 'R');
    EXPECT_EQ(m.quote_order, 1);
    EXPECT_EQ(m.order_type, 1);
    EXPECT_EQ(m.catalyst, 1);
    EXPECT_EQ(m.all_non, 1);
    EXPECT_EQ(m.leave, 0);
    EXPECT_STREQ(m.memo, "first bid");
}

TEST(AuctionBid, MarketBidSendsOnlyItsAmount)
{
    const IssueRow issue = Auction(QStringLiteral("ROSN"), QStringLiteral("AUC_M"), 0x1C0);
    // Price, quantity and all-or-none are filled on purpose: a market bid must send them as zero
    // even when the form still holds them from a limit bid.
    AuctionBidForm f = Limit("3400", "10");
    f.market = 1;
    f.allOrNone = true;
    f.marketAmount = QStringLiteral("777");
    MsgOrder m;
    QString error;
    // The second argument becomes the message's id, 42 here. The form's own amount is empty, which
    // does not stop a market bid.
    ASSERT_TRUE(ComposeAuctionBid('U', 42, f, Fake(issue), m, error));
    EXPECT_EQ(m.id, 42u);
    EXPECT_TRUE(m.price.IsZero());
    EXPECT_TRUE(m.qty.IsZero());
    EXPECT_EQ(m.order_type, 0);
    EXPECT_EQ(m.all_non, 0);
    EXPECT_EQ(m.max_asset.ToText(2, true), "777.00");
}

TEST(AuctionBid, YieldAuctionSendsTheYieldAndComparesTheCurrency)
{
    IssueRow issue = Auction(QStringLiteral("ROSN"), QStringLiteral("AUC_Y"));
    // The price is quoted in PCT while the customer holds RUB. The bid still passes because the
    // issue's currency, also RUB, is the one compared for this kind.
    issue.price_currency = QStringLiteral("PCT");
    AuctionBidForm f = Limit("100", "5");
    // Replaces the form's price of 100 in the message, as 7.25000.
    f.yield = QStringLiteral("7.25");
    f.amount = QStringLiteral("500");
    MsgOrder m;
    QString error;
    ASSERT_TRUE(ComposeAuctionBid('N', 0, f, Fake(issue), m, error)) << error.toStdString();
    EXPECT_EQ(m.price.ToText(), "7.25000");
    // Now the issue's currency differs from the RUB of ROOR. The lookups are built again below
    // because the earlier ones hold a copy of the old row.
    issue.currency = QStringLiteral("USD");
    EXPECT_FALSE(ComposeAuctionBid('N', 0, f, Fake(issue), m, error));
    EXPECT_EQ(error, QStringLiteral("Error: Customer's currency does not match issue's one"));
}

TEST(AuctionBid, RefusalsInOrder)
{
    const IssueRow issue = Auction(QStringLiteral("ROSN"), QStringLiteral("AUC_A"));
    AuctionBidForm f = Limit("1", "1");
    f.amount = QStringLiteral("1");
    MsgOrder m;
    QString error;
    // Only the login firm is replaced; the firm lookup itself knows ROOT and so finds nothing for
    // NOBODY.
    AuctionLookups noFirm = Fake(issue);
    noFirm.loginFirm = [] { return QStringLiteral("NOBODY"); };
    EXPECT_FALSE(ComposeAuctionBid('N', 0, f, noFirm, m, error));
    EXPECT_EQ(error, QStringLiteral("Error: Firm not found"));
    f.instrument = QStringLiteral("NOPE");
    EXPECT_FALSE(ComposeAuctionBid('N', 0, f, Fake(issue), m, error));
    EXPECT_EQ(error, QStringLiteral("Error: Issue not found"));
    // The instrument has to be valid again, or the customer check would not be reached.
    f.instrument = QStringLiteral("ROSN");
    f.settlPair = QStringLiteral("XXXX");
    EXPECT_FALSE(ComposeAuctionBid('N', 0, f, Fake(issue), m, error));
    EXPECT_EQ(error, QStringLiteral("Error: Customer not found"));
    // This pair exists, so the lookup succeeds and the refusal comes from its USD against the
    // issue's RUB.
    f.settlPair = QStringLiteral("ROOU");
    EXPECT_FALSE(ComposeAuctionBid('N', 0, f, Fake(issue), m, error));
    EXPECT_EQ(error, QStringLiteral("Error: Customer's currency does not match issue's one"));
}

// A bid's money, limit or market, is refused before it goes when the system cannot hold it.
TEST(AuctionBid, AnAmountTheSystemCannotHoldIsRefused)
{
    const IssueRow issue = Auction(QStringLiteral("ROSN"), QStringLiteral("AUC_A"));
    // 9999999999999999.99 is the largest sum that goes and 10000000000000000, one hundredth more,
    // is refused. The market rows show the same limit, and that grouping commas do not count
    // against it.
    const struct {
        int market;
        const char* amount;
        bool goes;
    } cases[] = {{0, "9999999999999999.99", true}, {0, "10000000000000000", false},
                 {1, "9,999,999,999,999,999.99", true}, {1, "19470999999999998052.90", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        AuctionBidForm f = Limit("1", "1");
        f.market = c.market;
        (c.market ? f.marketAmount : f.maxAmount) = QString::fromLatin1(c.amount);
        // Kept small so that the sum under test is the one that decides, whether it sits in the
        // maximum or in the market amount.
        f.amount = QStringLiteral("1");
        MsgOrder m;
        QString error;
        EXPECT_EQ(ComposeAuctionBid('N', 0, f, Fake(issue), m, error), c.goes) << error.toStdString();
        if (c.goes)
            EXPECT_EQ(m.max_asset.ToText(2, true), "9999999999999999.99");
        else
            EXPECT_EQ(error, QStringLiteral("Error: Amount is too large"));
    }
}
