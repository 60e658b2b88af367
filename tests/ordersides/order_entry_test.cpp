// The entry sides: the order-kind mapping both ways, the resets, the side letters, the values an
// own-order row gives, and the search for the own order to load, over scripted own-order lists.
#include "OrderEntry.h"

#include "OrderSidesSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace cachetest;
using namespace sidetest;

namespace {

// Tests on this fixture run with BRKA as the login firm and share the base's link and manager. The
// link records each subscription a side opens, and the manager is handed both to the sides and to
// the feeds that play the server, so a row fed here ends up in the side's own list.
class EntrySideTest : public FakeLinkTest {
public:
    // Sets the side's instrument while the server answers its new subscription with `rows`.
    void Load(QuoteEntrySide& side, const QString& instrument, const std::vector<std::pair<std::uint32_t, MyQuote>>& rows)
    {
        // The count is taken before the thread starts, so the thread waits for a subscription
        // opened by this call. A test that loads several sides in turn has older ones in the same
        // record.
        const std::size_t before = link.Opens().size();
        // SetInstrument waits for the list to load, so the rows have to come from a second thread
        // while this one is inside the call. If no subscription shows up within 5000 ms, the
        // assertion leaves only the lambda and nothing is fed.
        std::thread server([&] {
            ASSERT_TRUE(vornatest::WaitUntil([&] { return link.Opens().size() > before; }, 5000));
            Feed feed(manager, side.Source());
            feed.Begin();
            for (const auto& [id, q] : rows) feed.Add(id, q.Fields());
            feed.ReplEnd();
            feed.Sync();
        });
        side.SetInstrument(instrument);
        // The lambda holds references to locals of this function, so the thread must end before
        // Load returns. Joining first also means that every row has been fed when the list is
        // counted.
        server.join();
        // Rows the side filters out make this count fail, so the letters in `rows` must fit the
        // side: 'A' for sides 1 and 3, 'B' for 0 and 2. A failure here returns from Load only; the
        // calling test carries on.
        ASSERT_EQ(Ids(side.Source()).size(), rows.size());
    }

    // Only price, moment and side letter vary here. The remaining fields keep the defaults of
    // MyQuote, and FromRowCarriesEveryValue relies on some of them, such as the quantity 10 and
    // the payment condition T.
    static MyQuote Own(const char* price, int second, char letter = 'B')
    {
        MyQuote q;
        q.price = price;
        q.moment = Sec(second);
        q.side = letter;
        return q;
    }

    tradetest::LoginFirmGuard firm{QStringLiteral("BRKA")};
};

} // namespace

// Both controls map inverted: radio 0 gives order type 1, and check 0 gives catalyst 1. The pair
// is taken as a whole, so one value outside 0 and 1 leaves both fields alone: radio 0 with check 2
// keeps 7 and 9, although the radio by itself would be valid.
TEST(OrderKind, TakeKindMapsRadioAndCheck)
{
    struct Case {
        int radio, check, orderType, catalyst;
    };
    // Untouched values stay 7 and 9.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{0, 1, 1, 0}, Case{1, 0, 0, 1}, Case{1, 1, 0, 0}, Case{2, 0, 7, 9},
                          Case{0, 2, 7, 9}, Case{-1, 1, 7, 9}}) {
        QuoteEntrySide side(0, 0);
        side.current.order_type = 7;
        side.current.catalyst = 9;
        side.kindRadio = c.radio;
        side.activationCheck = c.check;
        side.TakeKind();
        EXPECT_EQ(side.current.order_type, c.orderType) << c.radio << "/" << c.check;
        EXPECT_EQ(side.current.catalyst, c.catalyst) << c.radio << "/" << c.check;
    }
}

// Showing is not the exact inverse of taking. Order types 1 and 2 both show as radio 0, while 0
// and 3 show as radio 1, and a catalyst other than 1 sets the check. An order of type 2 that is
// shown and then taken back therefore becomes type 1.
TEST(OrderKind, ShowKindReadsTheCurrentOrder)
{
    struct Case {
        int orderType, catalyst, radio, check;
    };
    for (const Case& c : {Case{1, 1, 0, 0}, Case{2, 1, 0, 0}, Case{0, 1, 1, 0}, Case{1, 0, 0, 1}, Case{0, 0, 1, 1},
                          Case{3, 2, 1, 1}}) {
        QuoteEntrySide side(1, 0);
        side.current.order_type = c.orderType;
        side.current.catalyst = c.catalyst;
        side.ShowKind();
        EXPECT_EQ(side.kindRadio, c.radio) << c.orderType << "/" << c.catalyst;
        EXPECT_EQ(side.activationCheck, c.check) << c.orderType << "/" << c.catalyst;
    }
}

