// The order page's rules without widgets: when an order may go, which send buttons are offered,
// the price steps, the quote sides each page accepts, the delivery choices and the shown price.
#include "OrderDlg.h"

#include <gtest/gtest.h>

namespace {

OrderParams Params(const char* price, const char* act, const char* qty, int orderType, int catalyst)
{
    OrderParams o;
    EXPECT_EQ(o.price.SetText(price), Result{0});
    EXPECT_EQ(o.act_price.SetText(act), Result{0});
    EXPECT_EQ(o.qty.SetText(qty), Result{0});
    o.order_type = orderType;
    o.catalyst = catalyst;
    return o;
}

} // namespace

TEST(OrderDlgRules, SendableByOrderKind)
{
    struct Case {
        const char* what;
        const char *price, *act, *qty;
        int orderType, catalyst;
        bool sendable;
    };
    const Case cases[] = {
        {"limit with a price", "10", "0", "5", 1, 1, true},
        {"limit with a zero price", "0", "0", "5", 1, 1, false},
        {"zero quantity", "10", "0", "0", 1, 1, false},
        {"limit with activation, no activation price", "10", "0", "5", 1, 0, false},
        {"limit with both prices", "10", "9", "5", 1, 0, true},
        {"market without activation, zero price", "0", "0", "5", 0, 1, true},
        {"market with activation, none given", "0", "0", "5", 0, 0, false},
        {"market with activation price", "0", "9", "5", 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOrderSendable(Params(c.price, c.act, c.qty, c.orderType, c.catalyst)), c.sendable) << c.what;
}

TEST(OrderDlgRules, SendButtonsFollowTheLoadedOrder)
{
    using B = OrderSendButtons;
    EXPECT_EQ(OrderSendButtonStates(0, true, 0), (B{true, false, false, false}));
    EXPECT_EQ(OrderSendButtonStates(0, false, 0), (B{false, false, false, false}));
    EXPECT_EQ(OrderSendButtonStates(7, true, 0), (B{true, true, true, true}));
    EXPECT_EQ(OrderSendButtonStates(7, false, 0), (B{false, false, true, true}));
    // A gateway's order may only be withdrawn with 1005.
    EXPECT_EQ(OrderSendButtonStates(7, true, 1), (B{true, false, true, false}));
}

TEST(OrderDlgRules, PriceStepsByMagnitudeAndPrecision)
{
    struct Case {
        const char* text;
        int precision, step;
        double expected;
    };
    const Case cases[] = {
        {"123.45", 4, 1, 123.55}, {"100", 3, -1, 99.9},  {"100", 3, 1, 101},  {"0.5", 2, 5, 0.55},
        {"7", 1, 10, 17},         {"7", 3, -10, 6.9},    {"1", 3, -1, 0.999},  {"1", 3, 1, 1.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StepPriceText(QString::fromLatin1(c.text), c.precision, c.step).toDouble(), c.expected)
            << c.text << " " << c.precision << " " << c.step;
    EXPECT_EQ(StepPriceText(QStringLiteral("123.45"), 4, 1), QStringLiteral("123.55000"));
    // Nothing happens to a value not above zero or to no value.
    EXPECT_EQ(StepPriceText(QStringLiteral("0"), 4, 1), QStringLiteral("0"));
    EXPECT_EQ(StepPriceText(QString(), 4, 1), QString());
}

TEST(OrderDlgRules, EachPageTakesItsOwnQuoteSide)
{
    EXPECT_TRUE(AcceptsQuoteSide(0, false));
    EXPECT_FALSE(AcceptsQuoteSide(0, true));
    EXPECT_TRUE(AcceptsQuoteSide(1, true));
    EXPECT_FALSE(AcceptsQuoteSide(1, false));
}

TEST(OrderDlgRules, DeliveryChoicesByInstrument)
{
    const QStringList depos{QStringLiteral("DEP"), QStringLiteral("BND"), QStringLiteral("VOL"), QString()};
    QStringList numbers;
    for (int i = 0; i <= 10; ++i) numbers << QString::number(i);
    // Codes B, C, E and V only on the bond listing; an unnamed code is a blank.
    EXPECT_EQ(DeliveryChoices(false, QStringLiteral("L1"), depos),
              QStringList({QStringLiteral(" "), QStringLiteral("D"), QStringLiteral(" ")}) + numbers);
    EXPECT_EQ(DeliveryChoices(false, QStringLiteral("BONDE"), depos),
              QStringList({QStringLiteral(" "), QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("V"),
                           QStringLiteral(" ")}) +
                  numbers);
    // A repo offers the days 0 to 99 only.
    const QStringList repo = DeliveryChoices(true, QStringLiteral("L1"), depos);
    ASSERT_EQ(repo.size(), 101);
    EXPECT_EQ(repo.front(), QStringLiteral(" "));
    EXPECT_EQ(repo.back(), QStringLiteral("99"));
}

TEST(OrderDlgRules, ShownPriceIsNeverAnotherThanTheOneSent)
{
    BcdPrice16 p;
    ASSERT_EQ(p.SetText("1950.5"), Result{0});
    // Six significant digits show the price; two would round it, so it shows as it is.
    EXPECT_EQ(OrderPriceText(p, 6), QStringLiteral("1950.50"));
    EXPECT_EQ(OrderPriceText(p, 2), QStringLiteral("1950.50"));
    ASSERT_EQ(p.SetText("0.12345"), Result{0});
    EXPECT_EQ(OrderPriceText(p, 2), QStringLiteral("0.12345"));
    // A bond quoted with three decimals keeps them, as its book shows it.
    ASSERT_EQ(p.SetText("104.24"), Result{0});
    EXPECT_EQ(OrderPriceText(p, 3), QStringLiteral("104.240"));
    EXPECT_EQ(OrderPriceText(BcdPrice16::Zero(), 4), QString());
}
