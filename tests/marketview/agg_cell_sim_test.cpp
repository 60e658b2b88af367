// One aggregated-orders cell against the simulated Data Server: the instrument box lists the
// instruments by name, picking one names it and shows its ladder, and a dropped instrument is named
// in the box as well; the ladder keeps its issue line in the middle, with blank rows above few
// asks, and its menu offers the views, the indicator and, for a bond, price or yield.
#include "AggLadderModel.h"
#include "AggOrdersWnd.h"
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "ColumnSet.h"
#include "DropAcceptTable.h"
#include "IssueCache.h"
#include "IssueNameCache.h"
#include "LookupCaches.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "Menus.h"
#include "PairsTestSupport.h"
#include "Profile.h"
#include "ResourceIds.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class AggCellSim : public pairstest::SimFixture {
public:
    void SetUp() override
    {
        pairstest::SimFixture::SetUp();
        issues = std::make_unique<FilteredIssueCache>(false, true, manager);
        nonAuction = std::make_unique<NonAuctionIssueCache>(manager);
        nonAuction->OpenDynamic();
        routed = std::make_unique<RoutedIssueNameCache>(manager);
        ASSERT_TRUE(WaitFor([&] { return issues->IsReady() && nonAuction->IsReady() && routed->IsReady(); }));
        theIssueCache = issues.get();
        theNonAuctionIssueCache = nonAuction.get();
        theRoutedIssueNameCache = routed.get();
    }
    void TearDown() override
    {
        theIssueCache = nullptr;
        theNonAuctionIssueCache = nullptr;
        theRoutedIssueNameCache = nullptr;
        routed.reset();
        nonAuction.reset();
        issues.reset();
        pairstest::SimFixture::TearDown();
    }

    static CFEDataObject Dropped(const char* issue)
    {
        CFEDataObject data;
        data.tableName = QStringLiteral("Issue");
        data.classTag = QStringLiteral("class_CMMItem");
        data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
        data.AddRows(1);
        data.SetString(data.FindColumn(QStringLiteral("issue_name")), 0, issue);
        return data;
    }

    std::unique_ptr<FilteredIssueCache> issues;
    std::unique_ptr<NonAuctionIssueCache> nonAuction;
    std::unique_ptr<RoutedIssueNameCache> routed;
};

} // namespace

