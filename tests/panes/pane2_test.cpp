// The middle column: the lower strip keeps its height when the window is resized, a lower page
// taller than its room scrolls, the fit and restore hooks, and an activated alert's item going to
// the lower strip first.
#include "PanesTestSupport.h"

#include "CFEDataObject.h"
#include "FeDialog.h"
#include "MainPanes.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// A lower page as tall as an order form, counting the items handed to it.
class TallPage final : public CFECurDlg {
public:
    explicit TallPage(QWidget* parent, int height) : CFECurDlg(0, parent), height_(height) { Create(); }
    QSize GetPreferredSize() override { return {420, height_}; }
    int ConsumeData(CFEDataObject&, int, int) override { return ++taken; }
    int taken = 0;

private:
    int height_;
};

TallPage* g_lastPage = nullptr;

struct TallLowerPage {
    explicit TallLowerPage(int height)
    {
        RegisterLowerTabPage(QStringLiteral(" Buy Order  "), [height](const LowerTabContext& c) -> CFECurDlg* {
            g_lastPage = new TallPage(c.strip, height);
            return g_lastPage;
        });
    }
    ~TallLowerPage()
    {
        ClearTabMakers();
        g_lastPage = nullptr;
    }
};

// A lower page with a layout whose one box needs the given minimum.
class LaidOutPage final : public CFECurDlg {
public:
    LaidOutPage(QWidget* parent, QSize minimum) : CFECurDlg(0, parent)
    {
        auto* layout = new QVBoxLayout(this);
        auto* box = new QWidget(this);
        box->setMinimumSize(minimum);
        layout->addWidget(box);
        Create();
    }
    QSize GetPreferredSize() override { return {1000, 1000}; } // more than it needs
};

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

} // namespace

TEST(Pane2, TheLowerStripKeepsItsHeightWhenThePaneGrowsOrShrinks)
{
    panestest::PanesProfile profile;
    TallLowerPage page(300);
    CMainPane2Wnd pane;
    pane.resize(700, 800);
    pane.show();
    Settle();
    pane.RestoreLayout();
    Settle();
    const int lower = pane.LowerRowHeight();
    ASSERT_GT(lower, 300);
    const int upper = pane.UpperRowHeight();

    for (int h : {1000, 640, 900}) {
        pane.resize(700, h);
        Settle();
        EXPECT_EQ(pane.LowerRowHeight(), lower) << h;
        EXPECT_EQ(pane.UpperRowHeight(), upper + (h - 800)) << h;
    }
}

TEST(Pane2, ALowerPageTallerThanHalfThePaneScrolls)
{
    panestest::PanesProfile profile;
    TallLowerPage page(900);
    CMainPane2Wnd pane;
    pane.resize(700, 760);
    pane.show();
    Settle();
    pane.RestoreLayout();
    pane.Lower()->ActivateTab(QStringLiteral(" Buy Order  "));
    Settle();

    // The lower row takes at most half the pane; the page is still whole inside the scrolled area.
    EXPECT_LE(pane.LowerRowHeight(), 760 / 2);
    EXPECT_GE(pane.UpperRowHeight(), 760 / 2 - 10);
    EXPECT_GE(pane.Lower()->height(), 900);
    EXPECT_TRUE(pane.LowerArea()->verticalScrollBar()->isVisible());
    // The pane asks the frame for little: the lower page scrolls instead of growing the window.
    EXPECT_LT(pane.GetMinSize().height(), 400);
}

TEST(Pane2, TheFitHookGivesTheUpperRowWhatTheLowerStripLeaves)
{
    panestest::PanesProfile profile;
    TallLowerPage page(250);
    CMainPane2Wnd pane;
    pane.resize(700, 900);
    pane.show();
    Settle();
    pane.FitUpperRow(false);
    Settle();
    EXPECT_EQ(pane.UpperRowHeight(), CMainPane2Wnd::kMinUpperRow);

    // Opening a lower tab by title fits the rows again.
    pane.Lower()->ActivateTab(QStringLiteral(" Buy Order  "));
    Settle();
    EXPECT_GT(pane.UpperRowHeight(), 900 / 2);
    EXPECT_GE(pane.LowerRowHeight(), pane.Lower()->GetRequiredSize().height());
}

TEST(Pane2, AnActivatedAlertGoesToTheLowerStripFirst)
{
    panestest::PanesProfile profile;
    TallLowerPage page(250);
    CMainPane2Wnd pane;
    pane.resize(700, 900);
    pane.show();
    Settle();
    ASSERT_NE(g_lastPage, nullptr);
    CFEDataObject item;
    // Code 4 is the lower strip's Buy Order page, which takes the item.
    EXPECT_EQ(pane.OnActivateTab(4, item), 1);
    EXPECT_EQ(g_lastPage->taken, 1);
    EXPECT_EQ(pane.Lower()->TabBar()->tabText(pane.Lower()->TabBar()->currentIndex()).trimmed(),
              QStringLiteral("Buy Order"));
    // Code 7 is nobody's.
    EXPECT_EQ(pane.OnActivateTab(7, item), 0);
}

TEST(Pane2, OnlyTheShownLowerPageDecidesWhetherTheStripScrolls)
{
    panestest::PanesProfile profile;
    // Buy Order: no layout, 720 x 900 fixed; Sell Order: a layout that fits in 300 x 100.
    TallLowerPage buy(900);
    RegisterLowerTabPage(QStringLiteral(" Sell Order  "), [](const LowerTabContext& c) -> CFECurDlg* {
        return new LaidOutPage(c.strip, QSize(300, 100));
    });
    CMainPane2Wnd pane;
    pane.resize(600, 800);
    pane.show();
    Settle();
    pane.RestoreLayout();
    Settle();
    QScrollArea* area = pane.LowerArea();
    // The pane asks the frame for the widest page's room across (the fixed 420 and the frame).
    EXPECT_GE(pane.GetMinSize().width(), 424);
    const struct {
        const char* title;
        bool sideways;
        bool down;
    } cases[] = {{" Buy Order  ", false, true}, {" Sell Order  ", false, false}, {" Buy Order  ", false, true},
                 {" Sell Order  ", false, false}};
    for (const auto& c : cases) {
        pane.Lower()->ActivateTab(QString::fromLatin1(c.title));
        Settle();
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.sideways) << c.title;
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.down) << c.title;
        // The strip fills the room it has across.
        if (!c.sideways) {
            EXPECT_EQ(pane.Lower()->width(), area->viewport()->width()) << c.title;
        }
    }
    // A pane narrower than the fixed page: it scrolls sideways, the laid-out one still does not.
    pane.resize(380, 800);
    Settle();
    pane.Lower()->ActivateTab(QStringLiteral(" Buy Order  "));
    Settle();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    pane.Lower()->ActivateTab(QStringLiteral(" Sell Order  "));
    Settle();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}
