// The order book against the simulator on loopback, as a user meets it: the instrument chosen in
// the header fills both sides best first, a new order shows at its place, another instrument
// empties and refills the book, the header shows the last trade; a quick order sums the sizes down
// to the chosen row. The book is also grabbed as a picture beside the test program.
#include "IssueCache.h"
#include "LookupCaches.h"
#include "Menus.h"
#include "MsgBodies.h"
#include "Profile.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "QuoteDetailHeader.h"
#include "RequestRoute.h"
#include "SendRequest.h"
#include "SimDsFixture.h"
#include "TradesTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

class BookWndSim : public vornatest::SimDsFixture {
public:
    BookWndSim() : SimDsFixture(Options()) {}

    void SetUp() override
    {
        SimDsFixture::SetUp();
        issues = std::make_unique<FilteredIssueCache>(false, true, manager);
        names = std::make_unique<NonAuctionIssueCache>(manager);
        names->OpenDynamic();
        ASSERT_TRUE(WaitFor([&] { return issues->IsReady() && names->IsReady(); }));
        theIssueCache = issues.get();
        theNonAuctionIssueCache = names.get();
    }
    void TearDown() override
    {
        SetBookQuickOrderRunner(nullptr);
        theIssueCache = nullptr;
        theNonAuctionIssueCache = nullptr;
        names.reset();
        issues.reset();
        SimDsFixture::TearDown();
    }

    // Waits with the user-interface events running; pred runs under the Data-Server lock.
    bool WaitUi(const std::function<bool()>& pred, int ms = 5000)
    {
        return vornatest::WaitUntil([&] {
            QApplication::processEvents();
            DSLockGuard lock(manager);
            return pred();
        }, ms);
    }

    // The ids of a side's rows in order (caller holds the lock).
    static std::vector<std::uint32_t> Ids(CQuotesPaneWnd* pane)
    {
        DSTableBase& t = pane->Side().Table();
        std::vector<std::uint32_t> ids;
        for (std::int32_t i = 0; i < t.GetRowCount(); ++i) ids.push_back(t.GetRowId(i));
        return ids;
    }

    // A new day order of firm ROOT for its customer ROOR on GAZP.
    std::uint32_t Enter(char side, const char* price, std::uint8_t catalyst = 1)
    {
        MsgOrder order;
        InitMsgOrder(order);
        order.msg_action = 'N';
        order.type = side;
        order.issueID = 1;
        EXPECT_EQ(FillText(order.issue_name, "GAZP"), Result{0});
        order.firmID = 11;
        EXPECT_EQ(FillText(order.firm_name, "ROOT"), Result{0});
        EXPECT_EQ(order.price.SetText(price), Result{0});
        EXPECT_EQ(order.act_price.SetText(price), Result{0});
        EXPECT_EQ(order.qty.SetText("10"), Result{0});
        EXPECT_EQ(FillText(order.settl_pair, "ROOR"), Result{0});
        order.catalyst = catalyst;
        order.order_type = 1;
        order.quote_order = 1;
        order.leave = ORDER_LEAVE_DAY;
        const RequestOutcome out = SendBackServRequest(COREMSG_ORDER, order, session);
        EXPECT_TRUE(out.OrderAccepted()) << out.text.toStdString();
        return out.reply.number;
    }

    // Chooses the instrument in the header's combo, as the user does.
    static void Choose(CQuotesWnd& book, const char* name)
    {
        QComboBox* combo = book.Header()->Combo();
        const int item = combo->findText(QString::fromLatin1(name));
        ASSERT_GE(item, 0) << name;
        combo->setCurrentIndex(item);
    }

    static QString Cell(CQuotesPaneWnd* pane, std::int32_t row, std::int32_t column)
    {
        QString text;
        DSTableBase& t = pane->Side().Table();
        if (t.SelectRow(row)) t.GetListCellText(column, text, nullptr);
        return text;
    }

    std::unique_ptr<FilteredIssueCache> issues;
    std::unique_ptr<NonAuctionIssueCache> names;

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "bookwnd";
        o.user.name = "BOOKW@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed;
        return o;
    }
};

