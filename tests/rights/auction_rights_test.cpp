// The auction participation rights: what Apply sends for queued sellers and purchase bars, the key
// bounds of the rights lists, the request body's bytes and the queue that holds a firm once.
#include "AuctionRightsDlg.h"

#include "MsgRecord.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RightsApply, RequestsForQueuedFirms)
{
    struct Case {
        const char* what;
        bool bar;   // queued as purchase bar (else as seller)
        bool other; // also queued in the other list
        std::optional<ExistingRight> existing;
        char action;
        std::uint32_t id;
        char sale, purchase;
    };
    const Case table[] = {
        {"new seller", false, false, std::nullopt, 'N', 0, 'Y', 'Y'},
        {"new bar", true, false, std::nullopt, 'N', 0, 'N', 'N'},
        {"bar and seller", true, true, std::nullopt, 'N', 0, 'Y', 'N'},
        {"existing bar keeps its sale", true, false, ExistingRight{7, 'Y', 'Y'}, 'U', 7, 'Y', 'N'},
        {"existing seller keeps its purchase", false, false, ExistingRight{8, 'N', 'N'}, 'U', 8, 'Y', 'N'},
        {"existing seller also bar", false, true, ExistingRight{9, 'N', 'Y'}, 'U', 9, 'Y', 'N'},
    };
    for (const Case& c : table) {
        const RightRequest r = c.bar ? PlanPurchaseBar(5, QStringLiteral("ROSN"), 11, QStringLiteral("ROOT"), c.other, c.existing)
                                     : PlanSeller(5, QStringLiteral("ROSN"), 11, QStringLiteral("ROOT"), c.other, c.existing);
        EXPECT_EQ(r.action, c.action) << c.what;
        EXPECT_EQ(r.id, c.id) << c.what;
        EXPECT_EQ(r.sale, c.sale) << c.what;
        EXPECT_EQ(r.purchase, c.purchase) << c.what;
        EXPECT_EQ(r.issueId, 5u);
        EXPECT_EQ(r.firmId, 11u);
    }
}

TEST(RightsApply, BoundsAndBody)
{
    EXPECT_EQ(RightBound(5, 'Y'), std::string("5\x01Y"));
    EXPECT_EQ(RightBound(4294967295u, 'N'), std::string("4294967295\x01N"));

    const RightRequest r{'U', 0x01020304, 5, QStringLiteral("ROSN"), 11, QStringLiteral("ROOT"), 'Y', 'N'};
    const MsgRightSale body = RightSaleBody(r);
    MsgRecord rec;
    ASSERT_EQ(PackMsgRightSale(rec, body), 0);
    // "144c4c11": action, id, issue id, issue name with its NUL, firm id, firm name with its NUL, flags.
    const std::uint8_t expected[] = {'U', 4, 3, 2, 1, 5, 0, 0, 0, 'R', 'O', 'S', 'N', 0, 11, 0, 0, 0,
                                     'R', 'O', 'O', 'T', 0, 'Y', 'N'};
    ASSERT_EQ(rec.length, sizeof expected);
    EXPECT_EQ(std::memcmp(rec.body, expected, sizeof expected), 0);
}

TEST(RightsQueue, HoldsAFirmOnceAndKeepsItsRefusal)
{
    PendingRightsCache queue;
    EXPECT_TRUE(queue.Add(11, QStringLiteral("ROOT"), 5, QStringLiteral("ROSN")));
    EXPECT_FALSE(queue.Add(11, QStringLiteral("ROOT"), 5, QStringLiteral("ROSN")));
    EXPECT_TRUE(queue.Add(3, QStringLiteral("CITX"), 5, QStringLiteral("ROSN")));
    ASSERT_EQ(queue.Rows().size(), 2u);
    EXPECT_EQ(queue.Rows().front().orderKey, QStringLiteral("CITX")) << "ordered by firm";
    queue.Mark(QStringLiteral("ROOT"), 'N', QStringLiteral("Refused"));
    EXPECT_EQ(queue.Rows().back().mark, 'N');
    EXPECT_EQ(queue.Rows().back().text3, QStringLiteral("Refused"));
    queue.Remove(QStringLiteral("CITX"));
    EXPECT_FALSE(queue.Has(QStringLiteral("CITX")));
    queue.Empty();
    EXPECT_TRUE(queue.Rows().empty());
}
