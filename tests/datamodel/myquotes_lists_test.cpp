// The order-entry quote lists on scripted events: own-order rows and their texts, the order
// dialogs' list (side, gate orders, change notices), the auction buy list, the orders window's
// order, the quantity lists' bounds and shared lifetime, and the asset-history status names.
#include "AllQuotes.h"
#include "AssetsHistoryItem.h"
#include "AuctionQuote.h"
#include "CacheTestSupport.h"
#include "MyQuoteItem.h"
#include "QuoteQtyCache.h"
#include "TradesTestSupport.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace cachetest;
using namespace tradetest;

namespace {

// Keeps every posted message; window 7 exists.
class PostRecorder final : public WindowTarget {
public:
    struct Sent {
        WindowId window;
        unsigned message;
        std::uintptr_t wparam;
        std::intptr_t lparam;
    };
    // Keeps the numbers of the message and drops the payload, which is destroyed on return.
    // Reporting true tells the sender that the post succeeded.
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload>) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back({window, message, wparam, lparam});
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId window) const override { return window == 7; }
    // The lparams of the posts so far (all must be UM_ROWCHANGED to window 7 about `cache`).
    std::vector<std::intptr_t> Take(const void* cache)
    {
        // The mutex covers `posts_` against a Post that arrives while the list is read and
        // emptied.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::intptr_t> out;
        for (const auto& p : posts_) {
            EXPECT_EQ(p.window, 7u);
            EXPECT_EQ(p.message, UM_ROWCHANGED);
            EXPECT_EQ(p.wparam, reinterpret_cast<std::uintptr_t>(cache));
            out.push_back(p.lparam);
        }
        // Emptying the list makes each Take return only the posts since the one before, so a test
        // can check one step at a time.
        posts_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Sent> posts_;
};

// The recorder is a member, so it exists before the constructor body installs it and is still
// there when the destructor takes it out. Tests declare this before their cache, so the cache is
// destroyed first, while the target is still in place.
struct ScopedPosts {
    ScopedPosts() { SetWindowTarget(&recorder); }
    ~ScopedPosts() { SetWindowTarget(nullptr); }
    PostRecorder recorder;
};

// A row in the order of CMyQuoteItem::FieldList.
struct MyQuote {
    std::string issue = "GAZP";
    const char* price = "101.5";
    const char* qty = "10";
    char paycond = 'T';
    std::uint8_t days = 0;
    std::string dcc = "KIV", pair = "BRKR";
    char side = 'B';
    // The defaults make a plain order that the list shows as "L  Day". A `typeWks` of 1 turns it
    // into a gate order.
    std::uint8_t allNon = 0, orderType = 1, catalyst = 1, typeWks = 0;
    const char* actPrice = "0";
    std::uint16_t leave = 1;

    // The order and width of each value must follow CMyQuoteItem::FieldList, because the bytes
    // carry no field names. A value added here without its reader shifts everything after it.
    Bytes Fields() const
    {
        Bytes b;
        b.c(issue);
        PutDecimal<BCD_PRICE>(b, price);
        PutDecimal<BCD_QUANTITY>(b, qty);
        PutDecimal<BCD_QUANTITY>(b, "0");
        b.u8(static_cast<std::uint8_t>(paycond)).u8(days).c(dcc).c(pair).u8(static_cast<std::uint8_t>(side)).c("memo");
        b.u8(allNon).u8(orderType).u8(catalyst);
        PutDecimal<BCD_PRICE>(b, actPrice);
        PutDecimal<BCD_AMOUNT>(b, "0");
        // `leave` goes out low byte first: 65000 is 0xFDE8, sent as E8 and then FD.
        b.c("RU000").u8(0).u32(0).u8(typeWks).u8(leave & 0xFF).u8(leave >> 8);
        PutTime(b, At(2024, 6, 3, 10));
        return b;
    }
};

