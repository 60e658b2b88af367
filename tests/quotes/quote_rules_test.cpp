// The two-sided quote page's rules that need no window: what a side sends, what it lacks, the
// server flag of a reply, the instruments the page quotes and what an instrument decides.
#include "OrderFormRules.h"
#include "QuoteDlg.h"
#include "QuoteRequest.h"

#include <gtest/gtest.h>

namespace {

BcdPrice16 Price(const char* text)
{
    // Tests write prices as decimal text, so no expected value depends on how a floating-point
    // literal such as 101.6 is rounded.
    BcdPrice16 p = BcdPrice16::Zero();
    p.SetText(text);
    return p;
}

BcdQty16 Qty(const char* text)
{
    BcdQty16 q = BcdQty16::Zero();
    q.SetText(text);
    return q;
}

// An own order and the side loaded from it, equal in every compared field.
struct Loaded {
    CMyQuoteItem row;
    OrderParams side;
    Loaded()
    {
        row.id = 7;
        row.price = Price("101.5");
        row.qty = Qty("10");
        row.res_qty = BcdQty16::Zero();
        row.paycond = QStringLiteral("B");
        row.dcc = QStringLiteral("P");
        row.memo = QStringLiteral("m");
        row.settl_pair = QStringLiteral("ROOR");
        row.leave = 65000;
        // Has to stay last: the side is taken from the row as it stands here. A compared field set
        // on the row afterwards would make the two differ, and the unchanged case would answer 'U'
        // instead of a blank.
        side = OrderParams::FromRow(row);
    }
};

} // namespace

TEST(QuoteSideAction, ByValuesNumberAndDifferenceFromTheLoadedOrder)
{
    Loaded l;
    // Settlement pair and validity are passed beside the side and compared with the row's ROOR and
    // 65000. The next two cases alter just one of them each, and either is enough for 'U'.
    EXPECT_EQ(QuoteSideAction(l.side, 7, l.row, QStringLiteral("ROOR"), 65000), ' ') << "unchanged";
    EXPECT_EQ(QuoteSideAction(l.side, 7, l.row, QStringLiteral("ROOR"), 1), 'U') << "validity only";
    EXPECT_EQ(QuoteSideAction(l.side, 7, l.row, QStringLiteral("OTHR"), 65000), 'U') << "settlement pair";
    // Number 0 means there is no live order to compare with, so a side with a price and a quantity
    // is a new order.
    EXPECT_EQ(QuoteSideAction(l.side, 0, CMyQuoteItem(), QStringLiteral("ROOR"), 65000), 'N') << "no number";

    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert to it.
    struct Case {
        const char* what;
        void (*change)(OrderParams&);
    };
    // The memo case goes from "m" to "M", so it also fails if the comparison ever ignores case.
    const Case changes[] = {
        {"price", [](OrderParams& p) { p.price = Price("101.6"); }},
        {"quantity", [](OrderParams& p) { p.qty = Qty("11"); }},
        {"reserved", [](OrderParams& p) { p.res_qty = Qty("1"); }},
        {"pay condition", [](OrderParams& p) { p.paycond = QStringLiteral("T"); }},
        {"days", [](OrderParams& p) { p.delivery = QStringLiteral("3"); }},
        {"memo", [](OrderParams& p) { p.memo = QStringLiteral("M"); }},
    };
    for (const Case& c : changes) {
        // A fresh copy for each case keeps one difference at a time. On a shared side the changed
        // price would still answer 'U' for the memo, even if the memo were no longer compared.
        OrderParams p = l.side;
        c.change(p);
        EXPECT_EQ(QuoteSideAction(p, 7, l.row, QStringLiteral("ROOR"), 65000), 'U') << c.what;
    }
    // Price and quantity zeroed: withdrawn when live, nothing when not.
    OrderParams empty = l.side;
    // Pay condition, memo and the other texts stay filled, so it is price and quantity alone that
    // make the side empty. The number then decides: 7 withdraws the order with 'D', 0 sends
    // nothing.
    empty.price = BcdPrice16::Zero();
    empty.qty = BcdQty16();
    EXPECT_EQ(QuoteSideAction(empty, 7, l.row, QStringLiteral("ROOR"), 65000), 'D');
    EXPECT_EQ(QuoteSideAction(empty, 0, CMyQuoteItem(), QString(), 0), ' ');
}