TEST_F(BookWndSim, ChosenInstrumentFillsBothSidesLiveAndAnotherRefills)
{
    CQuotesWnd book(&manager);
    book.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
    book.show();
    // The combo fills at the first paint with every instrument but the auctions.
    ASSERT_TRUE(WaitUi([&] { return book.Header()->Combo()->count() == names->GetRowCount(); }));
    EXPECT_GE(book.Header()->Combo()->findText(QStringLiteral("GAZP")), 0);
    EXPECT_LT(book.Header()->Combo()->findText(QStringLiteral("ROSN")), 0);

    Choose(book, "GAZP");
    ASSERT_TRUE(WaitUi([&] { return book.GetIssue() == u"GAZP" && Ids(book.BidPane()).size() == 3 &&
                                    Ids(book.AskPane()).size() == 3; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(Ids(book.BidPane()), (std::vector<std::uint32_t>{1, 2, 3})); // highest bid first
        EXPECT_EQ(Ids(book.AskPane()), (std::vector<std::uint32_t>{4, 5, 6})); // lowest ask first
        EXPECT_EQ(Cell(book.BidPane(), 0, 0), QStringLiteral("BRKA"));
    }
    EXPECT_EQ(book.BidPane()->List()->GetRowCount(), 3);
    EXPECT_EQ(book.AskPane()->List()->GetRowCount(), 3);
    // The header's last trade, close and volume of the seed, and the book's currency.
    book.Header()->RefreshPending();
    // The seed's last trade is dated from the simulator's start: "YYYY/MM/DD hh:mm..." shown as "DD/MM/YY hh:mm ".
    const std::string traded = Data().GetValue("Issue", 1, "trade_moment");
    ASSERT_GE(traded.size(), 16u);
    EXPECT_EQ(book.Header()->FieldText(QuoteDetailId::TradeTime),
              QString::fromStdString(traded.substr(8, 2) + "/" + traded.substr(5, 2) + "/" + traded.substr(2, 2) + " " +
                                     traded.substr(11, 5) + " "));
    EXPECT_EQ(book.Header()->FieldText(QuoteDetailId::TradeSize), QStringLiteral("50 "));
    EXPECT_FALSE(book.Header()->FieldText(QuoteDetailId::TradePrice).isEmpty());
    EXPECT_FALSE(book.Header()->FieldText(QuoteDetailId::PreviousClose).isEmpty());
    EXPECT_EQ(book.Header()->FieldText(QuoteDetailId::DayVolume).right(1), QStringLiteral(" "));

    // A new best bid shows on top; the ask side stays as it was.
    const std::uint32_t best = Enter('B', "1955");
    ASSERT_TRUE(WaitUi([&] { return Ids(book.BidPane()).size() == 4; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(Ids(book.BidPane()), (std::vector<std::uint32_t>{best, 1, 2, 3}));
        EXPECT_EQ(Cell(book.BidPane(), 0, 0), QStringLiteral("ROOT"));
        EXPECT_EQ(Ids(book.AskPane()), (std::vector<std::uint32_t>{4, 5, 6}));
    }
    EXPECT_TRUE(WaitUi([&] { return book.BidPane()->List()->GetRowCount() == 4; }));

    // Another instrument: nothing of GAZP stays, SBER's quotes come in.
    Choose(book, "SBER");
    ASSERT_TRUE(WaitUi([&] { return book.GetIssue() == u"SBER" && Ids(book.BidPane()) == std::vector<std::uint32_t>{7, 8} &&
                                    Ids(book.AskPane()) == std::vector<std::uint32_t>{9, 10}; }));
    EXPECT_TRUE(WaitUi([&] { return book.BidPane()->List()->GetRowCount() == 2; }));

    // An auction instrument and an unknown name are refused without a word.
    book.SelectIssue(QStringLiteral("ROSN"));
    book.SelectIssue(QStringLiteral("NOPE"));
    EXPECT_EQ(book.GetIssue(), QStringLiteral("SBER"));

    // A picture of the book with its rows, for a look.
    Choose(book, "GAZP");
    ASSERT_TRUE(WaitUi([&] { return Ids(book.BidPane()).size() == 4 && Ids(book.AskPane()).size() == 3; }));
    book.Header()->RefreshPending();
    QApplication::processEvents();
    const QImage shot = book.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(640, 240));
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bookwnd.png")));
}

TEST_F(BookWndSim, QuickOrderSumsDownToTheRowAndNeverAgainstTheOwnQuote)
{
    tradetest::LoginFirmGuard firm(QStringLiteral("BRKA"));
    std::vector<BookQuickOrderRequest> orders;
    SetBookQuickOrderRunner([&](const BookQuickOrderRequest& r) { orders.push_back(r); });
    CQuotesWnd book(&manager);
    book.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
    book.show();
    book.SelectIssue(QStringLiteral("GAZP")); // signed trading: quick orders allowed
    ASSERT_TRUE(WaitUi([&] { return Ids(book.BidPane()).size() == 3 && Ids(book.AskPane()).size() == 3; }));
    ASSERT_TRUE(WaitUi([&] { return book.AskPane()->List()->GetRowCount() == 3; }));

    // Third ask row: a buy of rows 0 + 1 + 2 for the login firm.
    CQuotesListWnd* asks = book.AskPane()->List();
    asks->SelectRow(2, false);
    ASSERT_TRUE(ExecuteCommand(*asks, BookCommand::QuickOrder));
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].order.side, 'B');
    EXPECT_EQ(orders[0].order.quantity.ToText(0), "600");
    EXPECT_EQ(orders[0].order.quote.firm_name, QStringLiteral("BRKA"));
    EXPECT_EQ(orders[0].order.quote.id, 6u);
    EXPECT_EQ(orders[0].parent, book.AskPane());

    // A double-click on another firm's bid (row 1, BRKB): a sell of rows 0 + 1.
    CQuotesListWnd* bids = book.BidPane()->List();
    const int h = bids->GetRowHeight();
    QTest::mouseDClick(bids, Qt::LeftButton, Qt::NoModifier, QPoint(10, h + h / 2));
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1].order.side, 'A');
    EXPECT_EQ(orders[1].order.quantity.ToText(0), "300");

    // The login firm's own bid (row 0): no quick order, whether clicked or entered.
    QTest::mouseDClick(bids, Qt::LeftButton, Qt::NoModifier, QPoint(10, h / 2));
    bids->SelectRow(0, false);
    bids->OnEnterKey();
    EXPECT_EQ(orders.size(), 2u);
}