// Puts a row id in front of the fields, as the reader expects, and lets the item's constructor
// read the rest.
CMyQuoteItem ReadMyQuote(const MyQuote& q)
{
    Bytes b = Bytes().u32(1);
    Bytes f = q.Fields();
    b.b.insert(b.b.end(), f.b.begin(), f.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()));
    reader.ReadRowId();
    CMyQuoteItem item(reader);
    EXPECT_FALSE(reader.Failed());
    // Failed() alone would not notice bytes left over at the end; the position shows that the item
    // read exactly what Fields() wrote.
    EXPECT_EQ(reader.Position(), b.b.size());
    return item;
}

class QuoteListsTest : public FakeLinkTest {};

using IdList = std::vector<std::uint32_t>;
using Changes = std::vector<std::intptr_t>;

} // namespace

TEST(MyQuoteItem, SettlementTextAndOrderKinds)
{
    // After reading, `dcc` holds the text to show and not the code that was sent. A day count
    // above 0 wins over the code, so 2 with "KIV" gives "2". With 0 days the code gives "K", and
    // an empty code gives "0".
    struct Settle {
        std::uint8_t days;
        const char* dcc;
        const char* text;
    } settles[] = {{0, "KIV", "K"}, {2, "KIV", "2"}, {0, "", "0"}, {3, "", "3"}};
    for (const Settle& s : settles) {
        MyQuote q;
        q.days = s.days;
        q.dcc = s.dcc;
        EXPECT_EQ(ReadMyQuote(q).dcc.toStdString(), s.text) << int(s.days) << s.dcc;
    }
    // The text joins three parts. Order type 0 with catalyst 1 is "M" and with catalyst 0 is "S";
    // types 1 and 2 give "L", with an "S" in front unless the catalyst is 1. Then `leave` adds IOC
    // for 0, Day for 1 and GTC for 65000, and `allNon` adds AON. The last case has a `leave` of 7,
    // which adds no word, so its text ends after "SL ". The price column stays empty for order
    // type 0.
    struct Kind {
        std::uint8_t orderType, catalyst, allNon;
        std::uint16_t leave;
        const char* kind;
        bool priceShown;
    } kinds[] = {
        {1, 1, 0, 1, "L  Day", true},  {1, 0, 1, 0, "SL  IOC AON", true}, {0, 1, 0, 65000, "M  GTC", false},
        {0, 0, 0, 1, "S  Day", false}, {2, 5, 0, 7, "SL ", true},
    };
    for (const Kind& k : kinds) {
        MyQuote q;
        q.orderType = k.orderType;
        q.catalyst = k.catalyst;
        q.allNon = k.allNon;
        q.leave = k.leave;
        const CMyQuoteItem item = ReadMyQuote(q);
        EXPECT_EQ(item.GetListColumnText(5, nullptr).toStdString(), k.kind);
        EXPECT_EQ(!item.GetListColumnText(3, nullptr).isEmpty(), k.priceShown) << k.kind;
    }
    MyQuote q;
    q.actPrice = "99";
    EXPECT_EQ(ReadMyQuote(q).GetListColumnText(4, nullptr), QString()); // catalyst 1: no activation price
    // GetColumnText shows the activation price that GetListColumnText leaves empty for the same
    // item. Prices keep five decimals, while the quantity below is shown without any.
    EXPECT_EQ(ReadMyQuote(q).GetColumnText(4), QStringLiteral("99.00000"));
    EXPECT_EQ(ReadMyQuote(q).GetColumnText(1), QStringLiteral("10"));
}

