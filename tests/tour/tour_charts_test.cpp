// The tour of the charts: an order book switched to its chart shows candles, volume and indicators
// from the simulator's history, and the tick chart takes a new trade of the living market.
#include "TourSupport.h"

#include "AggOrdersWnd.h"
#include "ChartDialogs.h"
#include "DSConnectionManager.h"
#include "ChartWnd.h"
#include "MainFrame.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "PackedTime.h"
#include "QtPump.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "ColumnSet.h"
#include "QuoteDetailHeader.h"
#include "TabUpWnd.h"
#include "Menus.h"
#include "UserInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace tour {
namespace {

// The demo data with a session of the whole day (and today a business day), so that the living
// market's trades count as in session whenever the tour runs.
class TourCharts : public TourTest {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const QString copied = CopyDemoData(data_);
        ASSERT_FALSE(copied.isEmpty());
        const fs::path to = copied.toStdString();
        QFile registry(QString::fromStdString((to / "tables" / "Registry.tsv").string()));
        ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(registry.readAll()).replace(QStringLiteral("1000;1845"), QStringLiteral("0000;2359"));
        registry.close();
        PackedTime today;
        PackedTimeNow(today);
        text += QStringLiteral("9001\tbl_day\toff\t%1/%2/%3\tA\n")
                    .arg(today.year)
                    .arg(today.month, 2, 10, QLatin1Char('0'))
                    .arg(today.day, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        registry.write(text.toUtf8());
        registry.close();
        SetSimulatorDataFolder(data_->path());
        TourTest::SetUp();
    }
    void TearDown() override
    {
        TourTest::TearDown();
        SetSimulatorDataFolder(QString());
    }


    // Ticks a box or picks a radio button by a click, unless it is so already.
    static void Tick(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        if (!button->isChecked()) hands::Click(button);
        EXPECT_TRUE(hands::SettleUntil([&] { return button->isChecked(); }, 2000))
            << button->text().toStdString() << " did not take the click";
    }

    // The book's Chart Properties as a user opens them (the chart's context menu); `edit` sets the
    // controls, then OK.
    void EditProperties(CQuotesWnd* book, const std::function<void(CChartPropDlg&)>& edit)
    {
        auto* chart = dynamic_cast<CChartWnd*>(book->ChartPane());
        ASSERT_NE(chart, nullptr);
        bool offered = false;
        bool opened = false;
        const WindowHandler onWindow = ChooseFromMenuThen(BookCommand::ChartProperties, offered, [&](QWidget* w) {
            auto* dlg = dynamic_cast<CChartPropDlg*>(w);
            if (!dlg) {
                CloseLikeAUser(w);
                return;
            }
            opened = true;
            hands::Activate(dlg);
            edit(*dlg);
            auto* buttons = dlg->findChild<QDialogButtonBox*>();
            QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            if (!ok) {
                ADD_FAILURE() << "Chart Properties has no OK button";
                CloseLikeAUser(dlg);
                return;
            }
            hands::Click(ok);
        });
        // The chart asks the service again after OK.
        WhileWatching([&] { RightClickAt(chart, chart->rect().center()); }, onWindow, 500);
        ASSERT_TRUE(offered) << "the chart's menu offers no enabled Chart Properties...";
        EXPECT_TRUE(opened) << "Chart Properties... opened no dialog";
    }

    // Chooses one of the book's own items (Chart, Quotes) from the context menu of `where` in the
    // book; false when the menu does not offer it enabled.
    bool ChooseBookItem(QWidget* where, unsigned id)
    {
        const std::vector<MenuItem> items = RightClick(where, id);
        return std::any_of(items.begin(), items.end(), [&](const MenuItem& m) { return m.id == id && m.enabled; });
    }

    // Counts pixels of a colour in the pane's picture.
    static int CountColour(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        return n;
    }


    // A window that opened after a menu's choice, as it was while open.
    struct Opened {
        QString className;
        QString caption;
        QWidget* parent = nullptr;
        bool chartProperties = false;
        bool fontDialog = false;
    };

    // One item of a context menu as it showed.
    struct MenuItem {
        unsigned id = 0;
        QString text;
        bool enabled = false;
        bool checked = false;
    };

