/*
 * Checks which service a request goes to, the text and bytes of core commands, and the collecting
 * of a long help list page by page. A route depends on where the request started and on bits of
 * its type word. The pager works in turns: NextCommand gives the request for the current position,
 * and Feed takes the result code and the reply and says whether to ask again. Only then does Items
 * hold the names split at commas.
 */
#include "CoreCommandBody.h"
#include "RequestRoute.h"

#include <gtest/gtest.h>

TEST(RequestRoute, ByTypeWordBits)
{
    using S = RequestService;
    using O = RequestOrigin;
    struct Case
    {
        O origin;
        std::uint32_t type;
        RequestRoute route;
    };
    // Bit 0x4 is decisive for every origin. Without it, only the order dialog looks further: 0x8
    // and 0x800 together give 22, anything less gives 24. 0xFFFFFFFB has every bit but 0x4, so it
    // gives 22, and the extra bits do not matter.
    const Case cases[] = {
        {O::OrderDialog, 0x4, {S::CheckServer, 2070, true}},
        {O::OrderDialog, 0x4 | 0x8 | 0x800, {S::CheckServer, 2070, true}}, // 0x4 wins
        {O::OrderDialog, 0x8 | 0x800, {S::BackServer, 22, false}},
        {O::OrderDialog, 0x8, {S::BackServer, 24, false}},   // both bits are needed
        {O::OrderDialog, 0x800, {S::BackServer, 24, false}},
        {O::OrderDialog, 0x0, {S::BackServer, 24, false}},
        {O::OrderDialog, 0xFFFFFFFB, {S::BackServer, 22, false}},
        {O::QuickOrder, 0x4, {S::CheckServer, 2070, true}},
        {O::QuickOrder, 0x8 | 0x800, {S::BackServer, 22, false}},
        {O::QuickOrder, 0x0, {S::BackServer, 22, false}},
        {O::TradeReport, 0x4, {S::CheckServer, 2053, true}},
        {O::TradeReport, 0x8 | 0x800, {S::BackServer, 5, false}},
        {O::TradeReport, 0x0, {S::BackServer, 5, false}},
    };
    for (const auto& c : cases) {
        const RequestRoute r = RouteRequest(c.origin, c.type);
        EXPECT_EQ(r, c.route) << "origin " << int(c.origin) << " type " << std::hex << c.type;
    }
}

TEST(CoreCommandBody, TextsAndBody)
{
    EXPECT_EQ(CoreCommandText("help 15"), "core help 15");
    // JoinCoreCommand adds no "core" in front and keeps the arguments in the order given.
    EXPECT_EQ(JoinCoreCommand("list_rights", {"B", "A"}), "list_rights B A");
    EXPECT_EQ(RevokeFirmIssueQuotesCommand("FIRM1", "ISS"), "core revoke_firm_quotes FIRM1 ISS");
    EXPECT_EQ(RevokeIssueQuotesCommand("ISS"), "core revoke_issue_quotes ISS");
    EXPECT_EQ(RevokeFirmLimitsCommand("F"), "core revoke_firm_limits F");

    std::vector<std::uint8_t> body;
    ASSERT_EQ(PackCoreCommandBody(body, "core x"), Result{0});
    EXPECT_EQ(body, (std::vector<std::uint8_t>{'c', 'o', 'r', 'e', ' ', 'x', 0}));
    std::string text;
    ASSERT_EQ(UnpackCoreCommandBody(body.data(), std::uint32_t(body.size()), text), Result{0});
    EXPECT_EQ(text, "core x");
    // Three bytes hold "cor" and no NUL, so the text has no end.
    EXPECT_EQ(UnpackCoreCommandBody(body.data(), 3, text), R_BODY_TOO_SHORT);
    EXPECT_EQ(PackCoreCommandBody(body, std::string("a\0b", 3)), R_BAD_VALUE);
}

namespace {
std::u16string Page(int total, int pos, const std::u16string& text)
{
    char head[16];
    // Two numbers, right-aligned in five characters each, make the ten-character head: 25 and 16
    // give "   25   16".
    std::snprintf(head, sizeof head, "%5d%5d", total, pos);
    return std::u16string(head, head + 10) + text;
}
} // namespace

TEST(HelpListPager, CollectsPagesAndSplitsAtCommas)
{
    HelpListPager pager;
    EXPECT_EQ(pager.NextCommand(), "help 0");
    // The page brings 16 characters, so the next request starts at 16. It ends inside a name,
    // which is why the text may be split at commas only once the pages are joined.
    EXPECT_EQ(pager.Feed(0, Page(25, 0, u"refresh,recalc_B")), HelpListPager::State::NeedPage);
    EXPECT_EQ(pager.NextCommand(), "help 16");
    // 16 + 12 = 28 is no longer below the total of 25, so the list is complete.
    EXPECT_EQ(pager.Feed(0, Page(25, 16, u"Q,grnt_clear")), HelpListPager::State::Done);
    EXPECT_EQ(pager.Items(), (std::vector<std::u16string>{u"refresh", u"recalc_BQ", u"grnt_clear"}));
}

TEST(HelpListPager, PositionMismatchIsAnErrorAndLeavesNoList)
{
    HelpListPager pager;
    ASSERT_EQ(pager.Feed(0, Page(25, 0, u"abcdefghijklmno")), HelpListPager::State::NeedPage);
    EXPECT_EQ(pager.NextCommand(), "help 15");
    const std::u16string bad = Page(25, 10, u"xyz");
    EXPECT_EQ(pager.Feed(0, bad), HelpListPager::State::Failed);
    // The position in the reply comes first and the expected one in brackets, followed by the
    // whole reply with its head.
    EXPECT_EQ(pager.ErrorText(), u"Bad pos 10 (15) " + bad);
    EXPECT_TRUE(pager.Items().empty());
}

TEST(HelpListPager, EndsOnRefusalShortReplyOrAPageWithNothingNew)
{
    {
        HelpListPager pager;
        // A result other than 0 ends the paging, and the text that came with it is ignored.
        EXPECT_EQ(pager.Feed(3, Page(25, 0, u"a,b")), HelpListPager::State::Done);
        EXPECT_TRUE(pager.Items().empty());
    }
    {
        HelpListPager pager;
        ASSERT_EQ(pager.Feed(0, Page(100, 0, u"a,b")), HelpListPager::State::NeedPage);
        // Nine characters are too few for the head; what was collected before is kept.
        EXPECT_EQ(pager.Feed(0, u"123456789"), HelpListPager::State::Done);
        EXPECT_EQ(pager.Items(), (std::vector<std::u16string>{u"a", u"b"}));
    }
    {
        // An empty page (exactly ten characters) would repeat the same request for ever.
        HelpListPager pager;
        ASSERT_EQ(pager.Feed(0, Page(100, 0, u"a,b")), HelpListPager::State::NeedPage);
        EXPECT_EQ(pager.Feed(0, Page(100, 3, u"")), HelpListPager::State::Done);
        EXPECT_EQ(pager.Position(), 3);
        EXPECT_EQ(pager.Items(), (std::vector<std::u16string>{u"a", u"b"}));
    }
}