TEST_F(QuoteListsTest, OrderDialogListBySideAndGateOrders)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    ScopedPosts posts;
    QuoteListCache cache(manager);
    // The owner window is set before the filter, so the notices of the rows loaded by SetFilter's
    // request already have a target.
    cache.SetOwner(7);
    cache.SetFilter(QStringLiteral("GAZP"), QStringLiteral("B"), false);
    const OpenRequest open = link.Opens().back();
    EXPECT_EQ(open.table, "Quote");
    EXPECT_EQ(open.fields, CMyQuoteItem::FieldList);
    // The key is the issue, a 0x01 byte and the login firm; equal bounds ask for that one key. The
    // literal is split because B is a hex digit and would otherwise be read as part of the \x01
    // escape. The side is not in the key, so the other side's rows arrive too and the cache has to
    // drop them.
    EXPECT_EQ(open.lower, "GAZP\x01" "BRKA");
    EXPECT_EQ(open.upper, "GAZP\x01" "BRKA");
    Feed feed(manager, cache);
    feed.Begin();
    feed.ReplEnd();
    // Throws away the posts of the initial load, so the checks below see only the edits.
    posts.recorder.Take(&cache);

    MyQuote bid, ask, gate;
    ask.side = 'A';
    gate.typeWks = 1;
    feed.Add(1, bid.Fields());
    feed.Add(2, ask.Fields());  // the other side
    feed.Add(3, gate.Fields()); // hidden
    EXPECT_EQ(Ids(cache), (IdList{1}));
    // Three rows arrived but only one post was made: rows the filter drops cause no notice. The
    // lparam is 0 for an added row, 1 for a changed one and 2 for a removed one.
    EXPECT_EQ(posts.recorder.Take(&cache), (Changes{0}));
    bid.qty = "11";
    feed.Update(1, bid.Fields());
    EXPECT_EQ(posts.recorder.Take(&cache), (Changes{1}));
    // The server sends an update, but the row no longer passes the filter, so the list removes it
    // and the window gets a 2, not a 1.
    feed.Update(1, gate.Fields()); // became a gate order: leaves the list
    EXPECT_EQ(Ids(cache), IdList{});
    EXPECT_EQ(posts.recorder.Take(&cache), (Changes{2}));
    feed.Delete(2, ask.Fields()); // the other side: nothing
    EXPECT_EQ(posts.recorder.Take(&cache), Changes{});

    // Shown gate orders.
    cache.SetFilter(QStringLiteral("GAZP"), QString(), true);
    // The changed filter starts a new load, so the rows are sent again from the beginning. An
    // empty side takes both sides, and the last argument lets gate orders in, so this time ids 1
    // and 2 both stay.
    feed.Begin();
    feed.Add(1, gate.Fields());
    feed.Add(2, ask.Fields());
    feed.ReplEnd();
    EXPECT_EQ(Ids(cache), (IdList{1, 2}));
    feed.Delete(1, gate.Fields());
    EXPECT_EQ(Ids(cache), (IdList{2}));

    // Braces are needed here: with parentheses the line would declare a function and set no login
    // firm. With an empty firm the key uses "-" in its place.
    LoginFirmGuard noFirm{QString()};
    cache.SetFilter(QStringLiteral("SBER"), QString(), true);
    EXPECT_EQ(link.Opens().back().lower, "SBER\x01-");
}

TEST_F(QuoteListsTest, AuctionBuyListIgnoresSellsAndPostsOncePerChange)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    ScopedPosts posts;
    AuctionBuyQuoteCache cache(manager);
    // Attached before SetIssue, as the request goes out from there.
    cache.Attach(7);
    cache.SetIssue(QStringLiteral("AUC1"));
    EXPECT_EQ(link.Opens().back().lower, "AUC1\x01" "BRKA");
    EXPECT_EQ(link.Opens().back().keys, "issue_name, firm_name");
    Feed feed(manager, cache);
    feed.Begin();
    feed.ReplEnd();
    MyQuote buy, sell;
    buy.issue = sell.issue = "AUC1";
    // Sells are marked 'S' here, while the order dialog test marks the other side 'A'.
    sell.side = 'S';
    feed.Add(1, buy.Fields());
    feed.Add(2, sell.Fields());
    feed.Update(2, sell.Fields());
    feed.Update(1, buy.Fields());
    feed.Delete(2, sell.Fields());
    feed.Delete(1, buy.Fields());
    // Six events give three posts, all from the buy: added, changed, removed. The posts were not
    // emptied after ReplEnd, so this also shows that loading an empty list posts nothing.
    EXPECT_EQ(posts.recorder.Take(&cache), (Changes{0, 1, 2}));
    EXPECT_EQ(Ids(cache), IdList{});
}

