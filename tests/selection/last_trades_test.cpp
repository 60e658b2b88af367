// The last-trades pop-up: which trades it shows and in what order, the texts of its lines, where
// it is placed, the window's opening and closing, and the trades fetched from the simulated Data
// Server.
#include "LastTradesPopup.h"

#include "CacheTestSupport.h"
#include "CommonHelpers.h"
#include "CurRate.h"
#include "IssueRow.h"
#include "PairsTestSupport.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// The defaults, status 2 with type 'Q', make a trade that passes IsShownLastTrade, so a test names
// them only when the kind matters. A price or quantity that cannot be parsed is reported with
// EXPECT, because an ASSERT cannot be used in a function that returns a value.
CTradeItem Trade(std::uint32_t id, const char* price, const char* qty, PackedTime moment, int status = 2, char type = 'Q')
{
    CTradeItem t;
    t.id = id;
    EXPECT_EQ(t.price.SetText(price), R_SUCCESS);
    EXPECT_EQ(t.qty.SetText(qty), R_SUCCESS);
    t.affirm_moment = moment;
    t.status = status;
    t.type = type;
    t.issue_name = QStringLiteral("GAZP");
    return t;
}

// Every moment falls in the same hour of 3 June 2024, so minute and second alone decide which
// trade is newer.
PackedTime At(int minute, int second = 0) { return vornatest::fields::At(2024, 6, 3, 11, minute, second); }

// Comparing the ids as one ordered list checks which trades were chosen and their order at once.
std::vector<std::uint32_t> Ids(const std::vector<CTradeItem>& trades)
{
    std::vector<std::uint32_t> out;
    for (const auto& t : trades)
        out.push_back(t.id);
    return out;
}

