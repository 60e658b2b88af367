// The tour's two-sided quotes: the Quote Update page shows the firm's quote of the demo market, a
// new quote sent from it stands on both sides of the instrument's book, a side is changed, a side
// the back server refuses keeps what was typed and says why, and both sides are withdrawn.
#include "TourSupport.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "PickLists.h"
#include "QtPump.h"
#include "QuoteDlg.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

namespace tour {
namespace {

class TourQuotes : public TourTest {
protected:
    static QString Text(QWidget* page, int id)
    {
        if (auto* numeric = dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(page, id))) return numeric->GetValueText();
        return GetDlgItemAs<QLabel>(page, id)->text();
    }
    void Press(QWidget* page, int id, const WindowHandler& handler = {})
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        WhileWatching([&] { b->click(); }, handler);
    }
    // The page chooses the instrument as a user does: from its list.
    static void Choose(CQuoteUpdateDlg* page, const QString& name)
    {
        auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
        ASSERT_TRUE(vornatest::PumpUntil([&] {
            page->FillLookupLists();
            return issues->findText(name) >= 0;
        })) << "the page lists no " << name.toStdString();
        issues->setCurrentIndex(issues->findText(name));
        emit issues->textActivated(name);
    }
    // The book of the instrument in the first order book of Quote Retrieval.
    CQuotesWnd* Book(const QString& name)
    {
        auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
        if (!grid || !grid->Book(0)) return nullptr;
        grid->Book(0)->SelectIssue(name);
        return grid->Book(0);
    }
    struct DemoQuote {
        std::uint32_t id = 0;
        double price = 0.0;
    };
    // The demo's two-sided quote side of the login firm in an instrument (none: id 0).
    static DemoQuote FirmsQuoteSide(const QString& issue, const QString& side)
    {
        for (const auto& q : DemoTableRows(QStringLiteral("Quote")))
            if (q.at(QStringLiteral("firm_name")) == QStringLiteral("ROOT") && q.at(QStringLiteral("issue_name")) == issue
                && q.at(QStringLiteral("type")) == side && q.at(QStringLiteral("quote_order")) == QStringLiteral("2"))
                return {q.at(QStringLiteral("id")).toUInt(), q.at(QStringLiteral("price")).toDouble()};
        return {};
    }
    static bool InBook(CQuotesWnd* book, bool ask, std::uint32_t id)
    {
        CQuotesPaneWnd* pane = ask ? book->AskPane() : book->BidPane();
        DSLockGuard lock(book->Manager());
        return pane && pane->Side().Table().IndexOfId(id) >= 0;
    }
};