TEST(AllQuotesRow, BidsBeforeAsksAndAStrictWeakOrderOnEveryKey)
{
    auto row = [](std::uint32_t id, const char* side, const char* price, const char* name, char quoteOrder) {
        AllQuotesRow r;
        r.id = id;
        r.type = QString::fromLatin1(side);
        r.price.SetText(price);
        r.act_price.SetText(price);
        r.issue_name = QString::fromLatin1(name);
        r.quoteOrderMark = quoteOrder;
        r.settl_pair = QString::fromLatin1(name).left(1);
        return r;
    };
    std::vector<AllQuotesRow> rows = {row(1, "A", "10", "B", 0), row(2, "B", "30", "A", 1), row(3, "A", "5", "C", 1),
                                      row(4, "B", "20", "A", 0), row(5, "B", "20", "D", 1)};
    // The sort key and direction are shared settings that Less reads, so they must be set before
    // sorting and must not change while a sort runs. Key 3 with direction 1 is the price,
    // ascending within each side.
    AllQuotesSort::Set(3, 1);
    std::vector<AllQuotesRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), AllQuotesRow::Less);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sorted[i].type, QStringLiteral("B"));
    // Ids 4 and 5 tie at 20, and std::sort does not keep the order of equal rows, so only the
    // third place is checked by id.
    EXPECT_EQ(sorted[2].id, 2u); // bids by price: 20, 20, 30
    EXPECT_EQ(sorted[3].id, 3u); // then asks: 5, 10
    EXPECT_EQ(sorted[4].id, 1u);

    // Strict weak order on every key and both directions.
    std::mt19937 random(5);
    // Few distinct values force many ties, which is where an ordering usually breaks. The seed is
    // fixed, so each run gets the same 20 rows, with ids 10 to 29.
    for (int n = 0; n < 20; ++n) {
        const char* sides[] = {"A", "B"};
        const char* prices[] = {"1", "2", "2", "7"};
        const char* names[] = {"A", "B", "C"};
        rows.push_back(row(10 + n, sides[random() % 2], prices[random() % 4], names[random() % 3],
                           static_cast<char>(random() % 2)));
    }
    // Three directions and twelve keys, each over all triples of the 25 rows: 36 times 15625
    // comparisons of three rows. std::sort has undefined behaviour if Less breaks one of these
    // rules for any setting.
    for (int d : {0, 1, -1}) {
        for (int k = 0; k <= 11; ++k) {
            AllQuotesSort::Set(k, d);
            auto less = AllQuotesRow::Less;
            for (const auto& a : rows) {
                EXPECT_FALSE(less(a, a));
                for (const auto& b : rows) {
                    if (less(a, b)) {
                        EXPECT_FALSE(less(b, a));
                    }
                    for (const auto& c : rows) {
                        if (less(a, b) && less(b, c)) {
                            EXPECT_TRUE(less(a, c)) << k << " " << d;
                        }
                        // Rows that compare equal must form groups: if a ties with b and b with c,
                        // then a must tie with c. Transitivity of less-than alone does not ensure
                        // this.
                        const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b);
                        if (ab && bc) {
                            EXPECT_TRUE(!less(a, c) && !less(c, a)) << k << " " << d;
                        }
                    }
                }
            }
        }
    }
    AllQuotesSort::Set(0, 0);
    // Key 0 with direction 0 sorts by issue name over the whole list, so bids and asks mix here
    // and do not form two blocks as they did above.
    std::sort(rows.begin(), rows.end(), AllQuotesRow::Less);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const AllQuotesRow& a, const AllQuotesRow& b) { return a.issue_name < b.issue_name; }));
}

