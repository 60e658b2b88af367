// What a user arranges comes back when the program starts again: the columns of an upper tab's list
// (hidden, added, resized with the mouse) and the Market View's sort and display currency. The
// program runs twice in the case's process, as a user ends it and starts it again; between the two
// runs the profile it left is read back.
#include "TourSupport.h"

#include "ColumnSet.h"
#include "DSConnectionManager.h"
#include "HeaderWnd.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MarketView.h"
#include "MarketViewWnd.h"
#include "Menus.h"
#include "Profile.h"
#include "QtPump.h"
#include "ResourceIds.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QMenu>
#include <QRegularExpression>

namespace tour {
namespace {

// A list's columns as its header shows them: names in order and their widths.
struct Layout {
    QStringList names;
    std::vector<int> widths;
    bool operator==(const Layout&) const = default;
};

void PrintTo(const Layout& l, std::ostream* os)
{
    for (int i = 0; i < l.names.size(); ++i)
        *os << (i ? ", " : "") << l.names[i].toStdString() << " " << l.widths[std::size_t(i)];
}

class TourRestart : public TourTest {
protected:
    // The header of the first list of an upper tab's page.
    ListHeaderWnd* HeaderOf(const QString& tab)
    {
        QWidget* page = OpenTab(UpperStrip(), tab);
        if (!page)
            return nullptr;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* header = dynamic_cast<ListHeaderWnd*>(w); header && header->isVisible())
                return header;
        ADD_FAILURE() << "the " << tab.toStdString() << " tab shows no list header";
        return nullptr;
    }

    static Layout LayoutOf(ListHeaderWnd* header)
    {
        Layout l;
        const ColumnSet* columns = header->GetColumns();
        for (int i = 0; i < columns->GetCount(); ++i) {
            l.names << columns->GetName(i);
            l.widths.push_back(columns->GetWidth(i));
        }
        return l;
    }

    // Drags the right border of column i by dx, as a user widens it.
    static void Widen(ListHeaderWnd* header, int i, int dx)
    {
        const QRect r = header->GetColumns()->GetColumnRect(i);
        const QPoint border(r.left() + r.width(), header->GetHeaderHeight() / 2);
        hands::MoveTo(hands::GlobalPoint(header, border));
        hands::Drag(header, border, header, border + QPoint(dx, 0));
    }

    // Ends the program as a user does and starts it again.
    bool Restart()
    {
        ExitProgram();
        return StartProgram();
    }

    QString Stored(const char16_t* section, const QString& key) const
    {
        const ProfileFile profile(WorkPath().toStdString() + "/USER.ini");
        return QString::fromStdU16String(profile.GetString(section, key.toStdU16String()));
    }
    QString Stored(const QString& section, const QString& key) const
    {
        return Stored(section.toStdU16String().c_str(), key);
    }
};

TEST_F(TourRestart, AnUpperListsHiddenAddedAndWidenedColumnsComeBack)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ListHeaderWnd* header = HeaderOf(QStringLiteral("Orders"));
    ASSERT_NE(header, nullptr);
    const Layout before = LayoutOf(header);
    const ColumnSet* columns = header->GetColumns();
    ASSERT_GE(columns->GetCount(), 3);
    // A shown column other than the first goes; a column not shown comes (when every column shows,
    // one is hidden first).
    const QString hidden = columns->GetName(1);
    QString added;
    for (int d = 0; d < columns->GetDefinitionCount() && added.isEmpty(); ++d)
        if (columns->FindVisible(columns->GetDefinitionName(d)) < 0)
            added = columns->GetDefinitionName(d);
    if (added.isEmpty()) {
        added = columns->GetName(2);
        ToggleColumn(header, added);
    }
    ToggleColumn(header, hidden);
    ToggleColumn(header, added);
    Widen(header, 0, 40);
    const Layout arranged = LayoutOf(header);
    EXPECT_FALSE(arranged.names.contains(hidden)) << hidden.toStdString() << " was not hidden";
    EXPECT_TRUE(arranged.names.contains(added)) << added.toStdString() << " was not added";
    EXPECT_GE(arranged.widths[0], before.widths[0] + 30) << "the first column was not widened";
    const QString key = header->GetSettingsKey();