    // A right click in the middle of `w`, as a user gives it: the context menu opens on the press
    // where the pointer is. Returns the menu's items as they showed; when `choose` is set, that item
    // is chosen by a click, and `opened` tells what the watcher saw open after it (each closed with
    // Escape).
    std::vector<MenuItem> RightClick(QWidget* w, unsigned choose = 0, std::vector<Opened>* opened = nullptr,
                                     std::optional<QPoint> point = std::nullopt)
    {
        std::vector<MenuItem> items;
        const QPoint at = point.value_or(QPoint(w->width() / 2, w->height() / 2));
        bool menuSeen = false;
        WindowHandler onWindow;
        onWindow = [&](QWidget* window) {
            auto* menu = qobject_cast<QMenu*>(window);
            if (!menu || menuSeen) {
                if (opened)
                    opened->push_back({QString::fromLatin1(window->metaObject()->className()), window->windowTitle(),
                                       window->parentWidget(),
                                       dynamic_cast<CChartPropDlg*>(window) != nullptr,
                                       qobject_cast<QFontDialog*>(window) != nullptr});
                if (qobject_cast<QMenu*>(window))
                    hands::CloseMenus();
                else
                    CloseLikeAUser(window);
                return;
            }
            menuSeen = true;
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || a->menu() || !CommandIdOf(a)) continue;
                items.push_back({CommandIdOf(a), a->text().remove(QLatin1Char('&')), a->isEnabled(), a->isChecked()});
                if (CommandIdOf(a) == choose && a->isEnabled()) pick = a;
            }
            if (!pick) {
                hands::CloseMenus();
                return;
            }
            // What the item opens may open while the choice is still being made: it is
            // watched from here too.
            WhileWatching([&] { hands::ChooseInPopup(menu, pick); }, onWindow);
        };
        WhileWatching([&] { RightClickAt(w, at); }, onWindow, 300);
        EXPECT_TRUE(menuSeen) << "a right click opened no menu";
        return items;
    }

    // The first order book of the Quote Retrieval tab, opened by its tab and showing the instrument.
    CQuotesWnd* OpenFirstBook(const QString& issue)
    {
        auto* strip = UpperStrip();
        auto* grid = ClickTab(strip, 0) ? dynamic_cast<CQuoteContainer*>(strip->GetPage(0)) : nullptr;
        CQuotesWnd* book = grid ? grid->Book(0) : nullptr;
        if (!book) {
            ADD_FAILURE() << "the Quote Retrieval tab shows no order book";
            return nullptr;
        }
        // The user picks the instrument in the book's own box once it lists the market's names.
        QComboBox* box = book->Header() ? book->Header()->Combo() : nullptr;
        if (!box || !hands::SettleUntil([&] { return box->findText(issue) >= 0; }, 20000)) {
            ADD_FAILURE() << "the order book's instrument box does not list " << issue.toStdString();
            return nullptr;
        }
        if (!hands::ChooseInCombo(box, issue) ||
            !hands::SettleUntil([&] { return book->GetIssue() == issue; }, 10000)) {
            ADD_FAILURE() << "the order book did not take " << issue.toStdString() << " from its box";
            return nullptr;
        }
        return book;
    }

private:
    std::unique_ptr<QTemporaryDir> data_;
};

