// What a user chose in the market windows comes back when the program starts again: the display
// currency of each Market Minder page and of each Firm Minder tab (chosen from their own menus),
// the currency every other window keeps in the profile, and whole prices in the books of a grid the
// user laid out. Also one number style across the lists, and the minders whole on a smaller screen.
#include "TourSupport.h"

#include "ColumnSet.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "FirmMinderWnd.h"
#include "HeaderWnd.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MarketMinderWnd.h"
#include "MarketViewWnd.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "QuoteDetailHeader.h"
#include "QtPump.h"
#include "TabCtrl.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTabBar>

#include <cmath>
#include <map>

namespace tour {
namespace {

// The tests share one rhythm: prepare USER.ini, start the program, act through menus and tabs,
// exit, then look at the file or start again. The helpers serve both ends of it: some find a
// window and read its list as painted, others write the profile before a start or read it after an
// exit.
class TourViewsRestart : public TourTest {
protected:
    // Walks every widget under the main frame and returns the first visible one of type T, or
    // null. It asks with dynamic_cast, so T needs no Qt meta-object of its own. A window found in
    // one run must be looked up again after a restart.
    template <class T> T* Shown() const
    {
        for (QWidget* w : Frame()->findChildren<QWidget*>())
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
                return t;
        return nullptr;
    }


    // A cell as the list paints it.
    static QString CellText(CFEListWnd* list, std::int32_t row, int definition)
    {
        DSTableBase* model = list->GetModel();
        // SelectRow sets the row that GetListCellText then reads, for the text call takes no row
        // itself. The lock therefore has to span both calls.
        DSLockGuard lock(model->GetManager(), "tour");
        QString text;
        // The list's own view rate goes in, so the text comes in the currency the list shows. A
        // row that cannot be selected leaves the text empty, and callers treat it as an empty
        // cell.
        if (model->SelectRow(row))
            model->GetListCellText(definition, text, &list->GetViewRate());
        return text;
    }

    QString Stored(const char16_t* section, const QString& key) const
    {
        // The file is opened anew on each call, so the value is the one on disk now and not one
        // remembered from an earlier run.
        const ProfileFile profile(WorkPath().toStdString() + "/USER.ini");
        return QString::fromStdU16String(profile.GetString(section, key.toStdU16String()));
    }

