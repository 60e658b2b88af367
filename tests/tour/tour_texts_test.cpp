// What the user reads, on a 1920x1080 screen: the News window marks only each item's own
// instruments, whatever item was read before; the News page refuses an item the News window could
// not list and says what it lacks; the Assets and Market View lists show their demo texts whole.
#include "TourSupport.h"

#include "ChatDlg.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "EditorPages.h"
#include "EditorRequest.h"
#include "ListWalk.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MarketViewWnd.h"
#include "NewsCaches.h"
#include "NewsRow.h"
#include "NewsWnd.h"
#include "NumberLimits.h"
#include "HelpViewer.h"
#include "OrderDlg.h"
#include "TabLoWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tour {
namespace {

class TourTexts : public TourTest {
protected:
    void SetUp() override
    {
        SetScreenSize(QSize(1920, 1080));
        TourTest::SetUp();
    }
    void TearDown() override
    {
        TourTest::TearDown();
        SetSimulatorDataFolder(QString());
    }

    // The market stands still where the simulator can be told so: the lists hold the demo's rows.
    static QStringList Quiet()
    {
        if (SimulatorProcess::HasOption(QStringLiteral("--activity")))
            return {QStringLiteral("--activity"), QStringLiteral("0")};
        return {};
    }

    static std::vector<NewsRow> NewsRows(CNewsWnd* news)
    {
        std::vector<NewsRow> out;
        NewsFilterCache* cache = news->ListHost()->Cache();
        DSLockGuard lock(cache->GetManager(), "tour");
        for (std::int32_t r = 0; r < cache->GetRowCount(); ++r)
            out.push_back(cache->RowAt(r));
        return out;
    }

    std::unique_ptr<QTemporaryDir> data_;
};

// The runs of bold text in the pane, as [start, end) character positions.
std::vector<std::pair<int, int>> BoldRuns(const QTextDocument* doc)
{
    std::vector<std::pair<int, int>> runs;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || f.charFormat().fontWeight() < QFont::Bold)
                continue;
            if (!runs.empty() && runs.back().second == f.position())
                runs.back().second = f.position() + f.length();
            else
                runs.emplace_back(f.position(), f.position() + f.length());
        }
    return runs;
}

std::string RunsText(const std::vector<std::pair<int, int>>& runs)
{
    std::string out;
    for (const auto& [a, b] : runs)
        out += "[" + std::to_string(a) + "," + std::to_string(b) + ") ";
    return out;
}