TEST(EntrySide, SidesAndTheirLetters)
{
    struct Case {
        int side;
        bool buying;
        const char* letter;
    };
    // Even side numbers buy and use the letter B, odd ones sell and use A. The second constructor
    // argument is kept as showGateOrders.
    for (const Case& c : {Case{0, true, "B"}, Case{1, false, "A"}, Case{2, true, "B"}, Case{3, false, "A"}}) {
        QuoteEntrySide side(c.side, 1);
        EXPECT_EQ(side.IsBuyingSide(), c.buying) << c.side;
        EXPECT_EQ(side.SideLetter(), QString::fromLatin1(c.letter)) << c.side;
        EXPECT_EQ(side.showGateOrders, 1);
    }
}

TEST(EntrySide, ResetsClearWhatTheyOwn)
{
    QuoteEntrySide side(0, 0);
    // Made reset: a plain limit order, nothing loaded.
    EXPECT_EQ(side.current.order_type, 1);
    EXPECT_EQ(side.current.catalyst, 1);
    EXPECT_EQ(side.current.leave, 0);
    EXPECT_TRUE(side.current.issue_name.isEmpty());

    // The fields checked below first get values that differ from their reset state, so a reset
    // that skipped one of them would show. ResetLoaded runs before ResetCurrent because the
    // current order's name and number must still be there to prove that the first reset spares
    // them.
    side.current.issue_name = QStringLiteral("GAZP");
    side.current.memo = QStringLiteral("m");
    ASSERT_EQ(side.current.price.SetText("10"), Result{0});
    side.current.order_type = 0;
    side.current.catalyst = 0;
    side.current.mm = 1;
    side.current.ext_id = 5;
    side.current.leave = 65000;
    side.kindRadio = 1;
    side.activationCheck = 1;
    side.currentNumber = 44;
    side.loaded.id = 44;
    side.loaded.settl_pair = QStringLiteral("BRKR");
    ASSERT_EQ(side.loaded.qty.SetText("3"), Result{0});
    side.loaded.order_type = 1;
    side.selectedNumber = 44;

    side.ResetLoaded();
    EXPECT_TRUE(side.loaded.settl_pair.isEmpty());
    EXPECT_TRUE(side.loaded.qty.IsZero());
    // An empty loaded order has order type 0, whereas a reset current order has type 1.
    EXPECT_EQ(side.loaded.order_type, 0);
    EXPECT_EQ(side.selectedNumber, 0u);
    EXPECT_EQ(side.current.mm, 0); // the current order's mark goes with the loaded order
    EXPECT_EQ(side.current.issue_name, QStringLiteral("GAZP"));
    EXPECT_EQ(side.currentNumber, 44u);

    side.ResetCurrent();
    EXPECT_TRUE(side.current.issue_name.isEmpty());
    EXPECT_TRUE(side.current.memo.isEmpty());
    EXPECT_TRUE(side.current.price.IsZero());
    EXPECT_EQ(side.current.order_type, 1);
    EXPECT_EQ(side.current.catalyst, 1);
    EXPECT_EQ(side.current.ext_id, 0);
    EXPECT_EQ(side.current.leave, 0);
    EXPECT_EQ(side.kindRadio, 0);
    EXPECT_EQ(side.activationCheck, 0);
    EXPECT_EQ(side.currentNumber, 0u);
}

TEST(OrderParams, DeliveryText)
{
    struct Case {
        unsigned days;
        const char* dcc;
        const char* text;
    };
    // A day count other than zero is written as the number, even with a code beside it: 3 with
    // "KIV" gives "3". With zero days the first letter of the code is used, and "0" stands when
    // there is no code either.
    for (const Case& c : {Case{0, "D", "D"}, Case{3, "", "3"}, Case{3, "KIV", "3"}, Case{0, "", "0"}, Case{0, "KIV", "K"}})
        EXPECT_EQ(DeliveryText(c.days, QString::fromLatin1(c.dcc)), QString::fromLatin1(c.text)) << c.days << c.dcc;
}

