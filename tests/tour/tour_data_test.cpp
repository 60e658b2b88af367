// The windows that show the market's and the administration's data, read as a trader reads them and
// compared with the simulator's tables: the last-trades pop-up of an Aggregated Orders cell and the
// Market View's trade counts; the Customers options page and its instrument dialog, which offer the
// demo's depo account, its customers and its instruments; the News window's instrument filter and
// keyword highlighting, and a news alert limited to the exchange's own source that fires on a market
// news item.
#include "TourSupport.h"

#include "AggOrdersWnd.h"
#include "AggQuoteCache.h"
#include "AlertsArea.h"
#include "AlertsDataEnv.h"
#include "AlertItem.h"
#include "AlertPages.h"
#include "AlertsManager.h"
#include "IssueGroups.h"
#include "ColumnSet.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "FilterPage.h"
#include "HeaderWnd.h"
#include "IssueSelectDlg.h"
#include "LookupControls.h"
#include "LastTradesPopup.h"
#include "ListWalk.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MarketView.h"
#include "MarketViewWnd.h"
#include "NewsCaches.h"
#include "NewsRow.h"
#include "NewsWnd.h"
#include "OptionsSheet.h"
#include "Menus.h"
#include "QtPump.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QMenu>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tour {
namespace {

// A moment of the demo tables ("now-02:45:35", "now", "2024/06/01 10:00:00") as the simulator reads
// it when it starts (`now`: the moment it started).
std::optional<QDateTime> DemoMoment(const QString& text, const QDateTime& now)
{
    if (text == QStringLiteral("now"))
        return now;
    if (text.startsWith(QStringLiteral("now-"))) {
        const QTime offset = QTime::fromString(text.mid(4), QStringLiteral("hh:mm:ss"));
        if (!offset.isValid())
            return std::nullopt;
        return now.addSecs(-offset.msecsSinceStartOfDay() / 1000);
    }
    const QDateTime fixed = QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    return fixed.isValid() ? std::optional<QDateTime>(fixed) : std::nullopt;
}

// A trade of the demo's Trade table.
struct DemoTrade {
    int id = 0;
    QChar type;
    int status = 0;
    double price = 0;
    qint64 qty = 0;
    QDateTime affirmed;
};

std::vector<DemoTrade> DemoTradesOf(const QString& issue, const QDateTime& now)
{
    std::vector<DemoTrade> out;
    for (const auto& row : DemoTableRows(QStringLiteral("Trade"))) {
        if (row.at(QStringLiteral("issue_name")) != issue)
            continue;
        DemoTrade t;
        t.id = row.at(QStringLiteral("id")).toInt();
        const QString type = row.at(QStringLiteral("type"));
        t.type = type.isEmpty() ? QChar() : type.at(0);
        t.status = row.at(QStringLiteral("status")).toInt();
        t.price = row.at(QStringLiteral("price")).toDouble();
        t.qty = row.at(QStringLiteral("qty")).toLongLong();
        const auto affirmed = DemoMoment(row.at(QStringLiteral("affirm_moment")), now);
        if (affirmed)
            t.affirmed = *affirmed;
        out.push_back(t);
    }
    return out;
}

std::map<QString, QString> DemoIssue(const QString& name)
{
    for (const auto& row : DemoTableRows(QStringLiteral("Issue")))
        if (row.at(QStringLiteral("name")) == name)
            return row;
    return {};
}

class TourData : public TourTest {
protected:
    // The cell of the Market View's list for an instrument's row and a column named as its header
    // shows it (nullopt when the list has no such row).
    static std::optional<QString> MarketViewCell(CMarketViewWnd* view, const QString& issue, const QString& column)
    {
        const ColumnSet* columns = view->Host()->GetColumns();
        const int shown = columns->FindVisible(column);
        if (shown < 0)
            return std::nullopt;
        const int definition = columns->GetDefinitionIndex(shown);
        MarketViewCache* model = view->Model();
        DSLockGuard lock(model->GetManager(), "tour");
        for (std::int32_t r = 0; r < model->GetRowCount(); ++r) {
            if (!model->SelectRow(r) || model->RowAt(r).name != issue)
                continue;
            QString text;
            model->GetListCellText(definition, text, &view->List()->GetViewRate());
            return text.trimmed();
        }
        return std::nullopt;
    }