TEST(ValidateQuoteSide, FieldsInOrderAndBlanksForEmptyTexts)
{
    OrderParams p;
    p.price = Price("10");
    p.qty = Qty("5");
    EXPECT_EQ(ValidateQuoteSide(QString(), p), QuoteField::Issue);
    // A name that starts with a blank is refused just like an empty one.
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral(" X"), p), QuoteField::Issue);
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral("TATN"), p), QuoteField::Currency);
    // The check also writes to the side it is given: empty texts have become one blank, the days
    // too, although the answer stopped at the currency.
    EXPECT_EQ(p.paycond, QStringLiteral(" "));
    EXPECT_EQ(p.delivery, QStringLiteral(" "));
    p.paycond = QStringLiteral("B");
    // The days hold the blank written by the earlier calls, and a blank still counts as missing.
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral("TATN"), p), QuoteField::RegDays);
    p.delivery = QStringLiteral("P");
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral("TATN"), p), QuoteField::None);
    EXPECT_EQ(QuoteFieldName(QuoteField::RegDays), QStringLiteral("Reg Days"));

    OrderParams zero; // nothing to send: nothing checked
    EXPECT_EQ(ValidateQuoteSide(QString(), zero), QuoteField::None);
}

// A back-server repo share (its settlement box off and empty, no "P" filled for a repo): its order
// carries no settlement days, so they are not asked; a quote of any other instrument still needs them.
TEST(ValidateQuoteSide, BackServerSideIsNotAskedForTheDaysItDoesNotSend)
{
    OrderParams p;
    p.price = Price("5850");
    p.qty = Qty("10");
    p.paycond = QStringLiteral("B");
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral("GMKN"), p), QuoteField::RegDays);
    // The call above has left a blank in the days, so they are emptied again to show that with
    // false a really empty text passes as well.
    p.delivery.clear();
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral("GMKN"), p, false), QuoteField::None);
    p.paycond.clear();
    EXPECT_EQ(ValidateQuoteSide(QStringLiteral("GMKN"), p, false), QuoteField::Currency) << "the currency is still asked";
}

TEST(ParseServerFlag, NumberAfterFlagAsStrtolReadsIt)
{
    // A present flag without digits reads as 0, a text without the flag as -1. Blanks and a sign
    // before the number are accepted and reading stops at the first other character, so "flag=
    // -3z" gives -3. In "flags=9" the equals sign does not follow the word directly, so it does
    // not match.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"flag=17", 17}, {"x;flag=12;", 12}, {"flag= -3z", -3}, {"flag=+8", 8},
        {"flag=", 0},    {"id=5", -1},       {"", -1},          {"flags=9", -1},
    };
    for (const auto& [text, flag] : cases) EXPECT_EQ(ParseServerFlag(text), flag) << text;
}

TEST(QuotableIssues, NamedNotSignedNotAuction)
{
    auto row = [](const char* name, std::uint32_t type, const char* properties) {
        IssueRow r(QString::fromLatin1(name));
        r.type = type;
        r.properties = QString::fromLatin1(properties);
        return r;
    };
    EXPECT_TRUE(IsQuotableIssue(row("TATN", 0x838, "")));
    EXPECT_TRUE(IsQuotableIssue(row("PLAIN", 0, "")));
    EXPECT_TRUE(IsQuotableIssue(row("FLAG100", 0x100, ""))) << "0x100 without an auction word is no auction";
    EXPECT_FALSE(IsQuotableIssue(row("GAZP", 0x34, "")));
    // 0x938 is TATN's 0x838 with 0x100 added. FLAG100 has that bit alone and passes, so it takes
    // the word in the properties as well to make an auction.
    EXPECT_FALSE(IsQuotableIssue(row("ROSN", 0x938, "AUC_A")));
    EXPECT_FALSE(IsQuotableIssue(row("", 0, "")));
}