    // The demo's first profile (minders with instruments and firms), as scripts/demo.sh gives it.
    void UseDemoProfile()
    {
        // The path is joined at compile time from the source directory macro, so the test needs
        // the source tree at run time.
        QFile demo(QStringLiteral(VORNA_SOURCE_DIR "/config/demo-profile.ini"));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        QFile user(WorkPath() + QStringLiteral("/USER.ini"));
        // Truncate drops whatever profile was there. Anything added with AppendToProfile must
        // therefore come after this call, and calling it between two starts would wipe what the
        // first run stored.
        ASSERT_TRUE(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
        user.write(demo.readAll());
    }

    void AppendToProfile(const QByteArray& text)
    {
        QFile user(WorkPath() + QStringLiteral("/USER.ini"));
        // Append keeps the sections already in the file. The text must bring its own section
        // headers and line ends.
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write(text);
    }

    // The demo's rate of a currency (units of it for one unit of the base currency).
    static double DemoRate(const QString& currency)
    {
        // Rates are rows of the demo's Registry table: the section is bl_currency, the item name
        // is the currency and the item value is the rate.
        for (const auto& row : DemoTableRows(QStringLiteral("Registry")))
            if (row.at(QStringLiteral("section")) == QStringLiteral("bl_currency") &&
                row.at(QStringLiteral("item_name")) == currency)
                return row.at(QStringLiteral("item_value")).toDouble();
        // The ASSERT macros work only in functions that return void, so the failure is added by
        // hand. The 0 returned lets the caller stop on its own check that the rate is above zero.
        ADD_FAILURE() << "the demo has no rate of " << currency.toStdString();
        return 0;
    }

    // The first row of the list with a figure in the column, or -1 (waits for one).
    static std::int32_t RowWithFigure(CFEListWnd* list, int definition)
    {
        std::int32_t found = -1;
        // Rows and figures can arrive after the window shows, so the whole list is scanned again
        // on each poll, for up to 20 seconds. The test on found ends the scan at the first hit,
        // which makes it the topmost row with a figure.
        hands::SettleUntil(
            [&] {
                for (std::int32_t r = 0; r < list->GetRowCount() && found < 0; ++r)
                    if (!CellText(list, r, definition).trimmed().isEmpty())
                        found = r;
                return found >= 0;
            },
            20000);
        return found;
    }

    // A figure as the list shows it, read as a number (grouping blanks, a quote mark aside).
    static double Figure(const QString& text)
    {
        QString t = text;
        // For example "1 234.50'" becomes "1234.50" and reads as 1234.5. Text that is still no
        // number gives 0, so callers first make sure the cell has a figure.
        t.remove(u' ').remove(u'\'');
        return t.toDouble();
    }

    // The columns of a list a user sees without scrolling: every caption's whole cell lies inside.
    static QStringList WholeColumns(CFEListWnd* list)
    {
        QStringList out;
        ColumnSetBase* columns = list->GetColumns();
        int x = 0;
        // x is the right edge of column j, counted from the list's left edge. With widths 60, 70
        // and 70 in a list 190 px wide the edges are 60, 130 and 200, so the first two columns are
        // returned and the third is left out.
        for (int j = 0; j < columns->GetCount(); ++j) {
            x += columns->GetWidth(j);
            if (x <= list->width())
                out << columns->GetName(j);
        }
        return out;
    }

    // Describes each cell whose text is wider than its room, as in: BID "101.50" (44 px in 40 px).
    // Comparing the result with an empty list makes a failure print the cut cells themselves. The
    // caption must stay first, because the Events check picks its cells by that prefix.
    static QStringList CutCells(CFEListWnd* list)
    {
        QStringList out;
        for (const CutListCell& c : list->FindCutCells())
            out << QStringLiteral("%1 \"%2\" (%3 px in %4 px)").arg(c.caption, c.text).arg(c.textWidth).arg(c.room);
        return out;
    }
};

// Both Market Minder pages and the Firm Minder's first tab turned to dollars from their own menus,
// the program ended with File > Exit and started again: each shows dollars again, and the Firm
// Minder's prices are converted.
TEST_F(TourViewsRestart, MinderPagesAndFirmTabsComeBackInTheCurrencyChosen)
{
    StartSimulator();
    // The profile has to be in place before StartProgram, which brings up the minders with the
    // pages and instruments it lists.
    UseDemoProfile();
    ASSERT_TRUE(StartProgram());
    auto* minder = Shown<CMarketMinder>();
    ASSERT_NE(minder, nullptr) << "no Market Minder on the main window";
    ASSERT_GE(minder->PageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hands::ClickTabLabel(minder->TabBar(), i));
        // The page must be the current one before its list is right-clicked; otherwise the click
        // would be meant for a list that is not in front.
        ASSERT_TRUE(hands::SettleUntil([&] { return minder->CurrentPage() == minder->Page(i); }, 3000));
        CMarketMinderWnd* page = minder->Page(i);
        CFEListWnd* list = page->List();
        // The click lands 20 px from the left and half a row height below the list's top, so it
        // does not depend on the row height in use.
        ASSERT_TRUE(ChooseInContextMenu(list, QPoint(20, list->GetRowHeight() / 2), QStringLiteral("USD Mode")))
            << "the Market Minder's page " << i + 1 << " offers no USD Mode";
        EXPECT_TRUE(hands::SettleUntil([&] { return page->GetViewCurrency() == QStringLiteral("USD"); }, 3000));
        // The page's currency and the list's rate are held apart: the page could report USD while
        // its list still painted in the old currency, so both are checked.
        EXPECT_EQ(list->GetViewRate().GetCurrency(), QStringLiteral("USD"));
    }
    auto* firms = Shown<COwnQuotes>();
    ASSERT_NE(firms, nullptr) << "no Firm Minder on the main window";
    COwnQuotesWnd* firmPage = firms->Page();
    CFEListWnd* firmList = firmPage->List();
    // Definition 1 is the bid column here. The row is found before the switch to dollars, so that
    // the same cell can be read in both currencies.
    const std::int32_t row = RowWithFigure(firmList, 1);
    ASSERT_GE(row, 0) << "the Firm Minder's first tab shows no bid";
    // Kept for the whole test: it is the base of the conversion check below and of the rough check
    // after the restart.
    const double inRoubles = Figure(CellText(firmList, row, 1));
    ASSERT_TRUE(ChooseInContextMenu(firmList, QPoint(20, firmList->GetRowHeight() / 2), QStringLiteral("USD Mode")))
        << "the Firm Minder's menu offers no currency";
    EXPECT_TRUE(hands::SettleUntil([&] { return firmList->GetViewRate().GetCurrency() == QStringLiteral("USD"); }, 3000));
    EXPECT_EQ(firmPage->GetViewCurrency(), QStringLiteral("USD"));
    // The figure in dollars is the roubles' converted at the demo's rate.
    const double usd = DemoRate(QStringLiteral("USD"));
    ASSERT_GT(usd, 0);
    const double inDollars = Figure(CellText(firmList, row, 1));
    // The formula takes a rate quoted either way round. A bid of 180 gives 2.25 both with a rate
    // of 0.0125 (180 * 0.0125) and with a rate of 80 (180 / 80).
    const double expected = usd < 1 ? inRoubles * usd : inRoubles / usd;
    // Both figures are rounded for display, so the match allows one percent plus one cent; for an
    // expected 2.25 that is 0.0325 either way.
    EXPECT_NEAR(inDollars, expected, expected * 0.01 + 0.01)
        << "the Firm Minder's bid of " << inRoubles << " RUB shows as " << inDollars << " in dollars";
    Picture(Frame(), QStringLiteral("Minders in dollars before a restart"));

