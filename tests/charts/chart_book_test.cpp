// The chart inside its order book: the chart's picture behind the sides' headers in transparency
// mode, and the chart's font chosen through the book and kept under [Font] CQuotesWndChart<n>.
#include "ChartWnd.h"

#include "ColumnSet.h"
#include "FontRecord.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

PackedTime At(int d, int h)
{
    PackedTime t;
    t.year = 2026;
    t.month = 12;
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    return t;
}

// A day of hourly candles, drawn in the chart's colour (red by default).
void DrawCandles(CChartWnd& chart)
{
    ChartPlotter& plot = chart.Plotter();
    plot.session = ParseSessionHours(u"1000;1845");
    plot.settings.type = CHART_TYPE_TRADES;
    plot.settings.interval = 3;
    plot.from = At(14, 10);
    plot.to = At(14, 18);
    plot.received.clear();
    for (int h = 11; h <= 18; ++h) {
        ChartBar b;
        b.time = At(14, h);
        b.open = 100 + h;
        b.close = 103 + h + (h % 2 ? 4 : -4);
        b.high = 110 + h;
        b.low = 95 + h;
        b.volume = 10;
        plot.received.push_back(b);
    }
    chart.RedrawChart();
}

// Pixels of the header strip that are clearly red (the chart's candles, faded or not).
int ReddishPixels(CQuotesPaneWnd* pane)
{
    const int h = pane->GetColumns()->GetHeaderHeight();
    const QImage image = pane->grab(QRect(0, 0, pane->width(), h)).toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
        }
    return n;
}

class ChartBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vorna::detail::ResetBookChartUsable();
        RegisterChartPane();
    }
    void TearDown() override
    {
        ProfileWriteGuard::Instance().WriteInt(u"Quotes", u"Transparency", 0);
        SetBookChartMaker({});
    }
};

TEST_F(ChartBookTest, InTransparencyModeTheSidesHeadersShowTheChartsPicture)
{
    for (const int transparency : {1, 0}) {
        ProfileWriteGuard::Instance().WriteInt(u"Quotes", u"Transparency", transparency);
        CQuotesWnd book;
        book.CreateBook(nullptr, QRect(0, 0, 640, 300), 1);
        book.show();
        auto* chart = dynamic_cast<CChartWnd*>(book.ChartPane());
        ASSERT_NE(chart, nullptr);
        book.ShowChart(true);
        DrawCandles(*chart);
        book.ShowChart(false);
        if (transparency) {
            ASSERT_NE(book.TransparencyPicture(), nullptr);
            // Both sides show their share of the one picture.
            EXPECT_GT(ReddishPixels(book.BidPane()), 5) << "no chart behind the bid header";
            EXPECT_GT(ReddishPixels(book.AskPane()), 5) << "no chart behind the ask header";
        } else {
            EXPECT_EQ(book.TransparencyPicture(), nullptr);
            EXPECT_EQ(ReddishPixels(book.BidPane()), 0) << "a chart behind the header without transparency";
        }
    }
}

TEST_F(ChartBookTest, BeforeTheChartDrewTheHeadersPaintAsAlways)
{
    ProfileWriteGuard::Instance().WriteInt(u"Quotes", u"Transparency", 1);
    CQuotesWnd book;
    book.CreateBook(nullptr, QRect(0, 0, 640, 300), 1);
    book.show();
    EXPECT_EQ(book.TransparencyPicture(), nullptr);
    EXPECT_EQ(ReddishPixels(book.BidPane()), 0);
}

class ChosenFont final : public DialogService {
public:
    static QFont Chosen() { return QFont(QStringLiteral("DejaVu Serif"), 14); }
    std::optional<QFont> GetFont(QWidget*, const QFont&) override { return Chosen(); }
};

TEST_F(ChartBookTest, TheChartsFontIsChosenThroughTheBookKeptAndRestored)
{
    ChosenFont dialogs;
    SetDialogService(&dialogs);
    {
        CQuotesWnd book;
        book.CreateBook(nullptr, QRect(0, 0, 640, 300), 1);
        auto* chart = dynamic_cast<CChartWnd*>(book.ChartPane());
        ASSERT_NE(chart, nullptr);
        // The properties dialog's Font button asks the book (its font command).
        ASSERT_TRUE(book.OnCmdMsg(ID_FONT_DIALOG, CmdKind::Execute, nullptr));
        EXPECT_EQ(chart->Plotter().surface.labelFont.family(), QStringLiteral("DejaVu Serif"));
        // The title takes it too, at the size chosen.
        EXPECT_EQ(chart->Plotter().surface.titleFont.family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(chart->Plotter().surface.titleFont.pixelSize(), ToQFont(ToLogFont(dialogs.Chosen())).pixelSize());
        book.SaveSettings(4);
    }
    SetDialogService(nullptr);
    LogFont stored;
    ASSERT_TRUE(ReadFontEntry(QStringLiteral("CQuotesWndChart4"), stored));
    EXPECT_EQ(ToQFont(stored).family(), QStringLiteral("DejaVu Serif"));

    CQuotesWnd again;
    again.CreateBook(nullptr, QRect(0, 0, 640, 300), 1);
    again.LoadSettings(4);
    auto* chart = dynamic_cast<CChartWnd*>(again.ChartPane());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Plotter().surface.labelFont.family(), QStringLiteral("DejaVu Serif"));
    // The grid's defaults again (its UM_REFRESHPANES) keep the book's chart font.
    again.InitChart();
    EXPECT_EQ(chart->Plotter().surface.labelFont.family(), QStringLiteral("DejaVu Serif"));
}

} // namespace
