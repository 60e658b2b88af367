// The auction bid list's figures as the list draws them and the abbreviated quantities: in the
// program's number style ("1 900 000.00"), the same texts the order dialogs' edits show.
#include "AuctionQuote.h"
#include "CommonHelpers.h"

#include <gtest/gtest.h>

namespace {

BcdQuantity Qty(const char* text)
{
    BcdQuantity q;
    EXPECT_EQ(q.SetText(text), R_SUCCESS) << text;
    return q;
}

TEST(AuctionTexts, AbbreviatedQuantityIsGrouped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"3029179284", "3 029 179 284"}, // no round figure: every digit, grouped
        {"2500000", "2 500 T"},          // thousands, the figure grouped before the letter
        {"1234000", "1 234 T"},
        {"20000000", "20 M"},
        {"1000000000000", "1 000 000 M"},
        {"1500", "1 500"},
        {"999", "999"},
        {"0", "0"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(GroupedQtyAbbrev(Qty(in)), QString::fromUtf8(out)) << in;
}

TEST(AuctionTexts, BidListFiguresAreGrouped)
{
    struct Case {
        const char* price;
        const char* qty;
        const char* amount;
        const char* shownPrice; // no instrument known: the default precision of 4 decimals
        const char* shownQty;
        const char* shownAmount;
    } cases[] = {
        {"3400", "10", "34000", "3 400.0000", "10", "34 000.00"},
        {"1025.5", "1500", "1538250", "1 025.5000", "1 500", "1 538 250.00"},
        {"8.75", "120000", "120000000", "8.7500", "120 T", "120 000 000.00"},
        {"99.5", "7", "696.5", "99.5000", "7", "696.50"},
        {"0", "0", "0", "", "", ""}, // zero figures show nothing
    };
    for (const Case& c : cases) {
        AuctionQuoteItem bid;
        ASSERT_EQ(bid.price.SetText(c.price), R_SUCCESS);
        ASSERT_EQ(bid.qty.SetText(c.qty), R_SUCCESS);
        ASSERT_EQ(bid.max_asset.SetText(c.amount), R_SUCCESS);
        EXPECT_EQ(bid.GetAuctionListText(2, nullptr), QString::fromUtf8(c.shownPrice)) << c.price;
        EXPECT_EQ(bid.GetAuctionListText(3, nullptr), QString::fromUtf8(c.shownQty)) << c.qty;
        EXPECT_EQ(bid.GetAuctionListText(4, nullptr), QString::fromUtf8(c.shownAmount)) << c.amount;
        // The plain cell text stays as the figures are, blanks removed.
        EXPECT_EQ(bid.GetAuctionColumnText(4, nullptr), QString::fromUtf8(c.shownAmount).remove(u' ')) << c.amount;
    }
}

} // namespace