TEST_F(EntrySideTest, FromRowCarriesEveryValue)
{
    QuoteEntrySide side(1, 0, manager);
    MyQuote q = Own("99.25", 42, 'A');
    q.dcc = "D";
    q.pair = "CITR";
    q.allNon = 1;
    q.orderType = 2;
    q.catalyst = 0;
    q.actPrice = "98";
    q.maxAsset = "-12.5";
    q.mm = 3;
    q.extId = 77;
    q.leave = 65000;
    Load(side, QStringLiteral("GAZP"), {{9, q}});
    // The values take two steps: SelectOwnOrder fills `loaded` from the row, and
    // CopyLoadedToCurrent carries them into `current` together with the order number. Selecting
    // alone would leave currentNumber at 0.
    ASSERT_TRUE(side.SelectOwnOrder(0));
    side.CopyLoadedToCurrent();
    const OrderParams& p = side.current;
    EXPECT_EQ(side.currentNumber, 9u);
    EXPECT_EQ(p.issue_name, QStringLiteral("GAZP"));
    EXPECT_EQ(p.price.ToText(), "99.25000");
    EXPECT_EQ(p.qty.ToText(), "10");
    EXPECT_EQ(p.paycond, QStringLiteral("T"));
    EXPECT_EQ(p.delivery, QStringLiteral("D"));
    EXPECT_EQ(p.settl_pair, QStringLiteral("CITR"));
    EXPECT_EQ(p.type, QStringLiteral("A"));
    EXPECT_EQ(p.memo, QStringLiteral("memo"));
    EXPECT_EQ(p.all_non, 1);
    EXPECT_EQ(p.order_type, 2);
    EXPECT_EQ(p.catalyst, 0);
    EXPECT_EQ(p.act_price.ToText(), "98.00000");
    EXPECT_EQ(p.max_asset.ToText(), "-12.50");
    EXPECT_EQ(p.i_code, QStringLiteral("RU000"));
    EXPECT_EQ(p.mm, 3);
    EXPECT_EQ(p.ext_id, 77);
    EXPECT_EQ(p.leave, 65000);
    EXPECT_EQ(PackedTimeCompare(p.moment, Sec(42)), 0);
}

TEST_F(EntrySideTest, SubscribesToItsInstrumentSideAndGateSetting)
{
    QuoteEntrySide side(3, 1, manager);
    Load(side, QStringLiteral("SBER"), {});
    const OpenRequest open = link.Opens().back();
    EXPECT_EQ(open.table, "Quote");
    // Both bounds are the same key of instrument, separator byte and login firm; the side letter
    // is not part of it, so the side filters on that itself. The literal is split because B is a
    // hex digit and would otherwise be read as part of the \x01 escape.
    EXPECT_EQ(open.lower, "SBER\x01" "BRKA");
    EXPECT_EQ(open.upper, "SBER\x01" "BRKA");
    // The same instrument again: no new subscription.
    const std::size_t opens = link.Opens().size();
    side.SetInstrument(QStringLiteral("SBER"));
    EXPECT_EQ(link.Opens().size(), opens);
    // The side's letter and the gate setting filter the rows.
    Feed feed(manager, side.Source());
    MyQuote bid = Own("1", 0, 'B'), gate = Own("1", 0, 'A');
    gate.typeWks = 2;
    feed.Add(1, bid.Fields());
    feed.Add(2, gate.Fields());
    EXPECT_EQ(Ids(side.Source()), (std::vector<std::uint32_t>{2}));
}

TEST_F(EntrySideTest, FindOwnOrderWithoutOwnOrdersFindsNothing)
{
    QuoteEntrySide side(0, 0, manager);
    EXPECT_EQ(side.FindOwnOrder(true), -1); // no instrument: not even a subscription
    EXPECT_TRUE(link.Opens().empty());
    Load(side, QStringLiteral("GAZP"), {});
    side.currentNumber = 5;
    // Number 5 is not in the empty list and the fallback has no candidate either. A search that
    // finds nothing changes neither selectedNumber nor currentNumber.
    EXPECT_EQ(side.FindOwnOrder(true), -1);
    EXPECT_EQ(side.selectedNumber, 0u);
    EXPECT_EQ(side.currentNumber, 5u);
}