TEST(LastTradesContent, OnlyTradesOfTheShownKinds)
{
    // Status and type count only as a pair: 2 goes with 'B' or 'Q', 18 with 'A'. The crossed pairs
    // fail although each half is valid elsewhere, and 'b' shows that the type is case-sensitive.
    struct Case {
        int status;
        char type;
        bool shown;
    } cases[] = {{2, 'B', true},   {2, 'Q', true},   {18, 'A', true},  {2, 'A', false}, {18, 'Q', false},
                 {18, 'B', false}, {1, 'Q', false},  {3, 'B', false},  {2, 'b', false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsShownLastTrade(Trade(1, "1", "1", At(0), c.status, c.type)), c.shown) << c.status << c.type;
}

TEST(LastTradesContent, NewestFirstLargerIdOnTiesAtMostFive)
{
    // Exactly five matching trades are all shown, in moment order; equal moments larger id first.
    std::vector<CTradeItem> five = {Trade(1, "10", "1", At(1)), Trade(2, "10", "1", At(5)), Trade(7, "10", "1", At(3)),
                                    Trade(4, "10", "1", At(3)), Trade(9, "10", "1", At(0)),
                                    Trade(3, "10", "1", At(9), 1, 'Q')}; // not shown, though newest
    // By minute: trade 2 at 5, trades 7 and 4 both at 3, trade 1 at 1, trade 9 at 0. Trade 3 at
    // minute 9 would lead the list if the kinds were not filtered first.
    EXPECT_EQ(Ids(SelectLastTrades(five)), (std::vector<std::uint32_t>{2, 7, 4, 1, 9}));
    // A sixth matching trade pushes out the oldest.
    five.push_back(Trade(5, "10", "1", At(2)));
    // Trade 5 at minute 2 goes between trade 4 (minute 3) and trade 1 (minute 1), and trade 9
    // drops out.
    EXPECT_EQ(Ids(SelectLastTrades(five)), (std::vector<std::uint32_t>{2, 7, 4, 5, 1}));
    EXPECT_TRUE(SelectLastTrades({}).empty());
}

TEST(LastTradesContent, LinesShowTheChangeToTheNextOlderTrade)
{
    IssueRow issue(QStringLiteral("GAZP"));
    issue.prec = 2;
    ASSERT_EQ(issue.day_size.SetText("2500000"), R_SUCCESS);
    const std::vector<CTradeItem> trades = {Trade(4, "101.5", "3000", At(4)), Trade(3, "100", "7", At(3)),
                                            Trade(2, "100", "1", At(2)), Trade(1, "102.25", "2", At(1))};
    // One currency serves as source and target and has no rate set, so the prices are expected as
    // traded.
    const CurRate rub(QStringLiteral("RUB"));
    const auto lines = BuildLastTradesLines(trades, &issue, rub, rub);
    // The volume line comes first, so lines[i] belongs to trades[i - 1]. The size is asserted
    // because the checks below index up to 4.
    ASSERT_EQ(lines.size(), 5u);
    // The day volume is written out, not abbreviated.
    EXPECT_EQ(lines[0], (LastTradesLine{"Today's vol", "", "2500000", ""}));
    BcdPrice change;
    // 101.5 less the next older price, 100, is a rise of 1.5. The expected text uses the
    // instrument's own formatter with its two decimals, and a rise has an explicit plus in front.
    ASSERT_EQ(change.SetText("1.5"), R_SUCCESS);
    EXPECT_EQ(lines[1].delta, "+" + issue.FormatDecimal(change.data(), BCD_PRICE));
    EXPECT_EQ(lines[1].qty, "3000");
    EXPECT_EQ(lines[1].moment, "03/06/24 11:04");
    EXPECT_EQ(lines[2].delta, ""); // the same price as the older trade
    // 100 less 102.25 is -2.25; a fall takes its sign from the number.
    EXPECT_TRUE(lines[3].delta.startsWith(u'-'));
    EXPECT_EQ(lines[4].delta, ""); // the oldest shown trade has nothing to compare with
    EXPECT_EQ(lines[4].price, issue.FormatDecimal(trades[3].price.data(), BCD_PRICE));
    EXPECT_FALSE(lines[4].price.isEmpty());

    // Without the instrument: no volume line, prices with the default precision's four decimals.
    const auto bare = BuildLastTradesLines(trades, nullptr, rub, rub);
    // With no volume line the index no longer shifts: bare[3] is trades[3], the oldest.
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_EQ(bare[3].price, FormatFixedDecimal(trades[3].price.data(), BCD_PRICE, 4));
    // Counts the characters after the point: for 102.2500 that is 8 - 3 - 1 = 4.
    EXPECT_EQ(bare[3].price.size() - bare[3].price.indexOf(u'.') - 1, 4);
}

TEST(LastTradesContent, PricesConvertedOnlyWithUsableRates)
{
    // With a source rate of 90 and a target rate of 1, 180 becomes 2 and 90 becomes 1, so the
    // change is 1. If either rate is unusable, both prices stay as they are and the change is 90;
    // price and change must never be in different currencies.
    const std::vector<CTradeItem> trades = {Trade(2, "180", "1", At(2)), Trade(1, "90", "1", At(1))};
    auto rate = [](const char* currency, const char* value) {
        CurRate r{QString::fromLatin1(currency)};
        r.SetRate(QString::fromLatin1(value));
        return r;
    };
    struct Case {
        CurRate source, target;
        const char* price;
        const char* delta;
    } cases[] = {
        {rate("RUB", "90"), rate("USD", "1"), "2", "1"},      // 90 RUB to the dollar
        {rate("RUB", "90"), CurRate("USD"), "180", "90"},     // target rate unknown: unconverted
        {rate("RUB", "abc"), rate("USD", "1"), "180", "90"},  // a broken rate text never stops the list
        {rate("RUB", "-5"), rate("USD", "1"), "180", "90"},
    };
    for (const Case& c : cases) {
        const auto lines = BuildLastTradesLines(trades, nullptr, c.source, c.target);
        ASSERT_EQ(lines.size(), 2u);
        BcdPrice price, delta;
        ASSERT_EQ(price.SetText(c.price), R_SUCCESS);
        ASSERT_EQ(delta.SetText(c.delta), R_SUCCESS);
        EXPECT_EQ(lines[0].price, FormatFixedDecimal(price.data(), BCD_PRICE, 4)) << c.source.GetRate().toStdString();
        EXPECT_EQ(lines[0].delta, "+" + FormatFixedDecimal(delta.data(), BCD_PRICE, 4)) << c.source.GetRate().toStdString();
    }
}

TEST(LastTradesPlace, CentredBelowTheButtonAndKeptOnTheScreen)
{
    // The pop-up is 290 by 110, centred on the button and 5 pixels below it. For the first button
    // x is 500 + 10 - 145 = 365 and y is 100 + 20 + 5 = 125.
    const QRect screen(0, 0, 1280, 1024);
    struct Case {
        QRect button;
        QPoint topLeft;
    } cases[] = {
        {QRect(500, 100, 20, 20), QPoint(500 + 10 - 145, 125)},
        {QRect(10, 100, 20, 20), QPoint(0, 125)},          // left edge
        {QRect(1270, 100, 20, 20), QPoint(1280 - 290, 125)}, // right edge: moved left, wholly visible
        {QRect(500, 1000, 20, 20), QPoint(365, 1024 - 110)}, // bottom edge: moved up
    };
    for (const Case& c : cases) {
        // At the edges the plain position is shifted and the size kept: x = -125 becomes 0, x =
        // 1135 would end at 1425 and becomes 990, and y = 1025 becomes 914.
        const QRect r = LastTradesPopupRect(c.button, screen);
        EXPECT_EQ(r.size(), QSize(290, 110));
        EXPECT_EQ(r.topLeft(), c.topLeft) << c.button.x() << "," << c.button.y();
    }
    // A screen not at the origin.
    EXPECT_EQ(LastTradesPopupRect(QRect(1290, 0, 20, 20), QRect(1280, -50, 800, 600)).topLeft(), QPoint(1280, 25));
}

class LastTradesWindow : public cachetest::FakeLinkTest {
protected:
    // Current() is static, so a list left open by one test would still be the current one in the
    // next. Deleting null does nothing when the test has already closed its list.
    void TearDown() override { delete LastTradesPopup::Current(); }
};

TEST_F(LastTradesWindow, OneListClosedByAnyKeyOrClick)
{
    QWidget header;
    header.resize(300, 60);
    auto* button = new QPushButton(QStringLiteral("T"), &header);
    // The header owns the button through Qt's parent link, so neither needs deleting here.
    button->setGeometry(140, 10, 20, 20);
    header.show();

    const std::vector<LastTradesLine> lines = {{"Today's vol", "", "2500000", ""},
                                               {"+1.50", "101.50", "3000", "03/06/24 11:04"},
                                               {"", "100.00", "7", "03/06/24 11:03"}};
    LastTradesPopup* popup = ShowLastTradesPopup(button, lines, 0);
    ASSERT_EQ(LastTradesPopup::Current(), popup);
    EXPECT_EQ(popup->Button(), button);
    EXPECT_TRUE(popup->isHeaderHidden());
    ASSERT_EQ(popup->topLevelItemCount(), 3);
    EXPECT_EQ(popup->topLevelItem(1)->text(0), "+1.50");
    // The mask drops the vertical flags, which share the same value with the horizontal ones.
    EXPECT_EQ(popup->topLevelItem(1)->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(popup->topLevelItem(1)->textAlignment(3) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(popup->columnWidth(3), 100);
    EXPECT_EQ(popup->palette().color(QPalette::Base), ToQColor(0x66CCFF)); // black header: the fixed colour
    EXPECT_EQ(popup->palette().color(QPalette::Text), ToQColor(0x5800));
    // Every text shows whole: the day-volume label is wider than the change column's 60 pixels, so
    // that column and the pop-up widen; the other columns keep their widths.
    for (int r = 0; r < popup->topLevelItemCount(); ++r)
        for (int c = 0; c < popup->columnCount(); ++c) {
            // Asks the delegate that draws the cell how much room it needs with the pop-up's own
            // font, so the check holds whichever font the machine has.
            const QModelIndex index = popup->model()->index(r, c);
            QStyleOptionViewItem option;
            option.initFrom(popup);
            option.font = popup->font();
            EXPECT_GE(popup->columnWidth(c), popup->itemDelegateForIndex(index)->sizeHint(option, index).width())
                << popup->topLevelItem(r)->text(c).toStdString();
        }
    EXPECT_GE(popup->columnWidth(0), 60);
    EXPECT_EQ(popup->columnWidth(1), 60);
    EXPECT_EQ(popup->height(), 110);
    // At their usual widths the columns take 60 + 60 + 60 + 100 = 280, which fits in 290 with a
    // thin frame; beyond that the window grows with column 0.
    EXPECT_EQ(popup->width(), std::max(290, popup->columnWidth(0) + 60 + 60 + 100 + 2 * popup->frameWidth()));
    QApplication::processEvents();
    // The picture is only for looking at; a failed save does not fail the test.
    popup->grab().toImage().save(QStringLiteral(TEST_OUTPUT_DIR "/last_trades.png"));

    // The same button again: the command leaves the open list alone (no fetch either).
    const std::size_t opens = link.Opens().size();
    OpenLastTradesPopup(button, QStringLiteral("GAZP"), QStringLiteral("RUB"), 0, manager, 0);
    EXPECT_EQ(LastTradesPopup::Current(), popup);
    EXPECT_EQ(link.Opens().size(), opens);

    // The QPointer turns null when the list is destroyed, so the wait below proves deletion and
    // not mere hiding, without touching a dangling pointer.
    QPointer<LastTradesPopup> watched(popup);
    QTest::keyClick(popup, Qt::Key_A);
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return watched.isNull();
    }));
    EXPECT_EQ(LastTradesPopup::Current(), nullptr);

    popup = ShowLastTradesPopup(button, lines, RGB(200, 200, 200));
    EXPECT_EQ(popup->palette().color(QPalette::Base), QColor(200, 200, 200));
    watched = popup;
    // In a Qt item view mouse events arrive at the viewport, so the click is sent there and not to
    // the pop-up itself.
    QTest::mouseClick(popup->viewport(), Qt::RightButton);
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return watched.isNull();
    }));
}