    // The header's column menu, opened by a right click on its captions: the column `name` is shown
    // when it is hidden.
    void ShowColumn(ListHeaderWnd* header, const QString& name)
    {
        if (header->GetColumns()->FindVisible(name) >= 0)
            return;
        ToggleColumn(header, name);
    }
};

// ---- the day's trades ----------------------------------------------------------------------------

// The still market (no activity) keeps the figures those of the demo tables. SBER traded through the
// book (type Q) and by a negotiated report (B), both completed (status 2): the pop-up lists the five
// newest of them with their changes, and the Market View counts all of the day's.
TEST_F(TourData, TheLastTradesPopUpAndTheMarketViewShowTheDaysTradesOfTheTables)
{
    const QDateTime started = QDateTime::currentDateTime();
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    KeepInMinder({QStringLiteral("SBER"), QStringLiteral("GAZP")});
    ASSERT_TRUE(StartProgram());

    const QString issue = QStringLiteral("SBER");
    const std::map<QString, QString> demoIssue = DemoIssue(issue);
    ASSERT_FALSE(demoIssue.empty());
    const int prec = demoIssue.at(QStringLiteral("prec")).toInt();
    ASSERT_EQ(demoIssue.at(QStringLiteral("price_currency")), QStringLiteral("RUB"));

    // What the pop-up must list: the completed book and report trades (status 2, B or Q) and
    // auction trades (18, A), newest first, five of them, each with its change to the next older.
    std::vector<DemoTrade> shown;
    for (const DemoTrade& t : DemoTradesOf(issue, started))
        if ((t.status == 2 && (t.type == u'B' || t.type == u'Q')) || (t.status == 18 && t.type == u'A'))
            shown.push_back(t);
    std::sort(shown.begin(), shown.end(), [](const DemoTrade& a, const DemoTrade& b) {
        return a.affirmed != b.affirmed ? a.affirmed > b.affirmed : a.id > b.id;
    });
    ASSERT_GT(shown.size(), 5u) << "the demo's " << issue.toStdString() << " has too few trades to show the cut";
    shown.resize(5);
    struct Line {
        QString delta, price, qty;
        QDateTime moment;
    };
    std::vector<Line> expected;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const DemoTrade& t = shown[i];
        const DemoTrade& older = i + 1 < shown.size() ? shown[i + 1] : t;
        const double change = t.price - older.price;
        QString delta;
        if (std::abs(change) >= 0.5 * std::pow(10.0, -prec))
            delta = (change < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(change), 'f', prec);
        expected.push_back({delta, QString::number(t.price, 'f', prec), QString::number(t.qty), t.affirmed});
    }

    CAggsWnd* cell = OpenAggregatedLadder(issue);
    ASSERT_NE(cell, nullptr);
    CAggDetailDlg* header = cell->Header();
    EXPECT_EQ(header->CurrencyText(), QStringLiteral("RUB")) << "the cell shows SBER in another currency than its own";
    QToolButton* button = header->LastTradesButton();
    ASSERT_NE(button, nullptr) << "the cell's header has no last-trades button";
    hands::Click(button);
    ASSERT_TRUE(hands::SettleUntil([] { return LastTradesPopup::Current() && LastTradesPopup::Current()->isVisible(); }, 5000))
        << "the last-trades button opened no pop-up";
    LastTradesPopup* popup = LastTradesPopup::Current();
    Picture(popup, QStringLiteral("Aggregated Orders - last trades of SBER"));