    ExitProgram();
    // The keys in the ViewRate section are a window name followed by the zero-based number of its
    // page or tab. They are read once the program has ended, so the file holds what the exit left.
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("CMarketMinderWnd0")), QStringLiteral("USD"));
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("CMarketMinderWnd1")), QStringLiteral("USD"));
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("OwnQuotes0")), QStringLiteral("USD"));

    // The second start runs on the profile the first run left. Calling UseDemoProfile again here
    // would overwrite the very values under test.
    ASSERT_TRUE(StartProgram());
    minder = Shown<CMarketMinder>();
    ASSERT_NE(minder, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hands::ClickTabLabel(minder->TabBar(), i));
        CMarketMinderWnd* page = minder->Page(i);
        EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("USD")) << "the minder's page " << i + 1 << " came back in another currency";
        EXPECT_EQ(page->List()->GetViewRate().GetCurrency(), QStringLiteral("USD"))
            << "the minder's page " << i + 1 << " shows its prices in another currency";
    }
    firms = Shown<COwnQuotes>();
    ASSERT_NE(firms, nullptr);
    firmList = firms->Page()->List();
    EXPECT_EQ(firms->Page()->GetViewCurrency(), QStringLiteral("USD")) << "the Firm Minder came back in another currency";
    EXPECT_EQ(firmList->GetViewRate().GetCurrency(), QStringLiteral("USD"));
    // The row is searched for again because the list is built afresh and the first bid may stand
    // in another row.
    const std::int32_t again = RowWithFigure(firmList, 1);
    ASSERT_GE(again, 0);
    // The bound is loose on purpose, since this may be another quote than the one read before. A
    // bid still in roubles would come out near the old figure, while one in dollars falls far
    // below half of it.
    EXPECT_LT(Figure(CellText(firmList, again, 1)), inRoubles / 2) << "the Firm Minder shows roubles after the restart";
    Picture(Frame(), QStringLiteral("Minders in dollars after a restart"));
    ExitProgram();
    // What came back is what the next exit writes.
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("CMarketMinderWnd0")), QStringLiteral("USD"));
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("CMarketMinderWnd1")), QStringLiteral("USD"));
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("OwnQuotes0")), QStringLiteral("USD"));
}