TEST_F(AggCellSim, TheInstrumentBoxNamesEveryInstrumentAndTheChosenOne)
{
    CAggsWnd cell(&manager);
    cell.resize(300, 400);
    cell.Create();
    QApplication::processEvents();
    LookupComboBoxBase* combo = cell.Header()->Combo();
    ASSERT_NE(combo, nullptr);
    std::int32_t rows = 0;
    {
        DSLockGuard lock(manager);
        rows = nonAuction->GetRowCount();
    }
    ASSERT_GT(rows, 2);
    ASSERT_EQ(combo->count(), rows);
    for (int i = 0; i < combo->count(); ++i) EXPECT_FALSE(combo->itemText(i).isEmpty()) << i;

    // The user picks SBER in the box: the cell takes it and the box names it.
    const int sber = combo->findText(QStringLiteral("SBER"));
    ASSERT_GE(sber, 0);
    combo->setCurrentIndex(sber);
    emit combo->activated(sber);
    EXPECT_EQ(cell.Header()->Instrument(), QStringLiteral("SBER"));
    EXPECT_EQ(cell.Cache()->GetInstrument(), QStringLiteral("SBER"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("SBER"));
    EXPECT_EQ(cell.Header()->CurrencyText(), QStringLiteral("RUB"));

    // A dropped instrument is named in the box too, also after a refill of the list.
    CFEDataObject gazp = Dropped("GAZP");
    EXPECT_EQ(cell.ConsumeData(gazp, 0, 0), 1);
    EXPECT_EQ(cell.Header()->Instrument(), QStringLiteral("GAZP"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("GAZP"));
    cell.Header()->RefillCombo();
    EXPECT_EQ(combo->count(), rows);
    EXPECT_EQ(combo->currentText(), QStringLiteral("GAZP"));
}

TEST(AggLadderLayout, BlankRowsCentreTheIssueLine)
{
    struct Case {
        int visible, asks, rows;
        bool centred;
        int first;
        AggLadderLayout want;
    };
    const Case cases[] = {
        {20, 2, 5, true, 7, {8, 0}},     // two asks in 20 rows: 8 blank rows, the issue line 11th
        {20, 15, 30, true, 0, {0, 5}},   // more asks than half the window: no blank rows
        {20, 15, 18, true, 0, {0, 0}},   // never past the last row
        {21, 3, 7, true, 4, {7, 0}},     // an odd window
        {20, 2, 30, false, 6, {8, 6}},   // not centred: the first row stays
        {20, 12, 40, false, 30, {0, 20}}, // ... within the rows
    };
    for (const Case& c : cases) {
        const AggLadderLayout got = LayoutAggLadder(c.visible, c.asks, c.rows, c.centred, c.first);
        EXPECT_EQ(got.blank, c.want.blank) << c.visible << "/" << c.asks;
        EXPECT_EQ(got.first, c.want.first) << c.visible << "/" << c.asks;
    }
}

TEST_F(AggCellSim, TheLadderCentresItsIssueLineAndOffersTheViewSwitches)
{
    CAggsWnd cell(&manager);
    cell.resize(300, 420);
    cell.Create();
    cell.show();
    QApplication::processEvents();
    cell.SelectIssue(QStringLiteral("GAZP"));
    AggQuoteCache* cache = cell.Cache();
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return cache->IsReady() && cache->AskCount() == 3 && cache->GetRowCount() == 7;
    }));
    cell.CentreLadder();
    QApplication::processEvents();
    CFEListWnd* list = cell.Ladder();
    AggLadderModel* ladder = cell.LadderModel();
    const int visible = list->ClientRect().height() / list->GetRowHeight();
    ASSERT_GT(visible, 10);
    // The issue line (display row B + 3) sits in the middle of the window, under blank rows.
    EXPECT_EQ(ladder->BlankRows(), visible / 2 - 3);
    EXPECT_EQ(list->GetFirstRow(), 0);
    EXPECT_EQ(list->GetRowCount(), 7 + ladder->BlankRows());
    {
        DSLockGuard lock(manager);
        ASSERT_TRUE(ladder->SelectRow(0));
        QString text;
        ladder->GetListCellText(1, text, nullptr);
        EXPECT_TRUE(text.isEmpty());
        ASSERT_TRUE(ladder->SelectRow(ladder->BlankRows()));
        ladder->GetListCellText(1, text, nullptr);
        EXPECT_EQ(text, QStringLiteral("1962.39"));
        EXPECT_EQ(ladder->GetRowColor(0), -1);
        EXPECT_EQ(ladder->GetRowColor(ladder->BlankRows() + 3), cache->GetRowColor(3));
    }
    // Home lands on the first ask, never on a blank row.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(list, &home);
    EXPECT_EQ(list->GetCurrentRow(), ladder->BlankRows());

    // A smaller window: fewer blank rows, the issue line still in the middle.
    cell.resize(300, 250);
    QApplication::processEvents();
    const int smaller = list->ClientRect().height() / list->GetRowHeight();
    EXPECT_EQ(ladder->BlankRows(), std::max(0, smaller / 2 - 3));
    EXPECT_EQ(ladder->BlankRows() + 3 - list->GetFirstRow(), smaller / 2);

    // The context menu: both views (GAZP is routable) and the indicator switch.
    QMenu menu;
    AppendMenuItem(&menu, 57607, QStringLiteral("&Print..."));
    list->AdjustContextMenu(&menu);
    EXPECT_NE(FindMenuItem(&menu, 1124), nullptr);
    EXPECT_NE(FindMenuItem(&menu, 1125), nullptr);
    EXPECT_NE(FindMenuItem(&menu, 1126), nullptr);
    EXPECT_EQ(FindMenuItem(&menu, 1266), nullptr); // no bond
    EXPECT_TRUE(QueryCommand(*list, 1125).checked);
    EXPECT_FALSE(QueryCommand(*list, 1124).checked);
    EXPECT_TRUE(QueryCommand(*list, 1126).checked);
    ASSERT_TRUE(ExecuteCommand(*list, 1126));
    EXPECT_FALSE(cell.Header()->ShowsIndicator());
    ASSERT_TRUE(ExecuteCommand(*list, 1124));
    EXPECT_EQ(cache->GetView(), AggQuoteCache::QuoteView);
    EXPECT_TRUE(QueryCommand(*list, 1124).checked);

    // A bond: Price and Yield follow "&Print...".
    cell.SelectIssue(QStringLiteral("OFZ2601"));
    QMenu bond;
    AppendMenuItem(&bond, 57607, QStringLiteral("&Print..."));
    AppendMenuItem(&bond, 57634, QStringLiteral("&Copy"));
    list->AdjustContextMenu(&bond);
    // (A quick-order item may come first, when the current row is another firm's quote by then.)
    const QList<QAction*> items = bond.actions();
    qsizetype print = 0;
    while (print < items.size() && CommandIdOf(items[print]) != 57607u) ++print;
    ASSERT_GE(items.size(), print + 5);
    EXPECT_TRUE(items[print + 1]->isSeparator());
    EXPECT_EQ(CommandIdOf(items[print + 2]), 1267u);
    EXPECT_EQ(CommandIdOf(items[print + 3]), 1266u);
    EXPECT_EQ(CommandIdOf(items[print + 4]), 57634u);
    ASSERT_TRUE(ExecuteCommand(*list, 1266));
    EXPECT_TRUE(cache->GetYieldMode());
    EXPECT_TRUE(QueryCommand(*list, 1266).checked);
    ASSERT_TRUE(ExecuteCommand(*list, 1267));
    EXPECT_FALSE(cache->GetYieldMode());
}