    ASSERT_EQ(popup->topLevelItemCount(), int(expected.size()) + 1) << "the pop-up lists other trades than the table's";
    QTreeWidgetItem* volume = popup->topLevelItem(0);
    EXPECT_EQ(volume->text(0), QStringLiteral("Today's vol"));
    EXPECT_EQ(volume->text(2), demoIssue.at(QStringLiteral("day_size"))) << "the day volume is not the instrument's";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTreeWidgetItem* item = popup->topLevelItem(int(i) + 1);
        SCOPED_TRACE("trade " + std::to_string(shown[i].id));
        EXPECT_EQ(item->text(0), expected[i].delta);
        EXPECT_EQ(item->text(1), expected[i].price);
        EXPECT_EQ(item->text(2), expected[i].qty);
        // The simulator started a moment after the test read the clock.
        const QDateTime moment = QDateTime::fromString(item->text(3), QStringLiteral("dd/MM/yy hh:mm")).addYears(100);
        EXPECT_TRUE(moment.isValid()) << item->text(3).toStdString();
        EXPECT_LE(std::abs(moment.secsTo(expected[i].moment)), 120) << item->text(3).toStdString();
    }
    // Every text shows whole: no cell is narrower than what it holds.
    for (int r = 0; r < popup->topLevelItemCount(); ++r)
        for (int c = 0; c < popup->columnCount(); ++c) {
            const QModelIndex index = popup->model()->index(r, c);
            QStyleOptionViewItem option;
            option.initFrom(popup);
            option.font = popup->font();
            const int needs = popup->itemDelegateForIndex(index)->sizeHint(option, index).width();
            EXPECT_GE(popup->columnWidth(c), needs) << "the pop-up cuts \"" << popup->topLevelItem(r)->text(c).toStdString()
                                                    << "\" (" << needs << " pixels wide) in a column of "
                                                    << popup->columnWidth(c);
        }
    EXPECT_TRUE(QRect(QPoint(0, 0), popup->size()).contains(popup->visualItemRect(popup->topLevelItem(popup->topLevelItemCount() - 1))))
        << "the last trade lies below the pop-up's edge";
    // Any click closes it.
    hands::Click(popup, QPoint(popup->width() / 2, popup->height() / 2));
    EXPECT_TRUE(hands::SettleUntil([] { return LastTradesPopup::Current() == nullptr; }, 3000)) << "a click did not close the pop-up";

    // The Market View counts the day's trades of each instrument: completed ones of today's session
    // of a type its list reports (status 2, 12 or 18; the list's letters A, B, C, Q).
    auto* view = dynamic_cast<CMarketViewWnd*>(OpenTab(UpperStrip(), QStringLiteral("Market View")));
    ASSERT_NE(view, nullptr);
    CFEListWnd* list = view->List();
    for (const QString& name : {QStringLiteral("SBER"), QStringLiteral("GAZP")}) {
        const std::int32_t before = list->GetRowCount();
        ASSERT_TRUE(DragFromMinder(name, list, QPoint(list->width() / 2, list->height() - 10)))
            << "the Market Minder does not list " << name.toStdString();
        ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > before; }, 5000))
            << name.toStdString() << " dropped on the Market View does not show there";
    }
    ShowColumn(view->Host(), QStringLiteral("Trades"));
    const QDateTime dayStart(started.date(), QTime(0, 0));
    for (const QString& name : {QStringLiteral("SBER"), QStringLiteral("GAZP")}) {
        int count = 0;
        for (const DemoTrade& t : DemoTradesOf(name, started))
            count += (t.status == 2 || t.status == 12 || t.status == 18) && QStringLiteral("ABCQ").contains(t.type) &&
                     t.affirmed >= dayStart;
        // (Right after midnight the demo's trades of the last hours lie in the day before.)
        EXPECT_TRUE(count > 0 || started.time() < QTime(3, 0)) << name.toStdString() << " has no trade today in the demo";
        hands::SettleUntil([&] { return MarketViewCell(view, name, QStringLiteral("Trades")) == QString::number(count); },
                           10000);
        EXPECT_EQ(MarketViewCell(view, name, QStringLiteral("Trades")).value_or(QStringLiteral("(no row)")), QString::number(count))
            << "the Market View's trade count of " << name.toStdString();
    }
    // The user scrolls the list to its right end, where the Trades column is.
    for (QScrollBar* bar : view->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisible())
            for (int page = 0; page < 6 && bar->value() < bar->maximum(); ++page)
                hands::Click(bar, QPoint(bar->width() - bar->height() * 3 / 2, bar->height() / 2));
    Picture(Frame(), QStringLiteral("Market View - the day's trades"));
    ExitProgram();
}