// Each firm tab keeps its own currency: the second tab in dollars, the first in roubles, switched
// back and forth with their labels.
TEST_F(TourViewsRestart, EachFirmTabKeepsItsOwnCurrency)
{
    StartSimulator();
    UseDemoProfile();
    ASSERT_TRUE(StartProgram());
    auto* firms = Shown<COwnQuotes>();
    ASSERT_NE(firms, nullptr);
    ASSERT_GE(firms->TabBar()->count(), 2);
    // One list serves all the firm tabs, so this pointer stays in use through every switch below.
    // What changes with the tab is the rate the list holds.
    CFEListWnd* list = firms->Page()->List();
    ASSERT_TRUE(hands::ClickTabLabel(firms->TabBar(), 1));
    ASSERT_TRUE(hands::SettleUntil([&] { return firms->CurrentTab() == 1; }, 3000));
    ASSERT_TRUE(ChooseInContextMenu(list, QPoint(20, list->GetRowHeight() / 2), QStringLiteral("USD Mode")))
        << "the Firm Minder's menu offers no currency";
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetViewRate().GetCurrency() == QStringLiteral("USD"); }, 3000));
    ASSERT_TRUE(hands::ClickTabLabel(firms->TabBar(), 0));
    ASSERT_TRUE(hands::SettleUntil([&] { return firms->CurrentTab() == 0; }, 3000));
    // The check is only that the currency is not USD, so it does not depend on which currency the
    // profile gave the first tab.
    EXPECT_NE(list->GetViewRate().GetCurrency(), QStringLiteral("USD")) << "the first tab took the second's currency";
    ASSERT_TRUE(hands::ClickTabLabel(firms->TabBar(), 1));
    ASSERT_TRUE(hands::SettleUntil([&] { return firms->CurrentTab() == 1; }, 3000));
    EXPECT_EQ(list->GetViewRate().GetCurrency(), QStringLiteral("USD")) << "the second tab lost its currency";
    ExitProgram();
    // The two keys are checked as a pair: one currency shared by all tabs would store the same
    // value under both and fail one of the checks.
    EXPECT_EQ(Stored(u"ViewRate", QStringLiteral("OwnQuotes1")), QStringLiteral("USD"));
    EXPECT_NE(Stored(u"ViewRate", QStringLiteral("OwnQuotes0")), QStringLiteral("USD"));
}