TEST_F(TourCharts, BookShowsCandlesVolumeAndIndicatorsThenLiveTicks)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("50")});
    {
        // The user's transparency option: the books paint the chart behind their headers.
        QFile user(WorkPath() + QStringLiteral("/USER.ini"));
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write("[Quotes]\nTransparency=1\n");
    }
    ASSERT_TRUE(StartProgram());
    CQuotesWnd* book = OpenFirstBook(QStringLiteral("GAZP"));
    ASSERT_NE(book, nullptr);

    // The Chart command is there and enabled in the book's menu, and shows the pane in place of
    // the two sides.
    ASSERT_TRUE(ChooseBookItem(book->BidPane()->List(), BookCommand::Chart)) << "the book's Chart command is disabled";
    hands::SettleUntil([&] { return book->IsChartShown(); }, 3000);
    auto* chart = dynamic_cast<CChartWnd*>(book->ChartPane());
    ASSERT_NE(chart, nullptr) << "the book has no chart pane";
    EXPECT_TRUE(book->IsChartShown());
    EXPECT_TRUE(chart->isVisible());
    EXPECT_FALSE(book->BidPane()->isVisible());

    // A month of daily candles with volume, moving averages and MACD.
    EditProperties(book, [](CChartPropDlg& dlg) {
        Tick(dlg.TimeKind());
        ASSERT_GT(dlg.Period()->count(), 5);
        EXPECT_TRUE(hands::ChooseInCombo(dlg.Period(), dlg.Period()->itemText(5))); // 1 month: only "1 day"
        EXPECT_EQ(dlg.Interval()->currentText(), QStringLiteral("1 day"));
        Tick(dlg.ShowVolume());
        EXPECT_TRUE(dlg.Ma()->isEnabled());
        EXPECT_TRUE(dlg.Macd()->isEnabled());
        Tick(dlg.Ma());
        Tick(dlg.Macd());
    });
    ChartPlotter& plot = chart->Plotter();
    ASSERT_TRUE(vornatest::PumpUntil([&] { return !plot.received.empty(); }, 20000))
        << "no bars from the chart service; title: " << plot.surface.title.toStdString();
    vornatest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(plot.surface.groups[0].kind, ChartKind::Candles);
    EXPECT_TRUE(plot.surface.title.startsWith(QStringLiteral("Time Chart: Frame = 1 month, Interval = 1 day")))
        << plot.surface.title.toStdString();
    // Prices a trader believes: near the instrument's range of the scenario (1850..2050).
    for (const ChartBar& b : plot.received) {
        EXPECT_GT(b.close, 1500.0);
        EXPECT_LT(b.close, 2500.0);
        EXPECT_GE(b.high, b.low);
    }
    const auto& g2 = plot.surface.groups[1].series;
    ASSERT_GT(g2.size(), 10u) << "no volume bars";
    std::size_t maPoints = 0, macdPoints = 0;
    for (double y : g2[0].y) maPoints += y != CHART_HOLE ? 1 : 0;
    for (double y : g2[9].y) macdPoints += y != CHART_HOLE ? 1 : 0;
    EXPECT_GT(maPoints, 5u) << "no moving average drawn";
    EXPECT_GT(macdPoints, 5u) << "no MACD drawn";
    EXPECT_FALSE(plot.surface.axisX.labels.empty()) << "no dates under the chart";
    const QImage timeChart = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Picture(book, QStringLiteral("Order book - time chart"));
    EXPECT_GT(CountColour(timeChart, qRgb(255, 0, 0)), 200) << "no candles in the picture";
    EXPECT_GT(CountColour(timeChart, qRgb(0, 255, 0)), 200) << "no volume bars in the picture";

    // The tick chart: the last trades, then a new one of the living market.
    EditProperties(book, [](CChartPropDlg& dlg) { Tick(dlg.TickKind()); });
    ASSERT_TRUE(vornatest::PumpUntil([&] { return !plot.received.empty() && !plot.settings.IsTimeChart(); }, 20000))
        << "no ticks from the chart service";
    EXPECT_EQ(plot.surface.title.section(u'\n', 0, 0), QStringLiteral("Tick Chart"));
    EXPECT_LE(plot.received.size(), static_cast<std::size_t>(chart->width() / 16));
    Picture(book, QStringLiteral("Order book - tick chart"));
    const PackedTime last = plot.received.back().time;
    const bool ticked = vornatest::PumpUntil([&] {
        return !plot.received.empty() && PackedTimeCompare(plot.received.back().time, last) > 0;
    }, 30000);
    EXPECT_TRUE(ticked) << "no trade of the living market reached the tick chart in 30 s";
    EXPECT_TRUE(chart->TradeSourceOpen());
    Picture(book, QStringLiteral("Order book - tick chart after a trade"));

    // Back to the quotes: the sides show again, with the chart's last picture behind their headers.
    ASSERT_TRUE(ChooseBookItem(chart, BookCommand::Quotes)) << "the chart's menu offers no Quotes";
    hands::SettleUntil([&] { return !book->IsChartShown(); }, 3000);
    EXPECT_FALSE(book->IsChartShown());
    EXPECT_TRUE(book->BidPane()->isVisible());
    EXPECT_NE(book->TransparencyPicture(), nullptr) << "no chart picture kept in transparency mode";
    vornatest::PumpUntil([] { return false; }, 200);
    for (CQuotesPaneWnd* pane : {book->BidPane(), book->AskPane()}) {
        const int h = pane->GetColumns()->GetHeaderHeight();
        const QImage header = pane->grab(QRect(0, 0, pane->width(), h)).toImage().convertToFormat(QImage::Format_RGB32);
        int chartPixels = 0;
        for (int y = 0; y < header.height(); ++y)
            for (int x = 0; x < header.width(); ++x) {
                const QColor c = header.pixelColor(x, y);
                // The faded ticks and prices: clearly coloured, where the strip itself is grey.
                chartPixels += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40 ? 1 : 0;
            }
        EXPECT_GT(chartPixels, 0) << "no chart behind the " << pane->SideName() << " header";
    }
    Picture(book, QStringLiteral("Order book - the chart behind the headers"));
    ExpectAlive(QStringLiteral("after the charts"));
    ExitProgram();
}