// ---- the demo's accounts on the Customers page ------------------------------------------------------

// The texts of a check list as its rows name them (without the marks of their labels).
QStringList CheckListTexts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// The Customers page offers the demo's depo account; choosing it lists the account's customers
// (the settlement pairs on it, each once), and its Instruments... dialog lists the instruments kept
// on that account with the same customers.
TEST_F(TourData, TheCustomersPageAndItsInstrumentDialogOfferTheDemosAccountCustomersAndInstruments)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());

    QStringList accounts;
    for (const auto& row : DemoTableRows(QStringLiteral("Registry")))
        if (row.at(QStringLiteral("section")) == QStringLiteral("bl_group_accounts_D"))
            accounts << row.at(QStringLiteral("item_name"));
    ASSERT_EQ(accounts, QStringList{QStringLiteral("DEP")});
    const QString account = accounts.front();
    QStringList customers;
    for (const auto& row : DemoTableRows(QStringLiteral("SettlPair")))
        if (row.at(QStringLiteral("depo_accounts")) == account && !customers.contains(row.at(QStringLiteral("settl_pair")), Qt::CaseInsensitive))
            customers << row.at(QStringLiteral("settl_pair"));
    customers.sort();
    ASSERT_GE(customers.size(), 5);
    QStringList instruments;
    for (const auto& row : DemoTableRows(QStringLiteral("Issue")))
        if (row.at(QStringLiteral("depo_accounts")) == account)
            instruments << row.at(QStringLiteral("name")) + u'|' + row.at(QStringLiteral("full_name"));
    instruments.sort();
    ASSERT_GE(instruments.size(), 5);

    bool pageSeen = false;
    bool dialogSeen = false;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_VIEW_OPTIONS)); }, [&](QWidget* sheet) {
        auto* tabs = sheet->findChild<QTabWidget*>();
        auto* buttons = sheet->findChild<QDialogButtonBox*>();
        if (!tabs || !buttons) {
            ADD_FAILURE() << "File > Options opened no sheet";
            CloseLikeAUser(sheet);
            return;
        }
        const auto cancel = [&] { hands::Click(buttons->button(QDialogButtonBox::Cancel)); };
        int tab = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).remove(u'&') == QStringLiteral("Customers"))
                tab = i;
        if (tab < 0 || !hands::ClickTabLabel(tabs->tabBar(), tab)) {
            ADD_FAILURE() << "the options sheet has no Customers page";
            return cancel();
        }
        CFilterPage* page = nullptr;
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<CFilterPage*>(w))
                page = p;
        if (!page) {
            ADD_FAILURE() << "the Customers tab holds no customer filter page";
            return cancel();
        }
        pageSeen = true;
        QListWidget* accountList = page->AccountList();
        QListWidget* customerList = page->CustomerList();
        QStringList offered;
        for (int i = 0; i < accountList->count(); ++i)
            offered << accountList->item(i)->text();
        EXPECT_EQ(offered, accounts) << "the page's accounts are not the registry's depo accounts";
        const auto found = accountList->findItems(account, Qt::MatchExactly);
        if (found.isEmpty())
            return cancel();
        hands::Click(accountList->viewport(), accountList->visualItemRect(found.front()).center());
        hands::SettleUntil([&] { return CheckListTexts(customerList) == customers; }, 5000);
        EXPECT_EQ(CheckListTexts(customerList), customers) << "the customers of " << account.toStdString();
        Picture(sheet, QStringLiteral("Options - Customers of DEP"));

        // The instrument dialog, for the account chosen.
        auto* open = GetDlgItemAs<QPushButton>(page, IDC_FILTER_INSTRUMENTS);
        ASSERT_NE(open, nullptr);
        WhileWatching([&] { hands::Click(open); }, [&](QWidget* w) {
            auto* dlg = dynamic_cast<CInstrPickDlg*>(w);
            if (!dlg) {
                CloseLikeAUser(w);
                return;
            }
            dialogSeen = true;
            EXPECT_EQ(dlg->AccountCombo()->currentText(), account);
            QTreeWidget* list = dlg->InstrumentList();
            const auto listed = [&] {
                QStringList out;
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    out << list->topLevelItem(i)->text(1) + u'|' + list->topLevelItem(i)->text(2);
                out.sort();
                return out;
            };
            EXPECT_EQ(listed(), instruments) << "the instruments of " << account.toStdString();
            // The first instrument is chosen and shows its account's customers; a click on another
            // shows them too.
            EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
            hands::SettleUntil([&] { return CheckListTexts(dlg->CustomerList()) == customers; }, 5000);
            EXPECT_EQ(CheckListTexts(dlg->CustomerList()), customers);
            if (list->topLevelItemCount() > 2) {
                QTreeWidgetItem* third = list->topLevelItem(2);
                hands::Click(list->viewport(), list->visualItemRect(third).center());
                EXPECT_TRUE(hands::SettleUntil([&] { return list->currentItem() == third; }, 2000))
                    << "a click did not choose " << third->text(1).toStdString();
                EXPECT_EQ(dlg->Edits().Current(), third->text(1));
                EXPECT_EQ(CheckListTexts(dlg->CustomerList()), customers);
            }
            // No name is cut: the name column holds the longest.
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(list->topLevelItem(i)->text(1)))
                    << list->topLevelItem(i)->text(1).toStdString();
            Picture(dlg, QStringLiteral("Instruments of DEP"));
            auto* box = dlg->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            hands::Click(box->button(QDialogButtonBox::Cancel));
        });
        cancel();
    });
    EXPECT_TRUE(pageSeen);
    EXPECT_TRUE(dialogSeen) << "Instruments... opened no instrument dialog";
    ExitProgram();
}