TEST(QuoteIssueRefusal, SaysWhyATypedInstrumentIsNotTaken)
{
    // Returns an optional, unlike the helper of the test above, because the refusal also has to
    // answer for a name with no row at all.
    auto row = [](const char* name, std::uint32_t type, const char* properties) {
        IssueRow r(QString::fromLatin1(name));
        r.type = type;
        r.properties = QString::fromLatin1(properties);
        return std::optional<IssueRow>(r);
    };
    EXPECT_EQ(QuoteIssueRefusal(QStringLiteral("GAZP"), row("GAZP", 0x34, "")),
              QStringLiteral("Error: GAZP is traded through the check service, not quoted here"));
    EXPECT_EQ(QuoteIssueRefusal(QStringLiteral("ROSN"), row("ROSN", 0x938, "AUC_A")),
              QStringLiteral("Error: ROSN is an auction issue, not quoted here"));
    EXPECT_EQ(QuoteIssueRefusal(QStringLiteral("XXXX"), std::nullopt), QStringLiteral("Error: Issue XXXX not found"));
    // An empty text means the instrument is taken; callers need no separate yes or no.
    EXPECT_TRUE(QuoteIssueRefusal(QStringLiteral("GMKN"), row("GMKN", 0x838, "REPO")).isEmpty());
}

TEST(QuoteIssueKind, RepoBackServerAndAMissingCurrency)
{
    IssueRow repo(QStringLiteral("AFLT"));
    repo.type = 0x838;
    repo.properties = QStringLiteral("REPO");
    // The letter handed in is T on purpose: the B expected below can then come only from the repo
    // rule. TATN further down has the same type 0x838 but no REPO property, and keeps the letter
    // it is given.
    const QuoteIssueKind r = QuoteIssueKindOf(repo, QStringLiteral("T"));
    EXPECT_TRUE(r.repo);
    EXPECT_EQ(r.paycond, QStringLiteral("B")) << "a repo pays in B whatever the currency";
    EXPECT_FALSE(r.forceDays);
    EXPECT_FALSE(r.secondQty);

    IssueRow back(QStringLiteral("TATN"));
    back.type = 0x838;
    const QuoteIssueKind b = QuoteIssueKindOf(back, QStringLiteral("B"));
    EXPECT_TRUE(b.backServ);
    EXPECT_EQ(b.paycond, QStringLiteral("B"));
    EXPECT_EQ(b.days, QStringLiteral("P"));
    EXPECT_TRUE(b.limits);
    EXPECT_FALSE(b.secondQty);
    EXPECT_TRUE(QuoteIssueKindOf(back, QString()).paycond.isEmpty()) << "no letter is made up";

    IssueRow plain(QStringLiteral("PLAIN"));
    const QuoteIssueKind p = QuoteIssueKindOf(plain, QString());
    EXPECT_FALSE(p.forcePaycond);
    EXPECT_TRUE(p.secondQty);
    EXPECT_FALSE(p.limits);
    // Without a row the kind is marked as not known, which tells a missing instrument from a plain
    // one such as PLAIN.
    EXPECT_FALSE(QuoteIssueKindOf(std::nullopt, QString()).known);

    EXPECT_EQ(QuoteDaysChoices(true, QString(), {}).size(), 101) << "\" \" and 0 to 99";
}