// Charts of the demo bonds: each reaches the chart service by its name cut to six characters, and
// each (RZD0301, OFZ2601, OFZ2612) ends at its own last trade of the day, never at another bond's
// nor on a series made up for a name the market does not have.
TEST_F(TourCharts, BondChartsShowTheirOwnTrades)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    ASSERT_TRUE(StartProgram());
    for (const QString& issue : {QStringLiteral("RZD0301"), QStringLiteral("OFZ2601"), QStringLiteral("OFZ2612")}) {
        SCOPED_TRACE(issue.toStdString());
        // The bond's last completed trade of the demo day ("now-hh:mm:ss": the smallest offset is the latest).
        QString latest;
        double lastPrice = 0;
        for (const auto& row : DemoTableRows(QStringLiteral("Trade"))) {
            if (row.at(QStringLiteral("issue_name")) != issue || row.at(QStringLiteral("status")) != QStringLiteral("2") ||
                row.at(QStringLiteral("type_ext")) == QStringLiteral("R"))
                continue;
            const QString moment = row.at(QStringLiteral("trade_moment"));
            if (latest.isEmpty() || moment < latest)
                latest = moment, lastPrice = row.at(QStringLiteral("price")).toDouble();
        }
        ASSERT_GT(lastPrice, 0) << "the demo has no trade of " << issue.toStdString();
        CQuotesWnd* book = OpenFirstBook(issue);
        ASSERT_NE(book, nullptr);
        if (!book->IsChartShown()) {
            ASSERT_TRUE(ChooseBookItem(book->BidPane()->List(), BookCommand::Chart));
            hands::SettleUntil([&] { return book->IsChartShown(); }, 3000);
        }
        auto* chart = dynamic_cast<CChartWnd*>(book->ChartPane());
        ASSERT_NE(chart, nullptr);
        EditProperties(book, [](CChartPropDlg& dlg) { Tick(dlg.TickKind()); });
        ChartPlotter& plot = chart->Plotter();
        ASSERT_TRUE(vornatest::PumpUntil(
            [&] { return !plot.received.empty() && !plot.settings.IsTimeChart() && std::abs(plot.received.back().open - lastPrice) < 1e-6; },
            20000))
            << "the chart of " << issue.toStdString() << " does not end at its last trade " << lastPrice << "; title: "
            << plot.surface.title.toStdString() << ", last tick "
            << (plot.received.empty() ? 0.0 : plot.received.back().open);
        for (const ChartBar& b : plot.received) {
            EXPECT_GT(b.open, 85.0);
            EXPECT_LT(b.open, 110.0);
        }
        Picture(book, QStringLiteral("Order book - %1 tick chart").arg(issue));
    }
    ExitProgram();
}