// ---- news ----------------------------------------------------------------------------------------

// The market's news come often enough for a case (about one event in 60 at the demo's 20 events a
// second: one every few seconds); the demo's own rate stays.
class TourNews : public TourData {
protected:
    void SetUp() override
    {
        const QString copied = CopyDemoData(data_);
        ASSERT_FALSE(copied.isEmpty());
        QFile ini(copied + QStringLiteral("/market.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        const QRegularExpression rate(QStringLiteral("(?m)^News=\\d+$"));
        ASSERT_TRUE(text.contains(rate)) << "the demo's market.ini sets no news rate";
        text.replace(rate, QStringLiteral("News=60"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        ini.close();
        SetSimulatorDataFolder(copied);
        TourData::SetUp();
    }
    void TearDown() override
    {
        TourData::TearDown();
        SetSimulatorDataFolder(QString());
    }

    // The rows the news list holds now.
    static std::vector<NewsRow> Rows(CNewsWnd* news)
    {
        std::vector<NewsRow> out;
        NewsFilterCache* cache = news->ListHost()->Cache();
        DSLockGuard lock(cache->GetManager(), "tour");
        for (std::int32_t r = 0; r < cache->GetRowCount(); ++r)
            out.push_back(cache->RowAt(r));
        return out;
    }
    static std::optional<NewsRow> MarketNews(CNewsWnd* news)
    {
        for (const NewsRow& row : Rows(news))
            if (row.source_id == kSource && !row.keywords.isEmpty())
                return row;
        return std::nullopt;
    }

    CAlertsDataEnv* Env()
    {
        auto* upper = dynamic_cast<CTabUpWnd*>(UpperStrip());
        return upper ? AlertsEnvOf(upper->Alerts()) : nullptr;
    }

    bool InManager(const std::function<void(CAlertsManagerDlg&)>& drive)
    {
        return InAlertsManager(drive, QStringLiteral("Alerts Manager - news alerts"));
    }

    // In the manager, on the news kind: New..., a word and one source chosen in the sources dialog,
    // OK. The source's code as the sheet shows it afterwards; empty (and the sheet cancelled) when the
    // dialog offers no source that `pickSource` takes.
    QString NewNewsAlert(CAlertsManagerDlg& dlg, const QString& word, const std::function<bool(const QString&)>& pickSource)
    {
        QString shown;
        bool opened = false;
        WhileWatching([&] { hands::Click(GetDlgItemAs<QPushButton>(&dlg, 1084)); }, [&](QWidget* w) {
            auto* sheet = dynamic_cast<CAlertSheet*>(w);
            if (!sheet || opened) {
                CloseLikeAUser(w);
                return;
            }
            opened = true;
            hands::Activate(sheet);
            auto* field = GetDlgItemAs<QLineEdit>(sheet, 1143);
            auto* add = GetDlgItemAs<QPushButton>(sheet, 1084);
            auto* words = GetDlgItemAs<QListWidget>(sheet, 1144);
            ASSERT_TRUE(field && add && words) << "the news alert page has no words";
            hands::TypeIntoField(field, word);
            hands::Click(add);
            EXPECT_TRUE(hands::SettleUntil([&] { return words->count() == 1 && words->item(0)->text() == word; }, 2000))
                << "Add did not list the word";
            // Sources...: the members dialog offers the news sources; one is added and taken.
            WhileWatching([&] { hands::Click(GetDlgItemAs<QPushButton>(sheet, 1150)); }, [&](QWidget* m) {
                auto* members = dynamic_cast<CGroupMembersDlg*>(m);
                if (!members) {
                    CloseLikeAUser(m);
                    return;
                }
                hands::Activate(members);
                QTreeWidget* available = members->AvailableList();
                QTreeWidgetItem* chosen = nullptr;
                for (int i = 0; i < available->topLevelItemCount() && !chosen; ++i)
                    if (pickSource(available->topLevelItem(i)->text(0)))
                        chosen = available->topLevelItem(i);
                if (!chosen) {
                    CloseLikeAUser(members);
                    return;
                }
                hands::Click(available->viewport(), available->visualItemRect(chosen).center());
                hands::Click(GetDlgItemAs<QPushButton>(members, 1129));
                EXPECT_TRUE(hands::SettleUntil([&] { return members->MembersList()->topLevelItemCount() == 1; }, 2000))
                    << "Add > did not take the source";
                Picture(members, QStringLiteral("News sources"));
                ClickOk(members);
            });
            shown = GetDlgItemAs<QLineEdit>(sheet, 1148)->text();
            Picture(sheet, sheet->windowTitle());
            if (shown.isEmpty()) {
                // No such source offered: the new alert is given up.
                auto* buttons = sheet->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                hands::Click(buttons->button(QDialogButtonBox::Cancel));
                return;
            }
            WhileWatching([&] { ClickOk(sheet); }, [&](QWidget* x) { CloseLikeAUser(x); });
        });
        EXPECT_TRUE(opened) << "New... opened no alert sheet";
        return shown;
    }

    static inline const QString kSource = QStringLiteral("BRENK");
    std::unique_ptr<QTemporaryDir> data_;
};

// The instrument filter of the News window narrows the list to the items whose keywords name the
// instrument; such an item's text shows the instrument highlighted; the source filter narrows the
// list to one source, and the bar's no-filter button shows every item again.
TEST_F(TourNews, TheNewsWindowFiltersByInstrumentAndSourceAndHighlightsTheInstrument)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* news = dynamic_cast<CNewsWnd*>(OpenTab(UpperStrip(), QStringLiteral("News")));
    ASSERT_NE(news, nullptr) << "the News tab is not the news window";
    ASSERT_TRUE(hands::SettleUntil([&] { return MarketNews(news).has_value(); }, 60000))
        << "no market news arrived within a minute";
    const NewsRow item = *MarketNews(news);
    const QString issue = item.keywords.section(u'\n', 0, 0);
    ASSERT_FALSE(issue.isEmpty());
    // The items a filter by the instrument keeps, of those listed now (more may come meanwhile).
    std::set<std::uint32_t> naming, all;
    for (const NewsRow& row : Rows(news)) {
        all.insert(row.id);
        if (row.keywords.contains(issue))
            naming.insert(row.id);
    }
    ASSERT_LT(naming.size(), all.size()) << "every item names " << issue.toStdString() << ": nothing to narrow";

    CNewsFilterDlg* bar = news->Bar();
    ASSERT_TRUE(hands::ChooseInCombo(bar->InstrumentCombo(), issue)) << "the bar does not offer " << issue.toStdString();
    const auto narrowed = [&] {
        std::set<std::uint32_t> ids;
        for (const NewsRow& row : Rows(news)) {
            if (!row.keywords.contains(issue))
                return false;
            ids.insert(row.id);
        }
        return std::includes(ids.begin(), ids.end(), naming.begin(), naming.end());
    };
    EXPECT_TRUE(hands::SettleUntil(narrowed, 10000)) << "the list is not narrowed to the items naming " << issue.toStdString();
    EXPECT_FALSE(bar->IsNoFilterChecked());

    // The user opens the item: its text shows the instrument in bold, highlighted.
    CFEListWnd* list = news->List();
    const auto at = WalkToRow(list, [&] {
        DSLockGuard lock(list->GetModel()->GetManager(), "tour");
        return list->GetModel()->IndexOfId(item.id);
    });
    ASSERT_TRUE(at) << "the news list does not show the item";
    hands::Click(list, *at);
    NewsTextCtrl* body = news->Body();
    const auto highlighted = [&] {
        for (const NewsTextCtrl::Keyword& k : news->Body()->Keywords())
            if (k.name == issue && k.start >= 0)
                return std::optional<NewsTextCtrl::Keyword>(k);
        return std::optional<NewsTextCtrl::Keyword>();
    };
    ASSERT_TRUE(hands::SettleUntil([&] { return highlighted().has_value(); }, 10000))
        << "the item's text does not mark " << issue.toStdString();
    body = news->Body(); // the pane is made again when its kind of scrolling changes
    const NewsTextCtrl::Keyword k = *highlighted();
    EXPECT_EQ(body->toPlainText().mid(k.start, issue.size()), issue) << "the mark lies elsewhere";
    QTextCursor cursor(body->document());
    cursor.setPosition(k.start + 1);
    EXPECT_GE(cursor.charFormat().fontWeight(), int(QFont::Bold)) << "the instrument is not bold in the text";
    EXPECT_TRUE(cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush) ||
                cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush))
        << "the instrument is not in the highlight colour";
    Picture(Frame(), QStringLiteral("News - ") + issue + QStringLiteral(" highlighted"));

    // One source: only its items.
    ASSERT_TRUE(hands::ChooseInCombo(bar->InstrumentCombo(), QString())) << "the instrument box has no empty entry";
    ASSERT_TRUE(hands::ChooseInCombo(bar->SourceCombo(), kSource)) << "the source box does not offer " << kSource.toStdString();
    EXPECT_TRUE(hands::SettleUntil([&] {
        const auto rows = Rows(news);
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const NewsRow& r) { return r.source_id == kSource; });
    }, 10000)) << "the list is not narrowed to the source " << kSource.toStdString();
    // No filter: every item again.
    auto* none = GetDlgItemAs<QAbstractButton>(bar, NewsBarIds::NoFilter);
    ASSERT_NE(none, nullptr);
    hands::Click(none);
    EXPECT_TRUE(hands::SettleUntil([&] {
        std::set<std::uint32_t> ids;
        for (const NewsRow& row : Rows(news))
            ids.insert(row.id);
        return std::includes(ids.begin(), ids.end(), all.begin(), all.end());
    }, 10000)) << "the no-filter button does not show every item again";
    EXPECT_TRUE(bar->IsNoFilterChecked());
    ExitProgram();
}