// Every window that keeps a display currency in the profile shows it when the program starts.
TEST_F(TourViewsRestart, EveryWindowShowsTheCurrencyItsProfileKeeps)
{
    StartSimulator();
    UseDemoProfile();
    // The currencies are kept in two layouts: most windows have a key of their own in the ViewRate
    // section, while Trades and Orders have a ViewRate key in their own section. USD and EUR are
    // mixed so that a window reading its neighbour's key, such as page 2 reading page 1's, would
    // show the wrong one.
    AppendToProfile("[ViewRate]\nCMarketMinderWnd0=USD\nCMarketMinderWnd1=EUR\nOwnQuotes0=USD\n"
                    "CMarketViewWnd=EUR\nReportsWnd=USD\n"
                    "[TradesWnd]\nViewRate=EUR\n[OrdersWnd]\nViewRate=EUR\n");
    ASSERT_TRUE(StartProgram());
    auto* minder = Shown<CMarketMinder>();
    ASSERT_NE(minder, nullptr);
    EXPECT_EQ(minder->Page(0)->GetViewCurrency(), QStringLiteral("USD"));
    EXPECT_EQ(minder->Page(1)->GetViewCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(minder->Page(0)->List()->GetViewRate().GetCurrency(), QStringLiteral("USD"));
    EXPECT_EQ(minder->Page(1)->List()->GetViewRate().GetCurrency(), QStringLiteral("EUR"));
    auto* firms = Shown<COwnQuotes>();
    ASSERT_NE(firms, nullptr);
    EXPECT_EQ(firms->Page()->List()->GetViewRate().GetCurrency(), QStringLiteral("USD"));
    struct Tab {
        const char* title;
        const char* currency;
    };
    for (const Tab& t : {Tab{"Market View", "EUR"}, Tab{"Reports", "USD"}, Tab{"Trades", "EUR"}, Tab{"Orders", "EUR"}}) {
        QWidget* page = OpenTab(UpperStrip(), QString::fromLatin1(t.title));
        ASSERT_NE(page, nullptr) << t.title;
        CFEListWnd* list = nullptr;
        // A page can hold several widgets; the first visible list is taken, and the test on list
        // keeps later ones from replacing it.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* l = dynamic_cast<CFEListWnd*>(w); l && l->isVisible() && !list)
                list = l;
        ASSERT_NE(list, nullptr) << t.title << " shows no list";
        EXPECT_EQ(list->GetViewRate().GetCurrency(), QString::fromLatin1(t.currency))
            << t.title << " does not show the currency its profile keeps";
    }
    ExitProgram();
}

// A grid of four books laid out from the View menu, an instrument in each: after a restart the
// grid comes back with every price and quantity whole.
TEST_F(TourViewsRestart, BooksOfAGridKeepWholePricesAfterARestart)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* strip = UpperStrip();
    // A tab that cannot be clicked and a page of another type both end as null, so the one
    // assertion below covers both.
    auto* grid = ClickTab(strip, 0) ? dynamic_cast<CQuoteContainer*>(strip->GetPage(0)) : nullptr;
    ASSERT_NE(grid, nullptr) << "the Quote Retrieval tab shows no books";
    // The command ids run on from the first one, which stands for a single column, so an offset of
    // 1 asks for two. The rows work the same way.
    ASSERT_TRUE(ChooseMenuCommand(kQuoteGridColumnsFirst + 1)) << "the View menu offers no 2 columns";
    ASSERT_TRUE(ChooseMenuCommand(kQuoteGridRowsFirst + 1)) << "the View menu offers no 2 rows";
    ASSERT_TRUE(hands::SettleUntil([&] { return grid->Shape().columns == 2 && grid->Shape().rows == 2; }, 3000))
        << "the grid is " << grid->Shape().columns << "x" << grid->Shape().rows;
    const QStringList issues = {QStringLiteral("SBER"), QStringLiteral("GMKN"), QStringLiteral("MOEX"), QStringLiteral("GAZP")};
    for (int k = 0; k < 4; ++k) {
        CQuotesWnd* book = grid->Book(k);
        // A book without a header gives a null box, which the assertion reports instead of the
        // test crashing.
        QComboBox* box = book->Header() ? book->Header()->Combo() : nullptr;
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(hands::SettleUntil([&] { return box->findText(issues[k]) >= 0; }, 20000));
        ASSERT_TRUE(hands::ChooseInCombo(box, issues[k]));
        // Each book must have taken its instrument before the next one is touched, so a slow book
        // is reported under its own number.
        ASSERT_TRUE(hands::SettleUntil([&] { return book->GetIssue() == issues[k]; }, 10000));
    }
    // The lambda holds grid by reference. After the restart grid is set to the new container, and
    // the same lambda then checks the new books; it must not run between the exit and that
    // assignment.
    const auto checkBooks = [&](const QString& when) {
        for (int k = 0; k < 4; ++k) {
            CQuotesWnd* book = grid->Book(k);
            for (CQuotesPaneWnd* pane : {book->BidPane(), book->AskPane()}) {
                CFEListWnd* list = pane->List();
                // An empty list has no cut cells and would pass the next check without showing
                // anything, so rows are waited for first.
                EXPECT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > 0; }, 20000))
                    << issues[k].toStdString() << " shows no " << pane->SideName() << " " << when.toStdString();
                EXPECT_EQ(CutCells(list), QStringList())
                    << issues[k].toStdString() << " " << pane->SideName() << " " << when.toStdString();
            }
        }
    };
    checkBooks(QStringLiteral("before the restart"));
    Picture(grid, QStringLiteral("Books 2x2 before a restart"));
    // The width is taken after the books are filled and before the exit, to be compared with the
    // first column after the restart.
    const int leftWidth = grid->Book(0)->width();

    ExitProgram();
    {
        const ProfileFile profile(WorkPath().toStdString() + "/USER.ini");
        // For the log only, nothing is checked here. The section name carries the screen width, so
        // a screen 1280 px wide reads from Res1280, and -1 is the fallback handed to GetInt.
        std::printf("[tour] books: left column %d px before the exit; stored X-0 %d (Res%d)\n", leftWidth,
                    profile.GetInt(QStringLiteral("Res%1").arg(ScreenRect().width()).toStdU16String(), u"QuoteRetreivalX-0", -1),
                    ScreenRect().width());
    }
    ASSERT_TRUE(StartProgram());
    strip = UpperStrip();
    grid = ClickTab(strip, 0) ? dynamic_cast<CQuoteContainer*>(strip->GetPage(0)) : nullptr;
    ASSERT_NE(grid, nullptr);
    // No menu command is given in this run, so the 2x2 shape has to come from what the first run
    // stored.
    ASSERT_TRUE(hands::SettleUntil([&] { return grid->Shape().columns == 2 && grid->Shape().rows == 2; }, 3000));
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(hands::SettleUntil([&] { return grid->Book(k)->GetIssue() == issues[k]; }, 10000));
    std::printf("[tour] books: left column %d px after the restart\n", grid->Book(0)->width());
    EXPECT_NEAR(grid->Book(0)->width(), leftWidth, 2) << "the grid's left column did not come back at its width";
    checkBooks(QStringLiteral("after the restart"));
    Picture(grid, QStringLiteral("Books 2x2 after a restart"));
    ExitProgram();
}