// Items read one after another in the News window: each shows its own instruments in bold and the
// rest of its text plain, also after an item whose text starts with a marked instrument.
TEST_F(TourTexts, EveryNewsItemShowsOnlyItsOwnInstrumentsMarked)
{
    // News items of the demo's own, with known texts: the window lists them beside the demo's.
    const QString copied = CopyDemoData(data_);
    ASSERT_FALSE(copied.isEmpty());
    struct Item {
        std::uint32_t id;
        const char* subject;
        const char* keywords; // as the table file writes line feeds
        const char* body;
        std::vector<std::pair<int, int>> marked;
    };
    const Item items[] = {
        {901, "SBER leads", "SBER\\n", "SBER opens the day higher; SBER leads the index.", {{0, 4}}},
        {902, "Session hours", "", "The main session closes at 18:45 today.", {}},
        {903, "GAZP and LKOH in demand", "GAZP\\nLKOH\\n", "Buyers were active in GAZP and LKOH this hour.",
         {{22, 26}, {31, 35}}},
        {904, "GAZP first", "GAZP\\n", "GAZP trades at the top of its range.", {{0, 4}}},
        {905, "A quiet close", "SBER\\n", "Nothing moved after the auction.", {}},
    };
    {
        QFile file(copied + QStringLiteral("/tables/News.tsv"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        for (const Item& item : items)
            file.write(QStringLiteral("%1\tnow-00:0%2:00\tEXCH\t2\tMARKET\t%3\t\t%4\t%5\n")
                           .arg(item.id)
                           .arg(int(item.id - 900))
                           .arg(QLatin1String(item.subject), QLatin1String(item.keywords), QLatin1String(item.body))
                           .toUtf8());
    }
    SetSimulatorDataFolder(copied);
    StartSimulator(Quiet());
    ASSERT_TRUE(StartProgram());
    auto* news = dynamic_cast<CNewsWnd*>(OpenTab(UpperStrip(), QStringLiteral("News")));
    ASSERT_NE(news, nullptr) << "the News tab is not the news window";
    ASSERT_TRUE(hands::SettleUntil([&] {
        int found = 0;
        for (const NewsRow& row : NewsRows(news))
            found += row.id > 900 && row.id < 906;
        return found == 5;
    }, 20000)) << "the News window does not list the five items";

    CFEListWnd* list = news->List();
    // Each item twice, in an order where a marked start is followed by every other kind.
    for (int round = 0; round < 2; ++round)
        for (const Item& item : items) {
            SCOPED_TRACE(item.body);
            const auto at = WalkToRow(list, [&] {
                DSLockGuard lock(list->GetModel()->GetManager(), "tour");
                return list->GetModel()->IndexOfId(item.id);
            });
            ASSERT_TRUE(at) << "the news list does not show item " << item.id;
            hands::Click(list, *at);
            ASSERT_TRUE(hands::SettleUntil([&] { return news->Body()->toPlainText() == QLatin1String(item.body); }, 10000))
                << "the item's text did not show; the pane shows " << news->Body()->toPlainText().toStdString();
            hands::Settle(100);
            const auto runs = BoldRuns(news->Body()->document());
            EXPECT_EQ(runs, item.marked) << "bold: " << RunsText(runs);
            if (round == 0 && (item.id == 902 || item.id == 903))
                Picture(Frame(), QStringLiteral("News - item %1 after a marked start").arg(item.id));
        }
    ExitProgram();
}

// Send on an empty News page: the page says what the item lacks and the News window gets nothing;
// with a source, a subject and a text the item is created and the News window lists it.
TEST_F(TourTexts, TheNewsPageRefusesAnItemWithoutSourceOrSubjectAndSendsAWholeOne)
{
    StartSimulator(Quiet());
    ASSERT_TRUE(StartProgram());
    auto* news = dynamic_cast<CNewsWnd*>(OpenTab(UpperStrip(), QStringLiteral("News")));
    ASSERT_NE(news, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return !NewsRows(news).empty(); }, 20000)) << "the News window lists nothing";
    std::set<std::uint32_t> before;
    for (const NewsRow& row : NewsRows(news))
        before.insert(row.id);

    QWidget* page = OpenLowerTab(QStringLiteral("News"));
    ASSERT_NE(page, nullptr);
    auto* status = GetDlgItemAs<QLabel>(page, kEditorStatusControl);
    auto* send = GetDlgItemAs<QPushButton>(page, kEditorOkButton);
    ASSERT_TRUE(status && send);
    ASSERT_NE(VisibleCentre(send), QPoint(-1, -1)) << "Send is out of sight";
    WhileWatching([&] { hands::Click(send, VisibleCentre(send)); });
    EXPECT_TRUE(hands::SettleUntil([&] { return status->text() == QStringLiteral("A news item needs a source"); }, 5000))
        << "the page says \"" << status->text().toStdString() << "\"";
    Picture(Frame(), QStringLiteral("News page - Send on an empty page"));

    // A source alone: the subject is missing.
    auto* source = GetDlgItemAs<QComboBox>(page, 5106);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(hands::ChooseInCombo(source, QStringLiteral("BRENK")));
    WhileWatching([&] { hands::Click(send, VisibleCentre(send)); });
    EXPECT_TRUE(hands::SettleUntil([&] { return status->text() == QStringLiteral("A news item needs a subject"); }, 5000))
        << "the page says \"" << status->text().toStdString() << "\"";
    // (The market's own news may come meanwhile; none of them lacks a subject.)
    hands::Settle(1000);
    for (const NewsRow& row : NewsRows(news))
        EXPECT_TRUE(before.count(row.id) || !row.subject.trimmed().isEmpty()) << "a refused item reached the News window";

    // The whole item goes out and the News window lists it.
    hands::TypeIntoField(GetDlgItem(page, 5205), QStringLiteral("Tour session note"));
    hands::TypeIntoField(GetDlgItem(page, 5056), QStringLiteral("The session runs until 18:45."));
    WhileWatching([&] { hands::Click(send, VisibleCentre(send)); });
    EXPECT_TRUE(hands::SettleUntil([&] { return status->text() == QStringLiteral("News item created"); }, 10000))
        << "the page says \"" << status->text().toStdString() << "\"";
    EXPECT_TRUE(hands::SettleUntil([&] {
        for (const NewsRow& row : NewsRows(news))
            if (row.subject == QStringLiteral("Tour session note") && row.source_id == QStringLiteral("BRENK"))
                return true;
        return false;
    }, 10000)) << "the created item is not listed in the News window";
    Picture(Frame(), QStringLiteral("News page - item created"));
    ExitProgram();
}

// The cells a list draws cut now, as "caption \"text\"".
QStringList CutCells(CFEListWnd* list)
{
    QStringList out;
    for (const CutListCell& c : list->FindCutCells())
        out << QStringLiteral("%1 \"%2\" (%3 px in %4)").arg(c.caption, c.text).arg(c.textWidth).arg(c.room);
    return out;
}

