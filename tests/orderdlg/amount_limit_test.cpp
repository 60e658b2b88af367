// The largest amount the trading system holds, and the order pages refusing a larger one before it
// goes: in the customer's currency, whatever currency the price was typed in.
#include "AmountLimit.h"
#include "AuctionBid.h"
#include "OrderRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <class T> T Bcd(const char* text)
{
    T v = T::Zero();
    EXPECT_EQ(v.SetText(text), Result{0}) << text;
    return v;
}

IssueRow Gazp()
{
    IssueRow r(QStringLiteral("GAZP"));
    r.id = 1;
    r.type = 0x4;
    r.price_currency = QStringLiteral("RUB");
    r.currency = QStringLiteral("RUB");
    r.trade_price = Bcd<BcdPrice>("2000");
    r.ask_inside_price = Bcd<BcdPrice>("2105");
    r.prec = 6;
    r.frac = 2;
    return r;
}

// One USD is 100 RUB; the pair SPU pays in USD, every other in RUB.
OrderRequestLookups Lookups()
{
    OrderRequestLookups l;
    l.issue = [](const QString& n) -> std::optional<IssueRow> {
        if (n == QStringLiteral("GAZP")) return Gazp();
        return std::nullopt;
    };
    l.firm = [](const QString& n) -> std::optional<FirmRow> { return FirmRow(n, 10); };
    l.loginFirm = [] { return QStringLiteral("TEST"); };
    l.rate = [](const QString& c) {
        if (c == QStringLiteral("RUB")) return QStringLiteral("100");
        if (c == QStringLiteral("USD")) return QStringLiteral("1");
        return QString();
    };
    l.settlPairCurrency = [](const QString& p) { return p == QStringLiteral("SPU") ? QStringLiteral("USD") : QStringLiteral("RUB"); };
    l.payConditionListed = [](const QString&) { return true; };
    l.percentForSend = [] { return 0; };
    return l;
}

} // namespace

TEST(AmountLimit, HoldsUpToSixteenDigitsAndCentsEitherWay)
{
    const struct {
        const char* value;
        bool fits;
    } cases[] = {{"0", true},
                 {"9999999999999999.99", true},
                 {"-9999999999999999.99", true},
                 {"10000000000000000.00", false},
                 {"-10000000000000000", false},
                 {"19470999999999998052.90", false},
                 {"799999999999999999999999.99", false}}; // the largest the field holds
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const BcdAmount amount = Bcd<BcdAmount>(c.value);
        EXPECT_EQ(AmountFitsSystem(amount), c.fits);
        EXPECT_EQ(AmountRefusal(amount), c.fits ? QString() : QStringLiteral("Error: Amount is too large"));
        EXPECT_EQ(AmountTextFitsSystem(QString::fromLatin1(c.value)), c.fits);
    }
    // Other formats are judged by their value: no price or quantity is ever too large for it...
    EXPECT_TRUE(AmountFitsSystem(BcdPrice::Max()));
    EXPECT_TRUE(AmountFitsSystem(BcdQuantity::Max()));
    // ...and a value that is no packed decimal at all never passes.
    BcdAmount broken = BcdAmount::Zero();
    broken.data()[5] = 0xAB;
    EXPECT_FALSE(AmountFitsSystem(broken));
    // The smallest signed value (all bytes zero) is far beyond the limit.
    EXPECT_FALSE(AmountFitsSystem(BcdAmount()));
}

TEST(AmountLimit, TypedTextIsReadAsItWouldGo)
{
    const struct {
        const char* text;
        bool fits;
    } cases[] = {{"", true},
                 {"9,999,999,999,999,999.99", true},
                 {"9 999 999 999 999 999.994", true},  // goes as .99
                 {"9999999999999999.995", false},      // goes as 10^16
                 {"10 000 000 000 000 000", false},
                 {"-10,000,000,000,000,000.00", false},
                 {"12a", false},
                 {"99999999999999999999999999999999999999999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AmountTextFitsSystem(QString::fromLatin1(c.text)), c.fits);
    }
}

// A buy commits its quantity times its price, in the customer's currency: the same order fits a USD
// customer and is refused for a RUB one, whatever currency the page shows.
TEST(AmountLimit, ABuyIsJudgedInTheCustomersCurrency)
{
    const struct {
        const char* display;
        const char* price;
        const char* qty;
        const char* pair;
        const char* sent; // nullptr: refused
    } cases[] = {
        {"USD", "21.05", "9999999999999999", "SP1", nullptr},        // the roubles of 2.1 * 10^19
        {"USD", "21.05", "4750593824228", "SP1", "9999999999999940.00"}, // just within
        {"USD", "21.05", "4750593824229", "SP1", nullptr},           // just beyond
        {"USD", "21.05", "4750593824229", "SPU", "100000000000020."}, // the same in dollars
        {"RUB", "2105", "4750593824229", "SP1", nullptr},
        {"RUB", "2105", "4750593824229", "SPU", "100000000000020."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " " + c.price + " x " + c.qty + " " + c.pair);
        OrderRequestInput in;
        in.action = 'N';
        in.side = 0;
        in.instrument = QStringLiteral("GAZP");
        in.params.price = Bcd<BcdPrice>(c.price);
        in.params.qty = Bcd<BcdQty16>(c.qty);
        in.params.paycond = QStringLiteral("S");
        in.params.order_type = 1;
        in.params.catalyst = 1;
        in.params.leave = 1;
        in.settlPair = QString::fromLatin1(c.pair);
        in.displayCurrency = QString::fromLatin1(c.display);
        ComposedOrderRequest out;
        QString status;
        const bool composed = ComposeOrderRequest(in, Lookups(), out, status);
        EXPECT_EQ(composed, c.sent != nullptr) << status.toStdString();
        if (c.sent) // (a conversion this large is good to some sixteen digits)
            EXPECT_EQ(out.order.max_asset.ToText(2, true).substr(0, std::string(c.sent).size()), c.sent);
        else
            EXPECT_EQ(status, QStringLiteral("Error: Amount is too large"));
    }
}

TEST(AmountLimit, AmountsTakenIntoAnotherCurrency)
{
    const OrderRequestLookups l = Lookups();
    EXPECT_EQ(AmountIntoCurrency(Bcd<BcdAmount>("12345.67"), QStringLiteral("USD"), QStringLiteral("RUB"), l)->ToText(2, true),
              "1234567.00");
    EXPECT_EQ(AmountIntoCurrency(Bcd<BcdAmount>("100000000000000.00"), QStringLiteral("RUB"), QStringLiteral("USD"), l)
                  ->ToText(2, true),
              "1000000000000.00");
    // Some 10^16 roubles: more than the system holds.
    EXPECT_FALSE(AmountIntoCurrency(Bcd<BcdAmount>("100000000000001.00"), QStringLiteral("USD"), QStringLiteral("RUB"), l));
    // Out of the field altogether: refused, never sent unconverted.
    EXPECT_FALSE(AmountIntoCurrency(Bcd<BcdAmount>("79999999999999999999999.99"), QStringLiteral("USD"),
                                    QStringLiteral("RUB"), l));
    // Without a rate nothing converts; the amount is still judged.
    EXPECT_TRUE(AmountIntoCurrency(Bcd<BcdAmount>("12.00"), QStringLiteral("XXX"), QStringLiteral("RUB"), l));
    EXPECT_FALSE(AmountIntoCurrency(Bcd<BcdAmount>("10000000000000000.00"), QStringLiteral("XXX"), QStringLiteral("RUB"), l));
}