// A news alert limited to the exchange's own source fires on the market's news item; one limited
// to another source stays silent on it.
TEST_F(TourNews, ANewsAlertLimitedToTheExchangesSourceFiresOnAMarketNewsItem)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_NE(Env(), nullptr);
    // A word every market news item holds in its text.
    const QString word = QStringLiteral("in");
    QString other;
    ASSERT_TRUE(InManager([&](CAlertsManagerDlg& dlg) {
        ClickRow(dlg.KindList(), CAlertItem::NewsWords - 1);
        EXPECT_EQ(NewNewsAlert(dlg, word, [](const QString& code) { return code == kSource; }), kSource);
        // Another source, when the dialog offers one: its alert must stay silent.
        other = NewNewsAlert(dlg, word, [](const QString& code) { return !code.isEmpty() && code != kSource; });
        ASSERT_EQ(dlg.DefinitionList()->count(), other.isEmpty() ? 1 : 2);
        const QString described = dlg.DefinitionList()->item(0)->text();
        EXPECT_TRUE(described.contains(word) && described.contains(kSource)) << described.toStdString();
    }));
    {
        AlertsEnvLock lock(Env()->Definitions);
        ASSERT_EQ(Env()->Definitions.records.size(), other.isEmpty() ? 1u : 2u) << "OK did not hand the definitions to the alerts";
        EXPECT_EQ(Env()->Definitions.records.front().Sources.items, QStringList{kSource});
    }

    const auto fired = [&] {
        AlertsEnvLock lock(Env()->LogAlerts);
        return Env()->LogAlerts.records;
    };
    ASSERT_TRUE(hands::SettleUntil([&] { return !fired().empty(); }, 60000))
        << "no news alert fired within a minute of market news";
    Picture(Frame(), QStringLiteral("News alert fired"));
    // Each fired alert is the one of the exchange's source, on a market news item that has the word.
    auto* news = dynamic_cast<CNewsWnd*>(OpenTab(UpperStrip(), QStringLiteral("News")));
    ASSERT_NE(news, nullptr);
    for (const CAlertItem& alert : fired()) {
        SCOPED_TRACE(alert.Message.toStdString());
        EXPECT_EQ(alert.Type, CAlertItem::NewsWords);
        EXPECT_EQ(alert.Sources.items, QStringList{kSource}) << "the alert limited to " << other.toStdString() << " fired";
        EXPECT_EQ(alert.Title, word);
        std::optional<NewsRow> row;
        hands::SettleUntil([&] {
            for (const NewsRow& r : Rows(news))
                if (r.id == std::uint32_t(alert.RowId))
                    row = r;
            return row.has_value();
        }, 5000);
        ASSERT_TRUE(row) << "the News window lists no item " << alert.RowId;
        EXPECT_EQ(row->source_id, kSource);
        EXPECT_EQ(row->subject, alert.Message);
    }
    ExitProgram();
}

} // namespace
} // namespace tour