TEST_F(LastTradesWindow, ShortTextsKeepTheUsualSize)
{
    QWidget header;
    auto* button = new QPushButton(&header);
    header.show();
    LastTradesPopup* popup = ShowLastTradesPopup(button, {{"+1", "10", "3", "03/06/24 11:04"}}, 0);
    // No text here is wider than its column, so the minimum sizes must hold exactly.
    EXPECT_EQ(popup->size(), QSize(290, 110));
    EXPECT_EQ(popup->columnWidth(0), 60);
    EXPECT_EQ(popup->columnWidth(3), 100);
}

TEST_F(LastTradesWindow, AnotherHeaderReplacesTheOpenListAndNoInstrumentOpensNone)
{
    QWidget header;
    auto* first = new QPushButton(&header);
    auto* second = new QPushButton(&header);
    header.show();
    QPointer<LastTradesPopup> old(ShowLastTradesPopup(first, {}, 0));
    // An empty instrument name must leave everything alone: the first button's list stays and no
    // table is opened.
    OpenLastTradesPopup(second, QString(), QStringLiteral("RUB"), 0, manager, 0);
    EXPECT_EQ(LastTradesPopup::Current(), old.data());
    EXPECT_TRUE(link.Opens().empty());

    OpenLastTradesPopup(second, QStringLiteral("GAZP"), QStringLiteral("RUB"), 0, manager, 0);
    // Checked without a wait: the old list must be gone by the time the call returns.
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(LastTradesPopup::Current(), nullptr);
    EXPECT_EQ(LastTradesPopup::Current()->Button(), second);
    // A static look at the instrument's trades.
    const auto opens = link.Opens();
    // Asserted because back() on an empty container is undefined.
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.back().table, "Trade");
    EXPECT_EQ(opens.back().kind, 2);
    EXPECT_EQ(opens.back().lower, "GAZP");
    EXPECT_EQ(LastTradesPopup::Current()->topLevelItemCount(), 0); // no trades, no instrument cache
}