// Copy in the ladder takes what the current row shows: a quote as the quote lists copy it, the issue
// line as its instrument; the blank rows of a cell without an instrument offer nothing to copy.
TEST_F(AggCellSim, CopyTakesTheQuoteOrTheIssueLinesInstrumentAndNothingFromABlankRow)
{
    MemoryClipboard clipboard;
    SetClipboardTarget(&clipboard);
    const std::unique_ptr<void, void (*)(void*)> restore(&clipboard, [](void*) { SetClipboardTarget(nullptr); });
    InstallUniversalDataTransfer();
    CAggsWnd cell(&manager);
    cell.resize(300, 420);
    cell.Create();
    cell.show();
    QApplication::processEvents();
    CFEListWnd* list = cell.Ladder();
    AggLadderModel* ladder = cell.LadderModel();
    ASSERT_GT(list->GetRowCount(), 0); // blank rows only
    EXPECT_FALSE(list->CanCopy());
    EXPECT_FALSE(list->CopyRow(list->GetCurrentRow()));
    EXPECT_TRUE(clipboard.Get().Empty());

    cell.SelectIssue(QStringLiteral("GAZP"));
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return cell.Cache()->IsReady() && cell.Cache()->AskCount() == 3 && cell.Cache()->GetRowCount() == 7;
    }));
    cell.CentreLadder();
    QApplication::processEvents();
    const auto copied = [&](std::int32_t display) {
        list->SelectRow(display, false);
        EXPECT_TRUE(list->CanCopy());
        EXPECT_TRUE(list->CopyRow(list->GetCurrentRow()));
        const ClipboardContent content = clipboard.Get();
        return content.universal ? CFEDataObject(*content.universal) : CFEDataObject();
    };
    const auto text = [](const CFEDataObject& data, const char* column) {
        QString value;
        data.GetText(data.FindColumn(QString::fromLatin1(column)), 0, value);
        return value;
    };
    const CFEDataObject ask = copied(ladder->BlankRows()); // the worst ask
    EXPECT_EQ(ask.tableName, QStringLiteral("Quote"));
    EXPECT_EQ(ask.classTag, QStringLiteral("class_CQuoteItem"));
    EXPECT_EQ(text(ask, "issue_name"), QStringLiteral("GAZP"));
    const CFEDataObject line = copied(ladder->BlankRows() + 3);
    EXPECT_EQ(line.tableName, QStringLiteral("Issue"));
    EXPECT_EQ(text(line, "issue_name"), QStringLiteral("GAZP"));
}