TEST_F(TourQuotes, TheFirmsQuoteIsSentChangedRefusedAndWithdrawn)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CQuoteUpdateDlg*>(OpenTab(LowerStrip(), QStringLiteral("Quote Update")));
    ASSERT_NE(page, nullptr) << "Quote Update is not the quote page";
    ExpectInsideMainWindow(page, QStringLiteral("Quote Update"));
    // The page asks the lower pane for no more than one side's width: it fits the room the main
    // window gives the lower pane, with the ask below the bid when both do not fit.
    auto* lower = Frame()->findChild<QScrollArea*>(QStringLiteral("LowerStripArea"));
    ASSERT_NE(lower, nullptr);
    EXPECT_LE(page->GetPreferredSize().width(), lower->viewport()->width()) << "the quote page is wider than the lower pane";

    // The instruments offered: none traded through the check service, no auction.
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    Choose(page, QStringLiteral("TATN"));
    EXPECT_LT(issues->findText(QStringLiteral("GAZP")), 0) << "a signed-traded instrument is offered";
    EXPECT_LT(issues->findText(QStringLiteral("ROSN")), 0) << "an auction instrument is offered";

    // A back-server instrument: settlement "P" and the rouble's pay condition on both sides.
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5054)->currentText(), QStringLiteral("P"));
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5052)->currentText(), QStringLiteral("B"));
    EXPECT_FALSE(GetDlgItemAs<QComboBox>(page, 5052)->isEnabled());
    EXPECT_TRUE(GetDlgItemAs<QPushButton>(page, 5659)->isEnabled());

    // The firm's own two-sided quote of the demo market comes up on both sides.
    const DemoQuote demoBid = FirmsQuoteSide(QStringLiteral("TATN"), QStringLiteral("B"));
    const DemoQuote demoAsk = FirmsQuoteSide(QStringLiteral("TATN"), QStringLiteral("A"));
    ASSERT_NE(demoBid.id, 0u) << "the demo holds no two-sided quote of the firm";
    ASSERT_NE(demoAsk.id, 0u);
    EXPECT_TRUE(vornatest::PumpUntil([&] {
        return page->Bid().entry->currentNumber == demoBid.id && page->Ask().entry->currentNumber == demoAsk.id;
    })) << "the firm's quote is not on the page";
    EXPECT_EQ(Text(page, 5041).toDouble(), demoBid.price);
    EXPECT_EQ(Text(page, 5017).toDouble(), demoAsk.price);
    // A resting quote: good till cancelled, as the demo keeps it.
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5031)->currentText(), QStringLiteral("GTC"));
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5030)->currentText(), QStringLiteral("GTC"));
    Picture(page, QStringLiteral("Quote Update page - the firm's TATN quote"));

    // The own-bids pick list: it lists the firm's bids of the instrument, and the one chosen
    // brings its order back over what was typed.
    TypeInto(page, 5041, QStringLiteral("4410"), true);
    // The pick list is a small list window of its own beside the button, by design.
    GetDlgItemAs<QPushButton>(page, 5674)->click();
    CPickListWnd* list = nullptr;
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = dynamic_cast<CPickListWnd*>(w); l && l->isVisible()) list = l;
        return list && list->GetModel() && list->GetModel()->GetRowCount() >= 1;
    })) << "the own-bids button opened no pick list of the firm's bids";
    EXPECT_EQ(list->Variant(), PickListVariant::Bids);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Bids"));
    Picture(list, QStringLiteral("Quote Update page - the firm's own bids"));
    const QPointer<CPickListWnd> open(list);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !open || !open->isVisible(); })) << "the pick list stays open after the pick";
    vornatest::PumpUntil([&] { return page->Bid().entry->currentNumber == demoBid.id && Text(page, 5041).toDouble() == demoBid.price; });
    EXPECT_EQ(page->Bid().entry->currentNumber, demoBid.id);
    EXPECT_EQ(Text(page, 5041).toDouble(), demoBid.price) << "the picked bid did not come back";

    // An order of the firm's own gateway workstation dropped on the page is refused with the box
    // that sends the user to the order tabs; the page keeps what it shows.
    {
        CFEDataObject gateway;
        gateway.tableName = QStringLiteral("Quote");
        gateway.classTag = QStringLiteral("class_CQuoteItem");
        const int name = 0;
        gateway.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
        const int firm = 1;
        gateway.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
        const int wks = 2;
        gateway.AddColumn(QStringLiteral("type_wks"), CFEDataObject::TypeIntLast);
        const int id = 3;
        gateway.AddColumn(QStringLiteral("id"), CFEDataObject::TypeIntLast);
        gateway.AddRows(1);
        gateway.SetCString(name, 0, QStringLiteral("MTSS"));
        gateway.SetCString(firm, 0, QStringLiteral("ROOT"));
        gateway.SetInt(wks, 0, 1);
        gateway.SetInt(id, 0, 999);
        QString said;
        int taken = -1;
        WhileWatching([&] { taken = page->ConsumeData(gateway, 0, 0); },
                      [&](QWidget* w) {
                          if (auto* box = qobject_cast<QMessageBox*>(w)) said = box->text();
                          w->close();
                      });
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(said, QStringLiteral("Gateway orders can be deleted only through Buy/Sell Order tabs"));
        EXPECT_EQ(issues->currentText(), QStringLiteral("TATN")) << "the refused drop changed the instrument";
        EXPECT_EQ(page->Bid().entry->currentNumber, demoBid.id);
    }

    // A trade report without its settlement letter: the settlement days are the business days from
    // the trade to its settlement (a repo instrument, whose days the page does not force).
    {
        PackedTime trade;
        PackedTimeNow(trade);
        PackedTime settles = trade;
        ASSERT_TRUE(AddBusinessDays(settles, 2));
        CFEDataObject report;
        report.tableName = QStringLiteral("Trade");
        report.classTag = QStringLiteral("class_CReportItem");
        const int name = 0;
        report.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
        const int action = 1;
        report.AddColumn(QStringLiteral("action"), CFEDataObject::TypeText8);
        const int dcc = 2;
        report.AddColumn(QStringLiteral("dcc"), CFEDataObject::TypeText8);
        const int currency = 3;
        report.AddColumn(QStringLiteral("payment_currency"), CFEDataObject::TypeText8);
        const int traded = 4;
        report.AddColumn(QStringLiteral("trade_moment"), CFEDataObject::TypeTime);
        const int settled = 5;
        report.AddColumn(QStringLiteral("settlement_date"), CFEDataObject::TypeTime);
        report.AddRows(1);
        report.SetCString(name, 0, QStringLiteral("GMKN"));
        report.SetCString(action, 0, QStringLiteral("B"));
        report.SetCString(dcc, 0, QStringLiteral(" "));
        report.SetCString(currency, 0, QStringLiteral("RUB"));
        report.SetTime(traded, 0, trade);
        report.SetTime(settled, 0, settles);
        EXPECT_EQ(page->ConsumeData(report, 0, 0), 1);
        EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5054)->currentText(), QStringLiteral("2"));
        Picture(page, QStringLiteral("Quote Update page - a dropped trade report"));
    }

    // A new quote inside MTSS's spread: both sides accepted, both in the book.
    Choose(page, QStringLiteral("MTSS"));
    EXPECT_EQ(page->Bid().entry->currentNumber, 0u);
    TypeInto(page, 5041, QStringLiteral("2853.5"), true);
    TypeInto(page, 5051, QStringLiteral("30"), true);
    TypeInto(page, 5017, QStringLiteral("2857"), true);
    TypeInto(page, 5027, QStringLiteral("30"), true);
    Press(page, 1043);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order accepted"));
    EXPECT_EQ(Text(page, 1036), QStringLiteral("Order accepted"));
    const std::uint32_t bidId = page->Bid().entry->currentNumber;
    const std::uint32_t askId = page->Ask().entry->currentNumber;
    ASSERT_NE(bidId, 0u);
    ASSERT_NE(askId, 0u);
    EXPECT_EQ(page->Bid().serverFlag, 1);
    EXPECT_FALSE(page->Bid().pending);
    EXPECT_EQ(Text(page, 5041).toDouble(), 2853.5) << "the price shown is not the one sent";
    EXPECT_TRUE(GetDlgItemAs<QPushButton>(page, 5689)->isEnabled());
    CQuotesWnd* book = Book(QStringLiteral("MTSS"));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(vornatest::PumpUntil([&] { return InBook(book, false, bidId) && InBook(book, true, askId); }))
        << "the quote is not on both sides of MTSS's book";
    Picture(Frame(), QStringLiteral("Quote Update - MTSS quote on both sides of the book"));
    Picture(page, QStringLiteral("Quote Update page - MTSS quote sent"));

    EXPECT_EQ(page->Ask().entry->currentNumber, askId);

    // A change of the bid alone: only the bid goes.
    ASSERT_TRUE(vornatest::PumpUntil([&] { return page->Ask().entry->loaded.id == askId; }));
    TypeInto(page, 5051, QStringLiteral("40"), true);
    Press(page, 1043);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order changed"));
    EXPECT_EQ(Text(page, 1036), QString()) << "the unchanged ask was sent";
    EXPECT_EQ(page->Bid().serverFlag, 2);
    EXPECT_EQ(page->Bid().entry->currentNumber, bidId);

    // An ask below the firm's own bid is refused: the ask keeps what was typed and says why.
    TypeInto(page, 5017, QStringLiteral("2852"), true);
    Press(page, 1043);
    EXPECT_TRUE(Text(page, 1036).startsWith(QStringLiteral("Quote refused: the ask 2852"))) << Text(page, 1036).toStdString();
    EXPECT_EQ(Text(page, 5017).toDouble(), 2852.0);
    EXPECT_TRUE(page->Ask().pending);
    EXPECT_EQ(page->Ask().entry->currentNumber, askId);
    EXPECT_TRUE(GetDlgItemAs<QLabel>(page, 1036)->styleSheet().contains(QStringLiteral("127, 0, 0")));
    Picture(page, QStringLiteral("Quote Update page - refused ask keeps its fields"));

    // Both sides withdrawn: they leave the book.
    Press(page, 5689);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order deleted"));
    EXPECT_EQ(page->Bid().entry->currentNumber, 0u);
    Press(page, 1006);
    EXPECT_EQ(Text(page, 1036), QStringLiteral("Order deleted"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !InBook(book, false, bidId) && !InBook(book, true, askId); }))
        << "a withdrawn side stays in the book";
    EXPECT_FALSE(GetDlgItemAs<QPushButton>(page, 5689)->isEnabled());
    Picture(page, QStringLiteral("Quote Update page - withdrawn"));
    ExitProgram();
}

} // namespace
} // namespace tour