class LastTradesSim : public pairstest::SimFixture {};

TEST_F(LastTradesSim, FetchesTheInstrumentsTradesOnce)
{
    // Returns the new row's id, which the final check compares with the ids of the fetched trades.
    auto add = [&](const char* moment, const char* status, const char* type, const char* price) {
        return Data().AddRow("Trade", {{"issue_name", "LTPX"}, {"type", type}, {"type_ext", "N"}, {"status", status},
                                       {"price", price}, {"qty", "5"}, {"affirm_moment", moment}});
    };
    const auto t1 = add("2024/06/03 10:00:00", "2", "Q", "10.00000");
    const auto t2 = add("2024/06/03 10:05:00", "2", "B", "11.00000");
    add("2024/06/03 10:06:00", "1", "Q", "99.00000"); // not a done trade
    const auto t4 = add("2024/06/03 10:07:00", "18", "A", "10.50000");
    const auto t5 = add("2024/06/03 10:07:00", "2", "Q", "10.75000");
    const auto t6 = add("2024/06/03 10:08:00", "2", "Q", "10.75000");
    const auto t7 = add("2024/06/03 10:09:00", "2", "Q", "12.00000");
    const auto fetched = FetchLastTrades(QStringLiteral("LTPX"), manager, 5000);
    // All seven rows arrive, the one with status 1 included: the kinds are filtered by
    // SelectLastTrades, not by the fetch.
    EXPECT_EQ(fetched.size(), 7u);
    const auto shown = SelectLastTrades(fetched);
    // Rows t4 and t5 share 10:07, so the larger id goes first; max and min avoid assuming how the
    // server numbers its rows. Six rows qualify, and t1, the oldest, is pushed out.
    EXPECT_EQ(Ids(shown), (std::vector<std::uint32_t>{t7, t6, std::max(t4, t5), std::min(t4, t5), t2}));
    (void)t1;
}

} // namespace