TEST(PayConditionLetter, TheCurrencysItemAndNeverAnotherOne)
{
    // Each pair holds the letter first and the shown currency second; the search goes by the
    // second.
    const std::vector<std::pair<QString, QString>> items = {
        {QStringLiteral("T0"), QStringLiteral("T+0")},
        {QStringLiteral("B"), QStringLiteral("RUB")},
        {QStringLiteral("REPO"), QStringLiteral("PCT")},
    };
    EXPECT_EQ(PayConditionLetter(QStringLiteral("RUB"), items), QStringLiteral("B"));
    EXPECT_EQ(PayConditionLetter(QStringLiteral("USD"), items), QString()) << "not the last item's letter";
    EXPECT_EQ(PayConditionLetter(QString(), items), QString());
    // A matching item whose letter is empty gives one blank, while no match gives an empty text,
    // so the two stay distinguishable.
    EXPECT_EQ(PayConditionLetter(QStringLiteral("X"), {{QString(), QStringLiteral("X")}}), QStringLiteral(" "));
}

TEST(QuotePriceStep, TheOrderPagesStepAtPrecisionFour)
{
    // The step keeps four significant digits and depends on the direction: up from 100 it is 0.1,
    // giving 100.1, but down it is 0.01, giving 99.99. A zero price has no step and comes back as
    // typed.
    EXPECT_EQ(StepPriceText(QStringLiteral("100"), 4, 1), QStringLiteral("100.10000"));
    EXPECT_EQ(StepPriceText(QStringLiteral("100"), 4, -1), QStringLiteral("99.99000"));
    EXPECT_EQ(StepPriceText(QStringLiteral("12.34"), 4, 1), QStringLiteral("12.35000"));
    EXPECT_EQ(StepPriceText(QStringLiteral("0"), 4, 1), QStringLiteral("0"));
}

// TATN as the demo data holds it: a rouble instrument of the back server, last traded at 4667.83,
// with the dollar at 90 roubles. The side's price is in roubles, never taken for dollars.
TEST(QuoteDeviationQuestion, TheSidesPriceIsInTheInstrumentsCurrency)
{
    OrderRequestLookups l;
    l.issue = [](const QString& name) -> std::optional<IssueRow> {
        if (name != u"TATN") return std::nullopt;
        IssueRow r(name);
        r.type = 0x838;
        r.price_currency = QStringLiteral("RUB");
        r.trade_price.SetText("4667.83");
        return r;
    };
    l.rate = [](const QString& c) {
        return c == u"RUB" ? QStringLiteral("90") : c == u"USD" ? QStringLiteral("1") : QString();
    };
    // Ten percent of 4667.83 is about 466.78, so a bid is questioned from about 5134.61 upwards
    // and an ask from about 4201.05 downwards. Hence 5150 and 4150 ask, each on its own side only.
    // Taken for dollars, 4420 would be 397800 roubles and the bid would be questioned.
    l.percentForSend = [] { return 10; };
    struct Case {
        bool bid;
        const char* price;
        const char* question;
    } cases[] = {
        {true, "4420", ""}, // 5 % below the last trade: a bid there is no risk
        {false, "4420", ""},
        {true, "5150", "BID! Price is 10% or more above the last trade price. Press OK to send"},
        {false, "4150", "ASK! Price is 10% or more below the last trade price. Press OK to send"},
        {false, "5150", ""},
    };
    for (const Case& c : cases) {
        BcdPrice p = BcdPrice::Zero();
        p.SetText(c.price);
        EXPECT_EQ(QuoteDeviationQuestion(QStringLiteral("TATN"), p, c.bid, l), QString::fromLatin1(c.question))
            << (c.bid ? "bid " : "ask ") << c.price;
    }
    // An unknown instrument has no last trade to compare with, so even a price this high raises no
    // question.
    BcdPrice p = BcdPrice::Zero();
    p.SetText("9999");
    EXPECT_EQ(QuoteDeviationQuestion(QStringLiteral("NOSUCH"), p, true, l), QString());
}