TEST_F(QuoteListsTest, QuantityListBoundsAndSharedLifetime)
{
    // The bounds fix issue and side and leave the rest open: catalyst 0 to 255 and price 0 to
    // 99999999999.99999, joined by 0x01 bytes in the order of the key columns. An empty issue
    // still keeps its place, so the key then starts with the separator.
    struct Case {
        const char* name;
        int side;
        std::string low, high;
    } cases[] = {
        {"GAZP", QuoteQtyRow::Bid, std::string("GAZP\x01" "B\x01" "0\x01") + "0.00000",
         std::string("GAZP\x01" "B\x01" "255\x01") + "99999999999.99999"},
        {"", QuoteQtyRow::Ask, std::string("\x01" "A\x01" "0\x01") + "0.00000",
         std::string("\x01" "A\x01" "255\x01") + "99999999999.99999"},
    };
    for (const Case& c : cases) {
        // The cast gives both branches one type; the two classes are otherwise unrelated pointer
        // types to the conditional operator.
        QuoteQtyCache* list = c.side == QuoteQtyRow::Bid ? static_cast<QuoteQtyCache*>(new BidQtyCache(manager))
                                                         : new AskQtyCache(manager);
        list->SetIssue(QString::fromLatin1(c.name));
        list->OpenDynamic();
        const OpenRequest open = link.Opens().back();
        EXPECT_EQ(open.fields, "qty");
        EXPECT_EQ(open.keys, "issue_name,type,catalyst,price");
        EXPECT_EQ(open.lower, c.low);
        EXPECT_EQ(open.upper, c.high);
        EXPECT_EQ(list->QueryInterface(nullptr, nullptr), QuoteQtyCache::E_NOTIMPL_RESULT);
        // The list starts with one reference, so this call drops the last one and returns 0. The
        // pointer must not be used or deleted afterwards.
        EXPECT_EQ(list->Release(), 0);
    }

    // The last copy released on another thread: the list waits for its own thread.
    const std::size_t closes = link.Closes().size();
    // Adopt takes over the reference the new list starts with, so `ref` is its only owner and
    // moving it moves the whole lifetime.
    QtyListRef ref = QtyListRef::Adopt(new BidQtyCache(manager));
    ref->SetIssue(QStringLiteral("GAZP"));
    ref->OpenDynamic();
    // The reference moves into the lambda and then into `last`, which ends on the other thread, so
    // the final release happens there. `mutable` allows moving out of the capture, and join()
    // makes sure it is done before the checks.
    std::thread([moved = std::move(ref)]() mutable { QtyListRef last = std::move(moved); }).join();
    // Exactly one list waits, so the two released on this thread in the loop above were not
    // queued. No close has gone out yet either.
    EXPECT_EQ(QuoteQtyCache::ReleasedCount(), 1u);
    EXPECT_EQ(link.Closes().size(), closes);
    // Called on the list's own thread, this destroys the waiting list, and only then is its
    // request closed.
    QuoteQtyCache::DeleteReleased();
    EXPECT_EQ(QuoteQtyCache::ReleasedCount(), 0u);
    EXPECT_EQ(link.Closes().size(), closes + 1);
}

TEST(AssetsHistoryItem, StatusNames)
{
    const char* names[] = {"ASS_TS",     "ASS_CC",     "ASS_TS_CC",  "ASS_CC_WAC", "ASS_CC_WFB", "ASS_CC_NFB",
                           "ASS_CC_NTB", "ASS_CC_WMC", "ASS_CC_DVP", "ASS_CC_WCN", "ASS_CC_DCN", "ASS_CC_DWI",
                           "ASS_CC_WFI", "",           "DF",         "RF",         ""};
    // Codes 13 and 16 have no name and give an empty text, as does 255, which lies beyond the
    // table.
    for (int s = 0; s <= 16; ++s) EXPECT_EQ(CAssetsHistoryItem::StatusName(s).toStdString(), names[s]) << s;
    EXPECT_EQ(CAssetsHistoryItem::StatusName(255), QString());
    CAssetsHistoryItem item;
    item.opcode = 'w';
    item.status = 14;
    // The opcode is stored as 'w' but shown in upper case.
    EXPECT_EQ(item.GetColumnText(1), QStringLiteral("W"));
    EXPECT_EQ(item.GetColumnText(7), QStringLiteral("DF"));
    EXPECT_EQ(item.GetColumnText(0), QString());
}