// One number style: amounts grouped in Admin Assets and Legal Limits as in Assets; the Trades
// list's prices with the instrument's decimals, as the books show them; the Events list's
// categories whole.
TEST_F(TourViewsRestart, ListsShowOneNumberStyle)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    // One to three digits, then groups of a blank and exactly three digits, then optional
    // decimals. "1 234 567.50" and "-12.5" match; "1234" does not, because a fourth digit must
    // follow a blank.
    static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}( \\d{3})*(\\.\\d+)?$"));
    struct Amounts {
        const char* tab;
        std::vector<int> columns; // definitions of the amount columns
    };
    for (const Amounts& a : {Amounts{"Admin Assets", {7, 8, 9}}, Amounts{"Legal Limits", {1, 2, 3}}}) {
        QWidget* page = OpenTab(UpperStrip(), QString::fromLatin1(a.tab));
        ASSERT_NE(page, nullptr) << a.tab;
        CFEListWnd* list = nullptr;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* l = dynamic_cast<CFEListWnd*>(w); l && l->isVisible() && l->GetModel() && !list)
                list = l;
        ASSERT_NE(list, nullptr) << a.tab;
        ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > 0; }, 20000)) << a.tab;
        int big = 0;
        for (std::int32_t r = 0; r < list->GetRowCount(); ++r)
            for (int c : a.columns) {
                const QString text = CellText(list, r, c);
                if (text.isEmpty())
                    continue;
                EXPECT_TRUE(grouped.match(text).hasMatch()) << a.tab << ": \"" << text.toStdString() << "\"";
                // Amounts under a thousand match the pattern even where nothing is grouped.
                // Counting the texts with a blank proves that grouping was really seen at least
                // once.
                big += text.contains(u' ') ? 1 : 0;
            }
        EXPECT_GT(big, 0) << a.tab << " shows no amount of four digits or more";
        EXPECT_EQ(CutCells(list), QStringList()) << a.tab;
        Picture(page, QString::fromLatin1(a.tab) + QStringLiteral(" - grouped amounts"));
    }

    // Trades in roubles: each price with its instrument's decimals.
    QWidget* trades = OpenTab(UpperStrip(), QStringLiteral("Trades"));
    ASSERT_NE(trades, nullptr);
    CFEListWnd* list = nullptr;
    for (QWidget* w : trades->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<CFEListWnd*>(w); l && l->isVisible() && l->GetModel() && !list)
            list = l;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > 0; }, 20000));
    std::map<QString, int> decimals;
    // Maps each instrument's name to the number of decimals the demo gives it.
    for (const auto& row : DemoTableRows(QStringLiteral("Issue")))
        decimals[row.at(QStringLiteral("name"))] = row.at(QStringLiteral("frac")).toInt();
    // Decimals are compared in roubles, because a price converted to another currency need not
    // keep the instrument's own number of them. The menu is used only if the list is not in
    // roubles already.
    if (list->GetViewRate().GetCurrency() != QStringLiteral("RUB")) {
        ASSERT_TRUE(ChooseInContextMenu(list, QPoint(20, list->GetRowHeight() / 2), QStringLiteral("RUB Mode")));
    }
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetViewRate().GetCurrency() == QStringLiteral("RUB"); }, 3000));
    int checked = 0;
    for (std::int32_t r = 0; r < list->GetRowCount() && r < 50; ++r) {
        const QString issue = CellText(list, r, 0);
        const QString price = CellText(list, r, 4);
        // Unknown instruments are skipped before the map is indexed; operator[] would otherwise
        // add them with 0 decimals and compare against that.
        if (price.isEmpty() || !decimals.count(issue))
            continue;
        const qsizetype dot = price.indexOf(u'.');
        // For "101.25" the size is 6 and the dot is at 3, so 6 - 3 - 1 gives 2 decimals. A price
        // without a dot counts as 0.
        const int shown = dot < 0 ? 0 : int(price.size() - dot - 1);
        EXPECT_EQ(shown, decimals[issue]) << issue.toStdString() << " at " << price.toStdString();
        ++checked;
    }
    // Every row could have been skipped above, so at least one real comparison is required.
    EXPECT_GT(checked, 0);
    Picture(trades, QStringLiteral("Trades - prices with the instruments' decimals"));

    // Events: the categories whole, in the rows Apply asks for.
    QWidget* events = OpenTab(UpperStrip(), QStringLiteral("Events"));
    ASSERT_NE(events, nullptr);
    QPushButton* apply = nullptr;
    // The ampersand that marks the keyboard shortcut is removed before comparing, so "&Apply" is
    // found as "Apply".
    for (QPushButton* b : events->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(u'&') == QStringLiteral("Apply"))
            apply = b;
    ASSERT_NE(apply, nullptr) << "the Events window has no Apply";
    hands::Click(apply);
    CFEListWnd* eventList = nullptr;
    for (QWidget* w : events->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<CFEListWnd*>(w); l && l->isVisible() && l->GetModel() && !eventList)
            eventList = l;
    ASSERT_NE(eventList, nullptr);
    EXPECT_TRUE(hands::SettleUntil([&] { return eventList->GetRowCount() > 0; }, 20000)) << "Apply brought no events";
    // Only cells of the Cat. column matter here; other columns of the Events list may be cut
    // without failing the test.
    for (const QString& cut : CutCells(eventList))
        EXPECT_FALSE(cut.startsWith(QStringLiteral("Cat. "))) << cut.toStdString();
    for (QWidget* w : events->findChildren<QWidget*>())
        if (auto* header = dynamic_cast<ListHeaderWnd*>(w); header && header->isVisible()) {
            const ColumnSet* columns = dynamic_cast<const ColumnSet*>(header->GetColumns());
            if (!columns)
                continue;
            // A negative index means the column is not on show, and it must not reach GetWidth.
            const int cat = columns->FindVisible(QStringLiteral("Cat."));
            ASSERT_GE(cat, 0);
            const QFontMetrics metrics(header->font());
            // Measured on the column itself, so it holds even when no login event is among the
            // rows. Six pixels are taken off the width first: a text 100 px wide needs a column of
            // at least 106.
            EXPECT_GE(columns->GetWidth(cat) - 6, metrics.horizontalAdvance(QStringLiteral("LOGIN[LOGINOK]")))
                << "the Events list's Cat. column cuts the login category";
        }
    Picture(events, QStringLiteral("Events - categories"));
    ExitProgram();
}

