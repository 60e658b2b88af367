// The order dialogs' caches and an entry side against the simulator over loopback: the login
// firm's own orders arrive, sort, change place, turn into gateway orders and go; an entry side
// waits for its list before it searches it; a single-order source tells its owner of each change.
#include "OrderEntry.h"
#include "OrderQuoteCaches.h"

#include "OrderSidesSupport.h"
#include "SimDsFixture.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sidetest;

namespace {

class OrderSidesSim : public vornatest::SimDsFixture {
public:
    // Options is static because it runs to build the base's argument, before the base or any
    // member of this class exists.
    OrderSidesSim() : SimDsFixture(Options()) {}

    // An order of the login firm OWNF on GAZP.
    std::uint32_t AddOwn(const char* side, const char* price, const char* moment, const char* typeWks = "0",
                         const char* firm = "OWNF")
    {
        // The returned id is also the row id the caches report, which lets the tests compare lists
        // by it. Here "type" holds the side letter, while "order_type" is the kind of order. An id
        // of 0 means the row was not added.
        const std::uint32_t id = Data().AddRow("Quote", {{"type", side},
                                                         {"issueID", "1"},
                                                         {"issue_name", "GAZP"},
                                                         {"firm_name", firm},
                                                         {"price", price},
                                                         {"qty", "1000"},
                                                         {"res_qty", "0"},
                                                         {"paycond", "T"},
                                                         {"settl_pair", "OWNR"},
                                                         {"moment", moment},
                                                         {"order_type", "1"},
                                                         {"catalyst", "1"},
                                                         {"type_wks", typeWks}});
        EXPECT_NE(id, 0u);
        return id;
    }

    template <class Cache>
    std::vector<std::uint32_t> Ids(Cache& cache)
    {
        // The count and the rows are read under one lock, so the ids returned belong to a single
        // state of the cache.
        DSLockGuard lock(manager);
        std::vector<std::uint32_t> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.push_back(cache.RowAt(i).id);
        return out;
    }

    tradetest::LoginFirmGuard firm{QStringLiteral("OWNF")};

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "ordersides";
        o.user.name = "SIDES@ROOT";
        return o;
    }
};

using IdList = std::vector<std::uint32_t>;

} // namespace

TEST_F(OrderSidesSim, PickCacheFollowsTheFirmsLiveAsks)
{
    // This ask exists before the cache subscribes and so arrives with the initial load. The orders
    // added further down reach the cache as live changes.
    const std::uint32_t a = AddOwn("A", "1961", "2024/06/03 11:00:00");
    OwnAskPickCache asks(manager);
    asks.SetIssue(QStringLiteral("GAZP")); // waits (bounded) for the load
    ASSERT_TRUE(WaitFor([&] { return asks.IsReady() && asks.GetRowCount() == 1; }));
    EXPECT_EQ(Ids(asks), (IdList{a}));

    // Asks sort by price and then by age. At 1959 the order of 11:00:01 stands before the one of
    // 11:00:05 although it was added later, and 1961 comes last, which gives c, b, a.
    const std::uint32_t b = AddOwn("A", "1959", "2024/06/03 11:00:05");
    const std::uint32_t c = AddOwn("A", "1959", "2024/06/03 11:00:01");
    // These three orders have lower prices than the asks in the list, so any of them would take
    // the first place if the cache let it in.
    AddOwn("B", "1950", "2024/06/03 11:00:00");                 // a bid
    AddOwn("A", "1958", "2024/06/03 11:00:00", "1");            // a gateway order
    AddOwn("A", "1957", "2024/06/03 11:00:00", "0", "BRKB");    // another firm's
    ASSERT_TRUE(WaitFor([&] { return asks.GetRowCount() == 3; }));
    EXPECT_EQ(Ids(asks), (IdList{c, b, a}));

    // At 1958.5 the order drops below 1959 and moves from last place to first. The count stays at
    // 3 throughout, so the wait has to watch the first row instead.
    ASSERT_TRUE(Data().UpdateRow("Quote", a, {{"price", "1958.5"}}));
    ASSERT_TRUE(WaitFor([&] { return asks.RowAt(0).id == a; }));
    EXPECT_EQ(Ids(asks), (IdList{a, c, b}));

    // The order still exists on the server, but with another type_wks it no longer fits the cache.
    // An update can therefore remove a row just as a delete does.
    ASSERT_TRUE(Data().UpdateRow("Quote", c, {{"type_wks", "2"}}));
    ASSERT_TRUE(WaitFor([&] { return asks.GetRowCount() == 2; }));
    EXPECT_EQ(Ids(asks), (IdList{a, b}));

    ASSERT_TRUE(Data().DeleteRow("Quote", a));
    ASSERT_TRUE(WaitFor([&] { return asks.GetRowCount() == 1; }));
    EXPECT_EQ(Ids(asks), (IdList{b}));
}

