// The tour's tabs: every upper and lower tab opened by a click on its label, as a user opens them.
#include "TourSupport.h"

#include "AggOrdersWnd.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "MainFrame.h"
#include "MarketViewWnd.h"
#include "NotBuiltYet.h"
#include "QtPump.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QTabBar>

namespace tour {
namespace {

// Tabs whose first list has rows in the demo data (sim/data/tables) as soon as it opens. (Events
// asks for its rows with the filter's Apply.)
bool ListHasDemoRows(const QString& title)
{
    static const QStringList withRows = {
        QStringLiteral("Orders"),      QStringLiteral("Instruments"), QStringLiteral("Firms"),
        QStringLiteral("Wks"),         QStringLiteral("Trades"),      QStringLiteral("Assets"),
        QStringLiteral("News"),        QStringLiteral("Admin Assets"), QStringLiteral("Admin Settlement Pairs"),
        QStringLiteral("Admin Bonds"), QStringLiteral("Registry"),    QStringLiteral("Legal Limits"),
        QStringLiteral("Market View"), QStringLiteral("Aggregated Orders"),
    };
    return withRows.contains(title.trimmed());
}

// The instruments the user keeps in the Market Minder's first list (from an earlier session): the
// windows that show the user's own choice of instruments are given some from there.
const QStringList kMinderItems = {QStringLiteral("OFZ2601"), QStringLiteral("SBER"), QStringLiteral("GAZP"),
                                  QStringLiteral("LKOH")};

class TourTabs : public TourTest {
protected:
    bool DropFromMinder(const QString& name, QWidget* target, const QPoint& at)
    {
        const bool dropped = DragFromMinder(name, target, at);
        EXPECT_TRUE(dropped) << "the Market Minder does not list " << name.toStdString();
        return dropped;
    }

    // The windows that show the user's own choice of instruments get some, as a user gives them:
    // the Market View three instruments dragged from the minder, each aggregated-orders cell on
    // show one chosen in its header's box.
    void ChooseInstruments(QWidget* page)
    {
        if (auto* view = dynamic_cast<CMarketViewWnd*>(page)) {
            CFEListWnd* list = view->List();
            for (const QString& name : {QStringLiteral("OFZ2601"), QStringLiteral("SBER"), QStringLiteral("GAZP")}) {
                const std::int32_t before = list->GetRowCount();
                ASSERT_TRUE(DropFromMinder(name, list, QPoint(list->width() / 2, list->height() - 10)));
                EXPECT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > before; }, 5000))
                    << name.toStdString() << " dropped on the Market View does not show there";
            }
        } else if (auto* grid = dynamic_cast<CAggContainer*>(page)) {
            const int shown = grid->Shape().columns * grid->Shape().rows;
            for (int k = 0; k < shown && k < int(kMinderItems.size()); ++k) {
                CAggsWnd* cell = grid->Cell(k);
                const QString& name = kMinderItems[k];
                QComboBox* box = cell->Header() ? cell->Header()->Combo() : nullptr;
                ASSERT_NE(box, nullptr) << "an Aggregated Orders cell has no instrument box";
                const bool listed = hands::SettleUntil([&] { return box->findText(name) >= 0; }, k == 0 ? 10000 : 2000);
                Check(listed, QStringLiteral("Aggregated Orders instrument box"), FaultKind::Reported,
                      "the Aggregated Orders cell's instrument box does not list " + name.toStdString());
                if (listed) {
                    EXPECT_TRUE(hands::ChooseInCombo(box, name));
                } else {
                    // The other way a user shows an instrument there: a minder row dropped on the cell.
                    ASSERT_TRUE(DropFromMinder(name, cell->Ladder(), cell->Ladder()->rect().center()));
                }
                EXPECT_TRUE(hands::SettleUntil([&] { return cell->Cache()->GetInstrument() == name; }, 10000))
                    << "the Aggregated Orders cell " << k << " does not show " << name.toStdString();
            }
        }
    }

    // Clicks every label of the strip; each page lies in the main window, is a placeholder exactly
    // when the list of windows not built yet names it, and shows the demo data's rows.
    void WalkStrip(vorna::detail::TabStrip* strip, const QString& prefix, bool upper)
    {
        ASSERT_NE(strip, nullptr);
        QTabBar* bar = strip->TabBar();
        ASSERT_GT(bar->count(), 0) << prefix.toStdString() << ": no tabs";
        for (int i = 0; i < bar->count(); ++i) {
            const QString title = bar->tabText(i).trimmed();
            SCOPED_TRACE(title.toStdString());
            WhileWatching([&] { EXPECT_TRUE(ClickTab(strip, i)) << "the label of " << title.toStdString() << " did not select it"; });
            QWidget* page = strip->GetPage(i);
            ExpectInsideMainWindow(page, prefix + title);
            const bool placeholder = upper ? dynamic_cast<CPlaceholderTabWnd*>(page) != nullptr
                                           : dynamic_cast<CPlaceholderTabDlg*>(page) != nullptr;
            EXPECT_EQ(placeholder, IsNotBuiltWindow(title))
                << title.toStdString()
                << (placeholder ? " is a placeholder but not listed as not built yet"
                                : " is built: remove it from the list of windows not built yet (NotBuiltYet.h)");
            if (!placeholder) {
                if (upper) ChooseInstruments(page);
                CheckLists(page, title, ListHasDemoRows(title) && upper);
            }
            Picture(Frame(), prefix + title);
            ExpectAlive(QStringLiteral("after the tab ") + title);
        }
    }
};

TEST_F(TourTabs, UpperTabsOpenInTheMainWindowWithTheirRows)
{
    StartSimulator();
    KeepInMinder(kMinderItems);
    ASSERT_TRUE(StartProgram());
    Picture(Frame(), QStringLiteral("Main window"));
    ExpectMainWindowOnScreen();
    WalkStrip(UpperStrip(), QStringLiteral("Upper tab - "), true);

    // The commands whose dialogs are not built yet are disabled wherever they are asked for.
    for (unsigned id : kNotBuiltCommands) {
        for (QWidget* w : Frame()->findChildren<QWidget*>()) {
            if (auto* fe = dynamic_cast<FeWindow*>(w)) {
                EXPECT_FALSE(QueryCommand(*fe, id).enabled)
                    << "command " << id << " is enabled in " << w->metaObject()->className()
                    << ", though its dialog is not built yet (NotBuiltYet.h)";
            }
        }
        EXPECT_FALSE(QueryCommand(*Frame(), id).enabled) << "command " << id << " is enabled in the main window";
    }
    ExitProgram();
}

TEST_F(TourTabs, LowerTabsOpenInTheMainWindow)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    WalkStrip(LowerStrip(), QStringLiteral("Lower tab - "), false);
    ExitProgram();
}

} // namespace
} // namespace tour