// The book's context menu with the chart shown, opened by a right click on the chart: each enabled
// item does what its caption says, on this book, every time.
TEST_F(TourCharts, ChartContextMenuItemsDoWhatTheySay)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CQuotesWnd* book = OpenFirstBook(QStringLiteral("GAZP"));
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(ChooseBookItem(book->BidPane()->List(), BookCommand::Chart)) << "the book's menu offers no Chart";
    hands::SettleUntil([&] { return book->IsChartShown(); }, 3000);
    auto* chart = dynamic_cast<CChartWnd*>(book->ChartPane());
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isVisible());

    const std::vector<MenuItem> first = RightClick(chart);
    const auto has = [&](unsigned id, const char* text) {
        return std::any_of(first.begin(), first.end(),
                           [&](const MenuItem& m) { return m.id == id && m.text == QLatin1String(text) && m.enabled; });
    };
    EXPECT_TRUE(has(BookCommand::Quotes, "Quotes"));
    EXPECT_TRUE(has(BookCommand::Chart, "Chart"));
    EXPECT_TRUE(has(BookCommand::ChartProperties, "Chart Properties..."));
    // The quick order belongs to a side's list, not to the chart.
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [](const MenuItem& m) { return m.id == BookCommand::QuickOrder; }));
    const QStringList currencies = {QStringLiteral("CNY"), QStringLiteral("EUR"), QStringLiteral("RUB"), QStringLiteral("USD")};
    for (const MenuItem& item : first) {
        if (!item.enabled) continue;
        SCOPED_TRACE(item.text.toStdString());
        if (!book->IsChartShown()) {
            ASSERT_TRUE(ChooseBookItem(book->BidPane()->List(), BookCommand::Chart)) << "the book's menu offers no Chart";
            hands::SettleUntil([&] { return book->IsChartShown(); }, 3000);
        }
        std::vector<Opened> opened;
        RightClick(chart, item.id, &opened);
        hands::Settle(100);
        const QString mode = item.text.section(u' ', 0, 0);
        std::printf("[tour] chart menu: %s: %s\n", qPrintable(item.text),
                    !opened.empty() ? qPrintable(QStringLiteral("opened ") + opened.front().className)
                                    : qPrintable(QStringLiteral("chart %1, rate %2").arg(book->IsChartShown() ? "shown" : "hidden", book->GetViewCurrency())));
        if (item.id == BookCommand::Quotes) {
            EXPECT_FALSE(book->IsChartShown());
            EXPECT_TRUE(book->BidPane()->isVisible() && book->AskPane()->isVisible());
            EXPECT_TRUE(opened.empty());
        } else if (item.id == BookCommand::Chart) {
            EXPECT_TRUE(book->IsChartShown());
            EXPECT_TRUE(chart->isVisible());
            EXPECT_TRUE(opened.empty());
        } else if (item.id == BookCommand::ChartProperties) {
            // This book's chart's dialog, and nothing else.
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_TRUE(opened.front().chartProperties) << opened.front().className.toStdString();
            EXPECT_EQ(opened.front().parent, chart);
        } else if (item.id == ID_FONT_DIALOG) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_TRUE(opened.front().fontDialog) << opened.front().className.toStdString();
        } else if (item.text.endsWith(QStringLiteral(" Mode")) && currencies.contains(mode)) {
            // The book's rate, and the chart's prices with it.
            EXPECT_EQ(book->GetViewCurrency(), mode);
            EXPECT_EQ(chart->Plotter().yTitle, QStringLiteral("Price, ") + mode);
            EXPECT_TRUE(opened.empty());
        } else {
            ADD_FAILURE() << "no check for the enabled item " << item.id << " " << item.text.toStdString();
        }
        EXPECT_TRUE(book->isVisible());
        ExpectAlive(QStringLiteral("after the chart menu's ") + item.text);
    }

    // Back to the quotes: a side's own item, chosen from its menu, opens the quick order.
    if (book->IsChartShown()) {
        ASSERT_TRUE(ChooseBookItem(chart, BookCommand::Quotes)) << "the chart's menu offers no Quotes";
        hands::SettleUntil([&] { return !book->IsChartShown(); }, 3000);
    }
    CQuotesListWnd* bids = book->BidPane()->List();
    ASSERT_TRUE(vornatest::PumpUntil([&] { return bids->GetRowCount() > 0; }, 5000)) << "no GAZP bids";
    const QPoint firstRow(20, bids->GetRowHeight() / 2);
    std::vector<Opened> opened;
    const std::vector<MenuItem> sideMenu = RightClick(bids, BookCommand::QuickOrder, &opened, firstRow);
    const auto quick = std::find_if(sideMenu.begin(), sideMenu.end(),
                                    [](const MenuItem& m) { return m.id == BookCommand::QuickOrder; });
    ASSERT_NE(quick, sideMenu.end()) << "the bid list's menu has no Quick order...";
    std::printf("[tour] bid list menu: Quick order...%s: %s\n", quick->enabled ? "" : " (disabled)",
                opened.empty() ? "nothing opened" : qPrintable(QStringLiteral("opened \"") + opened.front().caption + u'"'));
    if (quick->enabled) {
        EXPECT_EQ(opened.size(), 1u) << "Quick order... opened no order window";
    }
    ExpectAlive(QStringLiteral("after the bid list's Quick order..."));
    ExitProgram();
}

// The aggregated ladder's own item, chosen from its menu on an ask, opens the quick order.
TEST_F(TourCharts, LaddersQuickOrderChosenFromItsMenuOpensTheOrder)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP")});
    ASSERT_TRUE(StartProgram());
    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    CFEListWnd* ladder = cell->Ladder();
    std::vector<Opened> opened;
    const std::vector<MenuItem> items =
        RightClick(ladder, BookCommand::QuickOrder, &opened, QPoint(20, ladder->GetRowHeight() / 2));
    const auto quick = std::find_if(items.begin(), items.end(), [](const MenuItem& m) { return m.id == BookCommand::QuickOrder; });
    ASSERT_NE(quick, items.end()) << "the ladder's menu on an ask has no Quick order...";
    ASSERT_TRUE(quick->enabled);
    ASSERT_EQ(opened.size(), 1u) << "Quick order... opened no order window";
    EXPECT_EQ(opened.front().caption, QStringLiteral("Quick Order"));
    ExpectAlive(QStringLiteral("after the ladder's Quick order..."));
    ExitProgram();
}

} // namespace
} // namespace tour