TEST_F(OrderSidesSim, EntrySideSearchesItsLoadedList)
{
    ScopedTarget target({7});
    // Three bids and one ask: the ask is filtered out, which leaves the 3 rows awaited below. Two
    // bids share the top price 1953, and the one of 11:00:05 is the expected find because it is
    // older.
    AddOwn("B", "1950", "2024/06/03 11:00:09");
    const std::uint32_t best = AddOwn("B", "1953", "2024/06/03 11:00:05");
    AddOwn("B", "1953", "2024/06/03 11:00:07");
    AddOwn("A", "1960", "2024/06/03 11:00:00");
    QuoteEntrySide side(0, 0, manager);
    side.SetOwner(7);
    side.SetInstrument(QStringLiteral("GAZP")); // waits (bounded) for the list
    ASSERT_TRUE(WaitFor([&] { return side.Source().IsReady() && side.Source().GetRowCount() == 3; }));
    ASSERT_GE(side.FindOwnOrder(true), 0);
    EXPECT_EQ(side.loaded.id, best);
    EXPECT_EQ(side.loaded.price.ToText(), "1953.00000");
    // The copy sets currentNumber, and FindOwnOrder looks for that number before it falls back to
    // the best price. This is why the last search below still returns this order after a bid at
    // 1954 has arrived.
    side.CopyLoadedToCurrent();
    EXPECT_EQ(side.currentNumber, best);
    EXPECT_EQ(side.current.settl_pair, QStringLiteral("OWNR"));

    // A new own bid reaches the list and its dialog.
    target.recorder.Take();
    const std::uint32_t fresh = AddOwn("B", "1954", "2024/06/03 11:01:00");
    ASSERT_TRUE(WaitFor([&] { return side.Source().IndexOfId(fresh) >= 0; }));
    // The row and the message to the dialog are awaited separately, because finding the row in the
    // list does not prove that the message has been recorded yet.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() > 0; }, 5000));
    const auto posts = target.recorder.Take();
    EXPECT_EQ(posts[0].message, UM_ROWCHANGED);
    // An lparam of 0 stands for an added row; the single-order test below gets 1 for an update and
    // 2 for a delete.
    EXPECT_EQ(posts[0].lparam, 0);
    // The order being changed stays the one found, though a better one came.
    EXPECT_EQ(side.Source().GetRowId(side.FindOwnOrder(true)), best);
}

TEST_F(OrderSidesSim, SingleOrderSourceTellsItsOwnerOfEveryChange)
{
    ScopedTarget target({7});
    const std::uint32_t id = AddOwn("A", "1961", "2024/06/03 11:00:00");
    // A second ask on the same instrument shows that the source goes by order id: its row count
    // must stay at 1.
    AddOwn("A", "1962", "2024/06/03 11:00:00");
    SingleAskSource source(manager);
    source.Watch(id, 7);
    ASSERT_TRUE(WaitFor([&] { return source.IsReady() && source.GetRowCount() == 1; }));
    EXPECT_EQ(source.RowAt(0).id, id);
    ASSERT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() >= 1; }, 5000));
    // The message for the loaded row has to be waited for and removed, or it would satisfy the
    // wait for the update below.
    target.recorder.Take(); // the load's add

    ASSERT_TRUE(Data().UpdateRow("Quote", id, {{"qty", "5"}}));
    ASSERT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() >= 1; }, 5000));
    ASSERT_TRUE(Data().DeleteRow("Quote", id));
    // The recorder is not emptied after the update, so its message and that of the delete add up
    // to 2 and are then checked together, in order.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() >= 2; }, 5000));
    std::vector<std::intptr_t> changes;
    for (const auto& post : target.recorder.Take()) {
        EXPECT_EQ(post.message, UM_ROWCHANGED);
        // The wparam carries the address of the source, so an owner with more than one source can
        // tell which of them changed.
        EXPECT_EQ(post.wparam, reinterpret_cast<std::uintptr_t>(&source));
        changes.push_back(post.lparam);
    }
    EXPECT_EQ(changes, (std::vector<std::intptr_t>{1, 2}));
    EXPECT_EQ(source.GetRowCount(), 0);
}
