// The list pane: what it hands its embedded list, what it reads through it, and how it shows a table.
#include "ListPane.h"

#include "ColumnSets.h"
#include "Controls.h"
#include "Pickers.h" // AllSettlPairCurrencyCache: a small table to show
#include "CacheTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace cachetest;

namespace {

// Builds panes over a NameColumnSet and checks that pane and embedded list share columns, menu
// flags, font and settings key. The last test adopts a table, creates the pane inside a host,
// feeds rows through the fake link and looks at the list's model and row count. There the table
// has to be adopted before Create, since Create is what opens it.
class ListPaneTest : public FakeLinkTest {};

TEST_F(ListPaneTest, TheListTakesTheStyleWithoutTheDropTargetBitAndTheColumnSet)
{
    // Only bit 0x2 is held back from the list: 0x33 arrives there as 0x31, and 0x2 as 0.
    for (std::uint32_t style : {0x2u, 0x33u, 0x0u}) {
        CListPaneWnd pane(new NameColumnSet, style);
        EXPECT_EQ(pane.GetFlags(), style);
        EXPECT_EQ(pane.GetList()->GetFlags(), style & ~0x2u);
        EXPECT_EQ(pane.GetList()->GetColumns(), pane.GetColumns());
        EXPECT_EQ(pane.GetList()->parentWidget(), &pane);
        EXPECT_EQ(ControlId(pane.GetList()), kListChildId);
    }
}

TEST_F(ListPaneTest, MenuFlagsFontAndSettingsKeyAreTheLists)
{
    CListPaneWnd pane(new NameColumnSet, 0);
    pane.SetMenuFlags(0x80);
    EXPECT_EQ(pane.GetList()->GetMenuFlags(), 0x80u);
    // Writing from the list's side as well shows the pane reads the list's value and keeps no
    // stale copy.
    pane.GetList()->SetMenuFlags(0x5);
    EXPECT_EQ(pane.GetMenuFlags(), 0x5u);
    EXPECT_EQ(&pane.GetRateMenu(), &pane.GetList()->GetRateMenu());
    EXPECT_EQ(pane.GetSettingsKey(), pane.GetList()->GetSettingsKey());
    LogFont font;
    font.height = -23;
    font.faceName = QStringLiteral("DejaVu Sans");
    pane.GetList()->SetWindowFont(&font);
    EXPECT_EQ(pane.GetLogFont(), font);
}

TEST_F(ListPaneTest, CreateShowsTheTableAndOpensAnOwnTable)
{
    QWidget host;
    host.resize(300, 200);
    CListPaneWnd* pane = new CListPaneWnd(new NameColumnSet, 0x2);
    auto table = std::make_unique<AllSettlPairCurrencyCache>(manager);
    // The raw pointer is taken first because the move below empties the unique_ptr.
    AllSettlPairCurrencyCache* cache = table.get();
    pane->AdoptTable(std::move(table));
    const std::size_t opens = link.Opens().size();
    pane->Create(&host, 1000, ListPaneRectInFrame(QRect(10, 10, 200, 150)));
    ASSERT_EQ(link.Opens().size(), opens + 1); // not open yet: opened Dynamic
    // The frame takes 2 pixels at the left and top and 3 at the right and bottom: 200 by 150
    // becomes 195 by 145.
    EXPECT_EQ(pane->geometry(), QRect(12, 12, 195, 145));
    EXPECT_EQ(GetDlgItem(&host, 1000), pane);
    EXPECT_EQ(pane->GetList()->GetModel(), cache);

    Load(*cache, {{1, Bytes().c("P1").c("RUB")}, {2, Bytes().c("P2").c("USD")}});
    QApplication::processEvents();
    EXPECT_EQ(pane->GetList()->GetRowCount(), 2);
    host.show();
    QApplication::processEvents();
    const QImage shot = host.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    shot.save(QStringLiteral(TEST_OUTPUT_DIR "/list_pane.png"));
    // The host deletes the pane, which lets go of its table before deleting it.
}

} // namespace