// The user scrolls the list to the right, a page at a time, by the scroll bar's arrow; `look` runs
// at each place. The picture is taken at the right end.
void AcrossTheList(QWidget* window, const std::function<void()>& look)
{
    look();
    for (QScrollBar* bar : window->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisible())
            for (int page = 0; page < 12 && bar->value() < bar->maximum(); ++page) {
                hands::Click(bar, QPoint(bar->width() - bar->height() * 3 / 2, bar->height() / 2));
                hands::Settle(200);
                look();
            }
}

// The Assets and Market View lists at their default widths on a 1920x1080 screen: every cell shows
// its whole text, the three OFZ bonds apart in Assets and the averages in Market View.
TEST_F(TourTexts, AssetsAndMarketViewShowTheirTextsWhole)
{
    StartSimulator();
    const QStringList names = {QStringLiteral("GAZP"), QStringLiteral("SBER"), QStringLiteral("OFZ2601")};
    KeepInMinder(names);
    ASSERT_TRUE(StartProgram());

    // Assets: the rows of the OFZ bonds, walked to as a user does, show their names whole.
    QWidget* assets = OpenTab(UpperStrip(), QStringLiteral("Assets"));
    ASSERT_NE(assets, nullptr);
    EXPECT_GT(CheckLists(assets, QStringLiteral("Assets"), true), 0);
    CFEListWnd* list = nullptr;
    for (QWidget* w : assets->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<CFEListWnd*>(w); l && l->isVisible() && l->GetModel())
            list = l;
    ASSERT_NE(list, nullptr);
    int instr = -1;
    for (int j = 0; j < list->GetColumns()->GetCount(); ++j)
        if (list->GetColumns()->GetName(j) == QStringLiteral("Instr"))
            instr = list->GetColumns()->GetDefinitionIndex(j);
    ASSERT_GE(instr, 0) << "the Assets list has no Instr column";
    // The bonds' rows of the first pair that holds all three, one under the other (the list names an
    // instrument once per pair); looked up again each time, since rows come in while the market runs.
    const QStringList bonds = {QStringLiteral("OFZ2601"), QStringLiteral("OFZ2612"), QStringLiteral("OFZ2623")};
    const auto rowOf = [&](const QString& name) {
        DSTableBase* model = list->GetModel();
        DSLockGuard lock(model->GetManager(), "tour");
        const auto textAt = [&](std::int32_t r) {
            QString text;
            if (model->SelectRow(r)) model->GetListCellText(instr, text, &list->GetViewRate());
            return text;
        };
        for (std::int32_t r = 0; r + 2 < model->GetRowCount(); ++r)
            if (textAt(r) == bonds[0] && textAt(r + 1) == bonds[1] && textAt(r + 2) == bonds[2])
                return r + std::int32_t(bonds.indexOf(name));
        return std::int32_t(-1);
    };
    ASSERT_GE(rowOf(bonds[2]), 0) << "no pair in Assets holds the three OFZ bonds";
    // Walked to the first bond, then on to the last, so all three are on the screen.
    ASSERT_TRUE(WalkToRow(list, [&] { return rowOf(bonds[0]); }));
    const auto at = WalkToRow(list, [&] { return rowOf(bonds[2]); });
    ASSERT_TRUE(at);
    for (const QString& bond : bonds) {
        const std::int32_t row = rowOf(bond);
        EXPECT_TRUE(row >= list->GetFirstRow() && row < list->GetFirstRow() + list->GetVisibleRows())
            << bond.toStdString() << " is not on the screen";
    }
    EXPECT_EQ(CutCells(list), QStringList()) << "cells drawn cut";
    Picture(Frame(), QStringLiteral("Assets at 1920x1080 - the OFZ bonds"));

    // Market View with three instruments dropped from the minder, looked at across its width.
    auto* view = dynamic_cast<CMarketViewWnd*>(OpenTab(UpperStrip(), QStringLiteral("Market View")));
    ASSERT_NE(view, nullptr);
    CFEListWnd* rows = view->List();
    for (const QString& name : names) {
        const std::int32_t before = rows->GetRowCount();
        ASSERT_TRUE(DragFromMinder(name, rows, QPoint(rows->width() / 2, rows->height() - 10)))
            << "the Market Minder does not list " << name.toStdString();
        ASSERT_TRUE(hands::SettleUntil([&] { return rows->GetRowCount() > before; }, 5000))
            << name.toStdString() << " dropped on the Market View does not show there";
    }
    // The market runs a while, so the day's averages and changes are there to read.
    hands::Settle(3000);
    QStringList cut;
    AcrossTheList(view, [&] {
        for (const QString& c : CutCells(rows))
            if (!cut.contains(c))
                cut << c;
    });
    EXPECT_EQ(cut, QStringList()) << "cells drawn cut";
    Picture(Frame(), QStringLiteral("Market View at 1920x1080 - right end"));
    ExitProgram();
}

