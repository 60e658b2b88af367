// The stored list of visible tabs and the plans the strips build from it, without widgets.
#include "TabEntry.h"
#include "TabPages.h"

#include <gtest/gtest.h>

namespace {

// The blanks are part of a title. Tokens are compared whole, so the same word with other blanks
// counts as a different title.
const QString News = QStringLiteral("  News  ");
const QString Trades = QStringLiteral("  Trades  ");
const QString Instruments = QStringLiteral("  Instruments  ");

// The order matters: the expected create lists below follow this table order, while labels follow
// the stored string.
QStringList Factory() { return {QStringLiteral("  A  "), Instruments, News, Trades}; }

struct PlanCase {
    const char* name;
    QString stored;
    QStringList create;
    QStringList labels;
};

TEST(TabList, SplitKeepsBlanksAndEmptyTokens)
{
    // A null string gives no tokens at all, unlike the empty tokens kept around the commas below.
    EXPECT_TRUE(TabList::Split(QString()).isEmpty());
    EXPECT_EQ(TabList::Split(QStringLiteral("  News  ,  Trades  ")), (QStringList{News, Trades}));
    EXPECT_EQ(TabList::Split(QStringLiteral(",x,")), (QStringList{"", "x", ""}));
}

TEST(TabList, FormatEnclosesInApostrophes)
{
    EXPECT_EQ(TabList::Format({}), QString());
    // One pair of apostrophes encloses the whole joined list, not each title; an empty list gets
    // none.
    EXPECT_EQ(TabList::Format({News}), QStringLiteral("'  News  '"));
    EXPECT_EQ(TabList::Format({News, Trades}), QStringLiteral("'  News  ,  Trades  '"));
}

TEST(TabList, OldTitleIsRenamedEverywhere)
{
    EXPECT_EQ(TabList::RenameOldTitles(QStringLiteral("  News  ,  Issues  ")),
              QStringLiteral("  News  ,  Instruments  "));
    // Only the exact old title with its blanks.
    EXPECT_EQ(TabList::RenameOldTitles(QStringLiteral(" Issues ")), QStringLiteral(" Issues "));
}

TEST(TabList, PlanTable)
{
    // In "blanks matter" the first token is News without its blanks, so it matches no table title
    // and only Trades is planned. In "reverse order" the two lists differ: pages are created in
    // table order, labels are placed as stored.
    const PlanCase cases[] = {
        {"empty shows all in table order", QString(), Factory(), Factory()},
        {"stored order wins", News + "," + Trades, {News, Trades}, {News, Trades}},
        {"reverse order", Trades + "," + News, {News, Trades}, {Trades, News}},
        {"blanks matter", QStringLiteral("News,  Trades  "), {Trades}, {Trades}},
        {"unknown tokens skipped", QStringLiteral("  Nope  ,") + News, {News}, {News}},
        {"duplicate keeps first place", News + "," + Trades + "," + News, {News, Trades}, {News, Trades}},
        {"substring only is not a tab", QStringLiteral("xx  News  xx"), {}, {}},
        {"nothing matches", QStringLiteral("garbage"), {}, {}},
    };
    for (const PlanCase& c : cases) {
        const TabList::Plan plan = TabList::PlanTabs(Factory(), c.stored);
        EXPECT_EQ(plan.create, c.create) << c.name;
        EXPECT_EQ(plan.labels, c.labels) << c.name;
    }
}

TEST(TabList, PlanNeverExceedsTheLabelLimit)
{
    QStringList factory;
    for (int i = 0; i < 100; ++i)
        factory.push_back(QStringLiteral(" T%1 ").arg(i));
    // All 100 titles are distinct and known to the table, so only the limit can shorten the plan.
    const TabList::Plan plan = TabList::PlanTabs(factory, factory.join(QLatin1Char(',')));
    EXPECT_EQ(plan.labels.size(), kMaxTabLabels);
    EXPECT_EQ(plan.create.size(), kMaxTabLabels);
}

TEST(TabList, RebuildRemovesCreatesAndOrders)
{
    // Existing: News, Trades, A. The dialog keeps Trades, adds Instruments, drops News and A.
    const TabList::Rebuild r = TabList::PlanRebuild(Factory(), {News, Trades, QStringLiteral("  A  ")},
                                                    {Trades, Instruments, Trades, QStringLiteral("  bogus  ")});
    // Removals follow the order of the existing list, News before A, although the table has A
    // first.
    EXPECT_EQ(r.remove, (QStringList{News, QStringLiteral("  A  ")}));
    // Four titles were asked for; the second Trades and the unknown one are dropped. The assert
    // also guards the indexing below.
    ASSERT_EQ(r.labels.size(), 2u);
    EXPECT_EQ(r.labels[0].title, Trades);
    // Trades already has a tab and is only placed again; Instruments has none yet, so its label
    // asks for creation.
    EXPECT_FALSE(r.labels[0].create);
    EXPECT_EQ(r.labels[1].title, Instruments);
    EXPECT_TRUE(r.labels[1].create);
}

TEST(TabOrderFormat, RoundTripAndByteLayout)
{
    const QByteArray bytes = TabOrderFormat::Encode({QStringLiteral("ab"), QStringLiteral(" c")});
    // Two bytes per character, low byte first. Each title takes 4 bytes plus a 2-byte zero, and
    // one more zero unit closes the list: 6 + 6 + 2 = 14. The explicit length is needed because
    // the literal contains zeros.
    EXPECT_EQ(bytes, QByteArray("a\0b\0\0\0 \0c\0\0\0\0\0", 14));
    EXPECT_EQ(TabOrderFormat::Decode(bytes), (QStringList{"ab", " c"}));
    // Cyrillic letters have a non-zero high byte, which the ASCII titles above don't exercise.
    const QStringList titles{News, QString::fromUtf8("  Котировки  ")};
    EXPECT_EQ(TabOrderFormat::Decode(TabOrderFormat::Encode(titles)), titles);
}

TEST(TabOrderFormat, ShortOrUnterminatedBlocks)
{
    EXPECT_TRUE(TabOrderFormat::Decode(QByteArray()).isEmpty());
    EXPECT_TRUE(TabOrderFormat::Decode(QByteArray("a\0\0", 3)).isEmpty()); // 3 bytes or less: none
    // The last unit closes the list and is never read as a title's end.
    EXPECT_TRUE(TabOrderFormat::Decode(QByteArray("a\0\0\0", 4)).isEmpty());
    // Two bytes more than the block above: now the first zero unit ends the title and the second
    // closes the list.
    EXPECT_EQ(TabOrderFormat::Decode(QByteArray("a\0\0\0\0\0", 6)), QStringList{"a"});
    // A title without its zero before the end is not taken.
    EXPECT_EQ(TabOrderFormat::Decode(QByteArray("a\0\0\0b\0c\0", 8)), QStringList{"a"});
}

TEST(TabTables, TitlesKeepTheirBlanks)
{
    const QStringList upper = UpperTabTitles();
    ASSERT_EQ(upper.size(), 20);
    // The blanks differ from title to title, for example two at the end here and one in the next.
    // Evening them out in the table would stop stored lists from matching, as tokens are compared
    // with their blanks.
    EXPECT_EQ(upper[0], QStringLiteral("  Quote Retrieval  "));
    EXPECT_EQ(upper[1], QStringLiteral("  Aggregated Orders "));
    EXPECT_EQ(upper[19], QStringLiteral("  Legal Limits  "));
    const QStringList lower = LowerTabTitles();
    ASSERT_EQ(lower.size(), 15);
    EXPECT_EQ(lower[0], QStringLiteral(" Quote Update  "));
    EXPECT_EQ(lower[3], QStringLiteral(" Trade Report "));
    EXPECT_EQ(lower[4], QStringLiteral(" Repo Report "));
    EXPECT_EQ(FindUpperTab(QStringLiteral("  Legal Limits  "))->command, 0);
}

} // namespace