TEST_F(BookWndSim, FreshProfileShowsStopOrdersWhileTheBookSwitchIsOff)
{
    ProfileFile profile = AppProfile();
    profile.DeleteSection(u"CQuotesWnd7");
    profile.WriteString(u"CQuotesWnd7", u"Issue", u"GAZP");
    CQuotesWnd book(&manager);
    book.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
    book.LoadSettings(7);
    EXPECT_EQ(book.GetIssue(), QStringLiteral("GAZP"));
    EXPECT_FALSE(book.GetStopOrdersView());
    const std::uint32_t stop = Enter('A', "1959", 0);
    ASSERT_TRUE(WaitUi([&] { return Ids(book.AskPane()) == std::vector<std::uint32_t>{4, stop, 5, 6}; }));

    // The book's switch on and off again: off hides them.
    SendFeMessage(&book, UM_SETSTOPORDERSVIEW, 1);
    EXPECT_TRUE(book.GetStopOrdersView());
    SendFeMessage(&book, UM_SETSTOPORDERSVIEW, 0);
    ASSERT_TRUE(WaitUi([&] { return Ids(book.AskPane()) == std::vector<std::uint32_t>{4, 5, 6}; }));
}

TEST_F(BookWndSim, OnlyABondsMenuGetsPriceAndYieldAfterPrint)
{
    struct Case {
        const char* issue;
        bool closingSeparator;
        const char* items; // "-" a separator
    } cases[] = {
        {"OFZ2612", false, "Copy|&Print...|-|Price|Yield|Close"}, // issue type 1
        {"RZD0301", true, "Copy|&Print...|-|Price|Yield|-|Close"}, // issue type 4
        {"GAZP", true, "Copy|&Print...|Close"},                    // a share
        {"", true, "Copy|&Print...|Close"},
        {"NOSUCH", true, "Copy|&Print...|Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.issue);
        QMenu menu;
        for (const char* text : {"Copy", "&Print...", "Close"}) menu.addAction(QString::fromLatin1(text));
        InsertPriceYieldItems(&menu, QString::fromLatin1(c.issue), c.closingSeparator);
        QStringList items;
        for (QAction* a : menu.actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(items.join(u'|').toStdString(), c.items);
        for (QAction* a : menu.actions()) {
            if (a->text() == QStringLiteral("Price")) {
                EXPECT_EQ(a->data().toUInt(), BookCommand::Price);
            } else if (a->text() == QStringLiteral("Yield")) {
                EXPECT_EQ(a->data().toUInt(), BookCommand::Yield);
            }
        }
    }
    QMenu noPrint;
    noPrint.addAction(QStringLiteral("Copy"));
    InsertPriceYieldItems(&noPrint, QStringLiteral("OFZ2612"), true);
    EXPECT_EQ(noPrint.actions().size(), 1);

    // Chosen, the inserted items run their commands on the menu's target, as a resource's items do.
    CQuotesWnd book(&manager);
    book.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
    book.SelectIssue(QStringLiteral("OFZ2612"));
    QMenu bound;
    bound.addAction(QStringLiteral("&Print..."));
    InsertPriceYieldItems(&bound, QStringLiteral("OFZ2612"), true);
    BindMenu(&bound, book);
    FindMenuItem(&bound, BookCommand::Yield)->trigger();
    EXPECT_TRUE(book.GetYieldMode());
    FindMenuItem(&bound, BookCommand::Price)->trigger();
    EXPECT_FALSE(book.GetYieldMode());
}

TEST_F(BookWndSim, TwoBooksKeepTheirOwnSettingsAndAShareDropsYields)
{
    ProfileFile profile = AppProfile();
    profile.DeleteSection(u"CQuotesWnd1");
    profile.DeleteSection(u"CQuotesWnd2");
    {
        CQuotesWnd a(&manager);
        CQuotesWnd b(&manager);
        a.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
        b.CreateBook(nullptr, QRect(0, 0, 640, 240), 2);
        a.SelectIssue(QStringLiteral("GAZP"));
        b.SelectIssue(QStringLiteral("SBER"));
        b.SetYieldMode(true);
        EXPECT_FALSE(a.GetYieldMode());
        // Another share while yields are shown: back to prices.
        a.SetYieldMode(true);
        a.SelectIssue(QStringLiteral("LKOH"));
        EXPECT_FALSE(a.GetYieldMode());
        a.SaveSettings(1);
        b.SaveSettings(2);
    }
    EXPECT_EQ(profile.GetString(u"CQuotesWnd1", u"Issue"), u"LKOH");
    EXPECT_EQ(profile.GetString(u"CQuotesWnd2", u"Issue"), u"SBER");
    EXPECT_EQ(profile.GetString(u"CQuotesWnd1", u"ShowYield"), u"0");
    EXPECT_EQ(profile.GetString(u"CQuotesWnd2", u"ShowYield"), u"1");

    CQuotesWnd again(&manager);
    again.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
    again.LoadSettings(2);
    EXPECT_EQ(again.GetIssue(), QStringLiteral("SBER"));
    EXPECT_TRUE(again.GetYieldMode());
    ASSERT_TRUE(WaitUi([&] { return Ids(again.BidPane()) == std::vector<std::uint32_t>{7, 8}; }));
}

TEST_F(BookWndSim, GridShowsLiveBooksOfTheStoredInstruments)
{
    ProfileFile profile = AppProfile();
    const char16_t* issues[] = {u"GAZP", u"SBER", u"LKOH", u"GMKN"};
    for (int k = 0; k < 4; ++k) {
        const std::u16string section = QStringLiteral("CQuotesWnd%1").arg(k).toStdU16String();
        profile.DeleteSection(section);
        profile.WriteString(section, u"Issue", issues[k]);
    }
    profile.WriteInt(u"Quotes", u"X", 2);
    profile.WriteInt(u"Quotes", u"Y", 2);
    CQuoteContainer grid(&manager);
    grid.resize(1000, 520);
    grid.show();
    ASSERT_EQ(grid.Shape(), (QuoteGridShape{2, 2})); // built at its first size on show
    ASSERT_TRUE(WaitUi([&] {
        for (int k = 0; k < 4; ++k)
            if (Ids(grid.Book(k)->BidPane()).empty() || Ids(grid.Book(k)->AskPane()).empty()) return false;
        return true;
    }));
    EXPECT_EQ(grid.Book(3)->GetIssue(), QStringLiteral("GMKN"));
    for (int k = 0; k < 4; ++k) grid.Book(k)->Header()->RefreshPending();
    QApplication::processEvents();
    grid.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bookgrid.png")));
}

TEST_F(BookWndSim, HeaderFollowsTheInstrumentListAndRefreshesOnlyForItsOwnInstrument)
{
    CQuotesWnd book(&manager);
    book.CreateBook(nullptr, QRect(0, 0, 640, 240), 1);
    book.SelectIssue(QStringLiteral("GAZP"));
    book.Header()->RefreshPending();
    const int count = book.Header()->Combo()->count();
    ASSERT_EQ(count, names->GetRowCount());
    ASSERT_FALSE(book.Header()->IsIssuePending());

    // Another instrument arrives: the list is marked, the shown one is not; the combo takes it at
    // the next paint and keeps its selection.
    Data().AddRow("Issue", {{"name", "AAAA"}, {"type", "0"}, {"issue_type", "12"}, {"price_currency", "RUB"}});
    ASSERT_TRUE(WaitFor([&] { return names->GetRowCount() == count + 1; }));
    EXPECT_TRUE(book.Header()->IsListPending());
    EXPECT_FALSE(book.Header()->IsIssuePending());
    book.Header()->RefreshPending();
    EXPECT_EQ(book.Header()->Combo()->count(), count + 1);
    EXPECT_EQ(book.Header()->Combo()->currentText(), QStringLiteral("GAZP"));

    // A change of the shown instrument marks it; the next paint shows the new day volume
    // (unabbreviated: UseAbbreviation is off).
    ASSERT_TRUE(Data().UpdateRow("Issue", 1, {{"day_size", "20000"}}));
    ASSERT_TRUE(WaitFor([&] {
        const std::int32_t i = issues->IndexOfName(QStringLiteral("GAZP"));
        return book.Header()->IsIssuePending() && i >= 0 && !issues->RowAt(i).day_size.IsZero() &&
               issues->RowAt(i).day_size.ToText(0) == "20000";
    }));
    book.Header()->RefreshPending();
    EXPECT_EQ(book.Header()->FieldText(QuoteDetailId::DayVolume), QStringLiteral("20000 "));
}

} // namespace