// On the Buy Order page: F1 in the price field opens the help at the order pages' section, not the
// contents; a price longer than a price holds keeps what fits, the field says why the rest went,
// and the text stays when the focus leaves the field.
TEST_F(TourTexts, TheBuyOrderPagesHelpAndAPriceTooLongForThePage)
{
    StartSimulator(Quiet());
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenBuyOrderFor(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    auto* price = GetDlgItemAs<QLineEdit>(page, 5172);
    ASSERT_NE(price, nullptr);

    hands::Click(price, VisibleCentre(price));
    ASSERT_TRUE(hands::SettleUntil([&] { return price->hasFocus(); }, 3000));
    QUrl shown;
    bool opened = false;
    WhileWatching([&] { hands::Key(Qt::Key_F1); },
                  [&](QWidget* w) {
                      if (w == HelpWindow() && HelpBrowser()) {
                          opened = true;
                          shown = HelpBrowser()->source();
                          Picture(w, QStringLiteral("Help - Buy Order page"));
                      }
                      CloseLikeAUser(w);
                  });
    EXPECT_TRUE(opened) << "F1 opened no help window";
    EXPECT_EQ(shown.fileName(), QStringLiteral("lowertabs.html")) << shown.toString().toStdString();
    EXPECT_EQ(shown.fragment(), QStringLiteral("order"));

    // The price a user typed in the report: sixteen nines and a point.
    hands::TypeIntoField(price, QStringLiteral("9999999999999999."));
    const auto plain = [&] { return QString(price->text()).remove(QRegularExpression(QStringLiteral("[^0-9.]"))); };
    EXPECT_EQ(plain(), QStringLiteral("99999999999.")) << price->text().toStdString();
    QLabel* tip = NumberRefusalTip(price);
    ASSERT_NE(tip, nullptr) << "the field said nothing";
    EXPECT_TRUE(hands::SettleUntil([&] { return tip->isVisible(); }, 3000)) << "the field's word is not shown";
    EXPECT_EQ(tip->text(), QStringLiteral("At most 11 digits before the point"));
    const QRect field(price->mapToGlobal(QPoint(0, 0)), price->size());
    EXPECT_TRUE(tip->geometry().top() >= field.bottom() && ScreenRect().contains(tip->geometry()))
        << "the word is not under the field on the screen";
    // The picture of the screen the user sees: the page with the word under its field.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(PictureFolder() + QStringLiteral("/Buy_Order_-_a_price_too_long.png"));
    hands::Key(Qt::Key_Tab);
    hands::Settle(500);
    // The page shows the price it took, in the instrument's decimals: the eleven nines stay.
    EXPECT_TRUE(plain().startsWith(QStringLiteral("99999999999"))) << "the price vanished: " << price->text().toStdString();
    EXPECT_FALSE(tip->isVisible());
    ExitProgram();
}

// The Communications page with no call shown: the state text says what to do at each step, and a
// line typed with Enter stays in its box with no error in the log.
TEST_F(TourTexts, CommunicationsSaysWhatToDoAndEnterWithoutACallIsNoError)
{
    StartSimulator(Quiet());
    ASSERT_TRUE(StartProgram());
    QWidget* page = OpenLowerTab(QStringLiteral("Communications"));
    ASSERT_NE(page, nullptr);
    auto* state = GetDlgItemAs<QLabel>(page, CChatDlg::StateText);
    auto* input = GetDlgItemAs<QLineEdit>(page, CChatDlg::InputLine);
    auto* log = GetDlgItemAs<QPlainTextEdit>(page, CChatDlg::LogText);
    auto* send = GetDlgItemAs<QPushButton>(page, CChatDlg::SendButton);
    ASSERT_TRUE(state && input && log && send);
    EXPECT_EQ(state->text(), QStringLiteral("Choose a firm to see its users on line"));
    ASSERT_TRUE(hands::ChooseInCombo(GetDlgItemAs<QComboBox>(page, CChatDlg::FirmCombo), QStringLiteral("BRKB")));
    EXPECT_TRUE(hands::SettleUntil([&] { return state->text() == QStringLiteral("No user of BRKB is on line yet"); }, 5000))
        << state->text().toStdString();

    hands::TypeIntoField(input, QStringLiteral("Hello BRKB"));
    hands::Key(Qt::Key_Return);
    hands::Settle(500);
    EXPECT_EQ(input->text(), QStringLiteral("Hello BRKB")) << "the typed line went";
    EXPECT_FALSE(log->toPlainText().contains(QStringLiteral("ERROR"))) << log->toPlainText().toStdString();
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), state->text());
    Picture(Frame(), QStringLiteral("Communications - no call yet"));
    ExitProgram();
}

} // namespace
} // namespace tour