    ASSERT_TRUE(Restart());
    EXPECT_FALSE(key.isEmpty()) << "the Orders list keeps its columns under no section of the profile";
    if (!key.isEmpty()) {
        EXPECT_EQ(Stored(key + QStringLiteral("Hdr"), QStringLiteral("Visible")), arranged.names.join(u',') + u',')
            << "the profile does not keep the Orders list's columns";
    }
    header = HeaderOf(QStringLiteral("Orders"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(LayoutOf(header), arranged) << "the Orders list's columns did not come back after a restart";
    Picture(Frame(), QStringLiteral("Orders - columns after a restart"));
    ExitProgram();
}

// The Market View sorted by its Bid column, descending, and shown in dollars: after a restart the
// rows come sorted by their figures and in dollars again, also when the market moved while the
// program was not running (the rows kept in an order their bids no longer have).
TEST_F(TourRestart, MarketViewComesBackSortedAndInItsCurrency)
{
    StartSimulator();
    const QStringList names = {QStringLiteral("RZD0301"), QStringLiteral("GAZP"), QStringLiteral("TATN")};
    KeepInMinder(names);
    ASSERT_TRUE(StartProgram());
    auto* view = dynamic_cast<CMarketViewWnd*>(OpenTab(UpperStrip(), QStringLiteral("Market View")));
    ASSERT_NE(view, nullptr);
    CFEListWnd* list = view->List();
    for (const QString& name : names) {
        const std::int32_t before = list->GetRowCount();
        ASSERT_TRUE(DragFromMinder(name, list, QPoint(list->width() / 2, list->height() - 10)))
            << "the Market Minder does not list " << name.toStdString();
        ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > before; }, 5000))
            << name.toStdString() << " dropped on the Market View does not show there";
    }
    // Two clicks on the Bid caption: ascending, then descending.
    CMarketViewListWnd* host = view->Host();
    const ColumnSet* columns = host->GetColumns();
    const int bid = columns->FindVisible(QStringLiteral("Bid"));
    ASSERT_GE(bid, 0) << "the Market View shows no Bid column";
    const QPoint caption = columns->GetColumnRect(bid).center();
    hands::Click(host, caption);
    hands::Settle(600); // not a double click
    hands::Click(host, caption);
    // Dollars from the list's own menu.
    ASSERT_TRUE(ChooseInContextMenu(list, QPoint(20, list->GetRowHeight() / 2), QStringLiteral("USD Mode")))
        << "the Market View's menu offers no USD Mode";
    ASSERT_TRUE(hands::SettleUntil([&] { return view->GetViewCurrency() == QStringLiteral("USD"); }, 3000));

    ExitProgram();
    const QString sort = Stored(u"Market View", QStringLiteral("MVISort"));
    EXPECT_TRUE(sort.endsWith(QStringLiteral(",-1"))) << "the profile keeps the sort as " << sort.toStdString();
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("CMarketViewWnd")), QStringLiteral("USD"));
    // The market moved meanwhile: the rows kept, highest bid first, now stand the other way round.
    {
        ProfileFile profile(WorkPath().toStdString() + "/USER.ini");
        QStringList kept;
        for (int k = 0; k < names.size(); ++k)
            kept << QString::fromStdU16String(profile.GetString(u"Market View", QStringLiteral("Item%1").arg(k).toStdU16String()));
        ASSERT_EQ(kept.size(), names.size());
        for (int k = 0; k < kept.size(); ++k)
            profile.WriteString(u"Market View", QStringLiteral("Item%1").arg(k).toStdU16String(),
                                kept[kept.size() - 1 - k].toStdU16String());
    }
    ASSERT_TRUE(StartProgram());
    view = dynamic_cast<CMarketViewWnd*>(OpenTab(UpperStrip(), QStringLiteral("Market View")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewCurrency(), QStringLiteral("USD")) << "the Market View came back in another currency";
    // The rows as the list shows them (all in dollars): each bid at most the one above.
    MarketViewCache* model = view->Model();
    const int bidColumn = view->Host()->GetColumns()->GetDefinitionIndex(
        view->Host()->GetColumns()->FindVisible(QStringLiteral("Bid")));
    const auto bids = [&] {
        std::vector<std::pair<QString, double>> out;
        DSLockGuard lock(model->GetManager(), "tour");
        for (std::int32_t r = 0; r < model->GetRowCount(); ++r) {
            if (!model->SelectRow(r))
                continue;
            QString text;
            model->GetListCellText(bidColumn, text, &view->List()->GetViewRate());
            text.remove(QRegularExpression(QStringLiteral("[^0-9.-]")));
            out.emplace_back(model->RowAt(r).name, text.toDouble());
        }
        return out;
    };
    const auto sorted = [&] {
        const auto rows = bids();
        if (rows.size() != std::size_t(names.size()))
            return false;
        for (std::size_t i = 1; i < rows.size(); ++i)
            if (rows[i].second > rows[i - 1].second || rows[i].second == 0.0)
                return false;
        return true;
    };
    const bool ok = hands::SettleUntil(sorted, 10000);
    QStringList shown;
    for (const auto& [name, price] : bids())
        shown << QStringLiteral("%1 %2").arg(name).arg(price);
    EXPECT_TRUE(ok) << "after a restart the Market View's rows are not sorted by their bids, descending: "
                    << shown.join(QStringLiteral(", ")).toStdString();
    Picture(Frame(), QStringLiteral("Market View - after a restart"));
    ExitProgram();
}

} // namespace
} // namespace tour
