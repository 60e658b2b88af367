// The tour's two-sided quotes: the Quote Update page shows the firm's quote of the demo market, a
// new quote sent from it stands on both sides of the instrument's book, a side is changed, a side
// the back server refuses keeps what was typed and says why, and both sides are withdrawn. Rows
// dragged onto the page from the Orders and Reports tabs: the firm's gateway order is refused, a
// trade report without its settlement letter gives its settlement days.
#include "TourSupport.h"

#include "CommonHelpers.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "ListWalk.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "OrdersWnd.h"
#include "PickLists.h"
#include "QtPump.h"
#include "QuoteDetailHeader.h"
#include "QuoteDlg.h"
#include "ReportsWnd.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace tour {
namespace {

// The firm's own order from its gateway workstation (in an instrument the page quotes, not one the
// test sends quotes in) and a trade report without its settlement letter, settled two business
// days after the trade: the demo data holds neither.
constexpr std::uint32_t kGatewayOrderId = 90001;
constexpr std::uint32_t kPlainReportId = 90002;

class TourQuotes : public TourTest {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const QString copied = CopyDemoData(data_);
        ASSERT_FALSE(copied.isEmpty());
        const fs::path to = copied.toStdString();
        const auto append = [&](const char* table, const std::function<QString(QString)>& makeRow) {
            QFile file(QString::fromStdString((to / "tables" / table).string()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            file.close();
            if (!text.endsWith(u'\n')) text += u'\n';
            text += makeRow(text) + u'\n';
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        };
        // A row made from a demo row of the table by changing some of its columns.
        const auto changed = [](const QString& text, const QString& key, const QString& value,
                                const std::map<QString, QString>& changes) {
            QStringList header, row;
            for (const QString& line : text.split(u'\n')) {
                if (line.isEmpty() || line.startsWith(u'#')) continue;
                const QStringList cells = line.split(u'\t');
                if (header.isEmpty()) header = cells;
                else if (cells.value(header.indexOf(key)) == value && row.isEmpty()) row = cells;
            }
            for (const auto& [column, v] : changes)
                if (const qsizetype at = header.indexOf(column); at >= 0 && at < row.size()) row[at] = v;
            return row.join(u'\t');
        };
        append("Quote.tsv", [&](const QString& text) {
            return changed(text, QStringLiteral("id"), QStringLiteral("113"),
                           {{QStringLiteral("id"), QString::number(kGatewayOrderId)},
                            {QStringLiteral("issue_name"), QStringLiteral("MGNT")},
                            {QStringLiteral("issueID"), QStringLiteral("8")},
                            {QStringLiteral("i_code"), QStringLiteral("RU000A0J2007")},
                            {QStringLiteral("price"), QStringLiteral("500.00000")},
                            {QStringLiteral("qty"), QStringLiteral("5")},
                            {QStringLiteral("quote_order"), QStringLiteral("0")},
                            {QStringLiteral("type_wks"), QStringLiteral("1")}});
        });
        PackedTime settles;
        PackedTimeNow(settles);
        ASSERT_TRUE(AddBusinessDays(settles, 2));
        append("Trade.tsv", [&](const QString& text) {
            return changed(text, QStringLiteral("issue_name"), QStringLiteral("GMKN"),
                           {{QStringLiteral("id"), QString::number(kPlainReportId)},
                            {QStringLiteral("type"), QStringLiteral("B")},
                            {QStringLiteral("status"), QStringLiteral("1")},
                            {QStringLiteral("affirm_moment"), QString()},
                            {QStringLiteral("trade_moment"), QStringLiteral("now")},
                            {QStringLiteral("dcc"), QStringLiteral(" ")},
                            {QStringLiteral("delivery_date"), QStringLiteral("%1/%2/%3 00:00:00")
                                                                  .arg(settles.year)
                                                                  .arg(settles.month, 2, 10, QLatin1Char('0'))
                                                                  .arg(settles.day, 2, 10, QLatin1Char('0'))}});
        });
        SetSimulatorDataFolder(data_->path());
        TourTest::SetUp();
    }
    void TearDown() override
    {
        TourTest::TearDown();
        SetSimulatorDataFolder(QString());
    }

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
        WhileWatching([&] { hands::Click(b); }, handler);
    }
    // The page chooses the instrument as a user does: from its list.
    static void Choose(CQuoteUpdateDlg* page, const QString& name)
    {
        auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
        ASSERT_NE(issues, nullptr);
        // The list fills itself as it opens; while the instruments are still coming the user opens
        // it again.
        ASSERT_TRUE(hands::SettleUntil([&] { return hands::ChooseInCombo(issues, name); }, 20000))
            << "the page lists no " << name.toStdString();
        EXPECT_EQ(issues->currentText(), name);
    }
    // The book of the instrument in the first order book of Quote Retrieval.
    CQuotesWnd* Book(const QString& name)
    {
        auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
        if (!grid || !grid->Book(0)) return nullptr;
        CQuotesWnd* book = grid->Book(0);
        // The user picks the instrument in the book's own box.
        QComboBox* box = book->Header() ? book->Header()->Combo() : nullptr;
        if (!box || !hands::SettleUntil([&] { return box->findText(name) >= 0; }, 20000)) {
            ADD_FAILURE() << "the book's instrument box does not list " << name.toStdString();
            return nullptr;
        }
        EXPECT_TRUE(hands::ChooseInCombo(box, name)) << name.toStdString();
        EXPECT_TRUE(hands::SettleUntil([&] { return book->Header()->GetIssue() == name; }, 10000))
            << "the book does not show " << name.toStdString();
        return book;
    }
    // The list of an upper tab's window of that type.
    template <class W>
    W* UpperWindow(const QString& title)
    {
        QWidget* page = OpenTab(UpperStrip(), title);
        if (auto* w = dynamic_cast<W*>(page)) return w;
        if (page)
            for (QWidget* child : page->findChildren<QWidget*>())
                if (auto* w = dynamic_cast<W*>(child)) return w;
        ADD_FAILURE() << "the " << title.toStdString() << " tab is not the window expected";
        return nullptr;
    }
    // Drags the row of `list` (found by its id in the model) onto the page, as a user does; the
    // watcher handles what the drop opens.
    void DragRowOnto(CFEListWnd* list, std::uint32_t id, QWidget* page, const WindowHandler& handler = {})
    {
        ASSERT_NE(list, nullptr);
        DSTableBase* model = list->GetModel();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(vornatest::PumpUntil([&] {
            DSLockGuard lock(model->GetManager(), "tour");
            return model->IndexOfId(id) >= 0;
        }, 20000)) << "row " << id << " is not listed";
        std::optional<QPoint> from = WalkToRow(list, [&] {
            DSLockGuard lock(model->GetManager(), "tour");
            return model->IndexOfId(id);
        });
        ASSERT_TRUE(from) << "the keys did not reach row " << id;
        const QPoint centre = VisibleCentre(page);
        ASSERT_NE(centre, QPoint(-1, -1)) << "the page is out of sight";
        // The hand goes straight down from the row onto the page: a path across another tab's label
        // of the lower strip would bring that tab up under the drag, as it does for a user.
        const QPoint to(page->mapFromGlobal(list->mapToGlobal(*from)).x(), centre.y());
        ASSERT_TRUE(page->rect().contains(to)) << "the page does not lie below the row";
        WhileWatching([&] { hands::Drag(list, *from, page, to); }, handler);
    }
    std::unique_ptr<QTemporaryDir> data_;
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
    hands::Click(GetDlgItemAs<QPushButton>(page, 5674));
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
    // The pick list takes the first bid with Return.
    hands::Activate(list);
    hands::Key(Qt::Key_Return);
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !open || !open->isVisible(); })) << "the pick list stays open after the pick";
    vornatest::PumpUntil([&] { return page->Bid().entry->currentNumber == demoBid.id && Text(page, 5041).toDouble() == demoBid.price; });
    EXPECT_EQ(page->Bid().entry->currentNumber, demoBid.id);
    EXPECT_EQ(Text(page, 5041).toDouble(), demoBid.price) << "the picked bid did not come back";

    // An order of the firm's own gateway workstation dragged from the Orders tab onto the page is
    // refused with the box that sends the user to the order tabs; the page keeps what it shows.
    {
        auto* orders = UpperWindow<CAllQuotesWnd>(QStringLiteral("Orders"));
        ASSERT_NE(orders, nullptr);
        QString said;
        bool boxSeen = false;
        DragRowOnto(orders->List(), kGatewayOrderId, page, [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box) {
                boxSeen = true;
                said = box->text();
            }
            CloseLikeAUser(w);
        });
        EXPECT_TRUE(boxSeen) << "the drop of the gateway order showed no box";
        EXPECT_EQ(said, QStringLiteral("Gateway orders can be deleted only through Buy/Sell Order tabs"));
        EXPECT_EQ(issues->currentText(), QStringLiteral("TATN")) << "the refused drop changed the instrument";
        EXPECT_EQ(page->Bid().entry->currentNumber, demoBid.id);
    }

    // A trade report without its settlement letter dragged from the Reports tab: the settlement days
    // are the business days from the trade to its settlement (a repo instrument, whose days the
    // page does not force).
    {
        auto* reports = UpperWindow<CReportsWnd>(QStringLiteral("Reports"));
        ASSERT_NE(reports, nullptr);
        DragRowOnto(reports->List(), kPlainReportId, page);
        const bool brought = hands::SettleUntil([&] { return issues->currentText() == QStringLiteral("GMKN"); }, 5000);
        Check(brought, QStringLiteral("Reports drag"), FaultKind::Reported,
              "the report dragged from Reports did not bring its instrument: " + issues->currentText().toStdString());
        if (!brought) {
            ExitProgram();
            return;
        }
        EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5054)->currentText(), QStringLiteral("2"));
        Picture(page, QStringLiteral("Quote Update page - a dropped trade report"));
    }

    // A new quote inside MTSS's spread: both sides accepted, both in the book.
    Choose(page, QStringLiteral("MTSS"));
    EXPECT_EQ(page->Bid().entry->currentNumber, 0u);
    // Each side names the customer whose settlement pair it goes on.
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5086), QStringLiteral("ROOR"), /*tabOut=*/true);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5085), QStringLiteral("ROOR"), /*tabOut=*/true);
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