TEST_F(EntrySideTest, FallbackFindsTheBestOwnOrderOfTheSide)
{
    struct Case {
        int side;
        std::vector<std::pair<std::uint32_t, MyQuote>> rows;
        std::uint32_t found;
    };
    // In the first case orders 2 and 3 share the top price 12, and 3 wins because second 3 comes
    // before second 9. Order 4 is older than both but loses on its price of 11, so age only
    // decides between equal prices.
    const std::vector<Case> cases = {
        // Buying: the highest price; of two at the best price the older one.
        {0, {{1, Own("10", 5)}, {2, Own("12", 9)}, {3, Own("12", 3)}, {4, Own("11", 0)}}, 3},
        {2, {{1, Own("12", 3)}, {2, Own("12", 9)}}, 1},
        // Selling: the lowest price.
        {1, {{1, Own("10", 0, 'A')}, {2, Own("9", 5, 'A')}, {3, Own("11", 1, 'A')}}, 2},
        {3, {{7, Own("9", 8, 'A')}, {8, Own("9", 2, 'A')}, {9, Own("10", 0, 'A')}}, 8},
    };
    for (const Case& c : cases) {
        // A new side for each case starts with currentNumber 0, so the search has no order to look
        // up and has to use the fallback.
        QuoteEntrySide side(c.side, 0, manager);
        Load(side, QStringLiteral("GAZP"), c.rows);
        const std::int32_t index = side.FindOwnOrder(true);
        ASSERT_GE(index, 0) << c.side;
        EXPECT_EQ(side.loaded.id, c.found) << c.side;
        EXPECT_EQ(side.selectedNumber, c.found) << c.side;
        // FindOwnOrder returns a position in the source, not an order number; GetRowId turns one
        // into the other.
        EXPECT_EQ(side.Source().GetRowId(index), c.found) << c.side;
        EXPECT_EQ(side.currentNumber, 0u); // loading leaves the order number alone
    }
}

TEST_F(EntrySideTest, TheCurrentOrderNumberWinsOverTheBestOrder)
{
    QuoteEntrySide side(0, 0, manager);
    Load(side, QStringLiteral("GAZP"), {{1, Own("10", 0)}, {2, Own("12", 0)}});
    side.currentNumber = 1;
    const std::int32_t index = side.FindOwnOrder(true);
    EXPECT_EQ(side.Source().GetRowId(index), 1u);
    EXPECT_EQ(side.loaded.id, 1u);
    // A number that is gone: only the fallback finds something.
    side.currentNumber = 99;
    // ResetLoaded clears what the first search loaded but keeps currentNumber at 99. The zero
    // checked after the next search thus shows that a search without the fallback loaded nothing.
    side.ResetLoaded();
    EXPECT_EQ(side.FindOwnOrder(false), -1);
    EXPECT_EQ(side.selectedNumber, 0u);
    EXPECT_GE(side.FindOwnOrder(true), 0);
    EXPECT_EQ(side.loaded.id, 2u);
}

TEST_F(EntrySideTest, SelectOwnOrderLoadsACopyOfTheRow)
{
    QuoteEntrySide side(0, 0, manager);
    Load(side, QStringLiteral("GAZP"), {{4, Own("10", 0)}});
    // The list has one row, so 0 is the only valid index. An index past the end or below zero is
    // refused and leaves selectedNumber at 0.
    EXPECT_FALSE(side.SelectOwnOrder(1));
    EXPECT_FALSE(side.SelectOwnOrder(-1));
    EXPECT_EQ(side.selectedNumber, 0u);
    ASSERT_TRUE(side.SelectOwnOrder(0));
    EXPECT_EQ(side.selectedNumber, 4u);
    EXPECT_EQ(side.loaded.price.ToText(), "10.00000");
    // A later change of the row leaves the copy as it was.
    Feed feed(manager, side.Source());
    feed.Update(4, Own("11", 0).Fields());
    EXPECT_EQ(side.loaded.price.ToText(), "10.00000");
}