// Window > Next Pane with the focus in the header brings it back to the ladder, whether the header
// is the active window (clicked into) or the ladder still is (Tab took the focus there).
TEST_F(AggCellSim, NextPaneFromTheHeaderGoesBackToTheLadder)
{
    CAggsWnd cell(&manager);
    cell.resize(300, 420);
    cell.Create();
    cell.show();
    cell.activateWindow();
    QApplication::processEvents();
    cell.SelectIssue(QStringLiteral("GAZP"));
    CAggDetailDlg* header = cell.Header();
    for (FeWindow* active : {static_cast<FeWindow*>(header), static_cast<FeWindow*>(cell.Ladder())}) {
        EXPECT_TRUE(QueryCommand(*active, ID_NEXT_PANE).enabled);
        header->Combo()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(header->isAncestorOf(QApplication::focusWidget()));
        ASSERT_TRUE(ExecuteCommand(*active, ID_NEXT_PANE));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), cell.Ladder());
    }
}

// The ladder's four columns fill its width, also after the window is resized or the list takes a
// new font (which measures the columns again): no gap right of Size, no price cut short.
TEST_F(AggCellSim, TheLadderColumnsFillItsWidth)
{
    CAggsWnd cell(&manager);
    cell.resize(420, 300);
    cell.Create();
    cell.show();
    cell.SelectIssue(QStringLiteral("GAZP"));
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return cell.Cache()->IsReady() && cell.Cache()->GetRowCount() == 7;
    }));
    CFEListWnd* list = cell.Ladder();
    const ColumnSetBase* columns = list->GetColumns();
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->GetCount(), 4);
    const auto fills = [&] { return columns->GetTotalWidth() == list->ClientRect().width(); };
    EXPECT_TRUE(fills()) << columns->GetTotalWidth() << " in " << list->ClientRect().width();
    cell.resize(640, 300);
    QApplication::processEvents();
    EXPECT_TRUE(fills()) << columns->GetTotalWidth() << " in " << list->ClientRect().width();
    LogFont big = list->GetLogFont();
    big.height = -20;
    list->SetWindowFont(&big);
    QApplication::processEvents();
    EXPECT_TRUE(fills()) << columns->GetTotalWidth() << " in " << list->ClientRect().width();
    if (const QByteArray keep = qgetenv("VORNA_KEEP_SCREENSHOT"); !keep.isEmpty())
        cell.grab().save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("agg_ladder.png")));
}

TEST_F(AggCellSim, TheFirstGridKeepsTheStoredLayoutAndFixedShapesAreCommands)
{
    ProfileFile profile = AppProfile();
    profile.DeleteSection(u"Aggs");
    profile.WriteString(u"Aggs", u"X", u"4");
    profile.WriteString(u"Aggs", u"Y", u"2");
    {
        CAggContainer grid(&manager);
        grid.resize(300, 300); // too narrow for four columns
        grid.Create();
        grid.ApplyLayout();
        EXPECT_LT(grid.Shape().columns, 4);
        // The first build from the stored layout writes nothing back.
        EXPECT_EQ(profile.GetString(u"Aggs", u"X"), u"4");
        EXPECT_EQ(profile.GetString(u"Aggs", u"Y"), u"2");

        grid.resize(1400, 900);
        ASSERT_TRUE(ExecuteCommand(grid, 5465));
        EXPECT_EQ(grid.Shape(), (AggGridShape{2, 2}));
        EXPECT_TRUE(QueryCommand(grid, 5465).checked);
        EXPECT_FALSE(QueryCommand(grid, 5466).checked);
        // A later build saves its shape.
        EXPECT_EQ(profile.GetString(u"Aggs", u"X"), u"2");
        ASSERT_TRUE(ExecuteCommand(grid, 5466));
        EXPECT_EQ(grid.Shape(), (AggGridShape{2, 3}));
        ASSERT_TRUE(ExecuteCommand(grid, 5460));
        EXPECT_EQ(grid.Shape(), (AggGridShape{1, 1}));
        EXPECT_TRUE(QueryCommand(grid, 5460).checked);
    }
    profile.DeleteSection(u"Aggs");
}