// The demo's first start on a screen of 1280x1024: both minders show Instr, BID and ASK whole.
class TourViewsSmallScreen : public TourViewsRestart {
protected:
    // The size is set before the base SetUp and before any window exists, so the program lays
    // itself out for this screen from its first start.
    void SetUp() override
    {
        SetScreenSize(QSize(1280, 1024));
        TourViewsRestart::SetUp();
    }
};

TEST_F(TourViewsSmallScreen, MindersShowBidAndAskWholeAt1280x1024)
{
    StartSimulator();
    UseDemoProfile();
    ASSERT_TRUE(StartProgram());
    hands::SettleUntil([&] { return Frame()->isVisible(); }, 3000);
    auto* minder = Shown<CMarketMinder>();
    auto* firms = Shown<COwnQuotes>();
    ASSERT_NE(minder, nullptr);
    ASSERT_NE(firms, nullptr);
    // The comparison is exact and in order, so a missing column, a different order and a fourth
    // whole column would each fail.
    const QStringList all = {QStringLiteral("Instr"), QStringLiteral("BID"), QStringLiteral("ASK")};
    CFEListWnd* minderList = minder->CurrentPage()->List();
    CFEListWnd* firmList = firms->Page()->List();
    EXPECT_EQ(WholeColumns(minderList), all) << "the Market Minder is " << minderList->width() << " px wide";
    EXPECT_EQ(WholeColumns(firmList), all) << "the Firm Minder is " << firmList->width() << " px wide";
    EXPECT_EQ(CutCells(minderList), QStringList());
    Picture(Frame(), QStringLiteral("Main window - demo's first start at 1280x1024"));
    ExitProgram();
}

} // namespace
} // namespace tour
