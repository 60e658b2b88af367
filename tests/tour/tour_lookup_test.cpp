// The lookup boxes as a user meets them: a right press in one opens its Descriptions menu, whose
// entry shows what the typed codes stand for; the administrator's command dialogs offer the market's
// own names; the Customers page's check list lists the account's customers and keeps the ticks
// clicked in it.
#include "TourSupport.h"

#include "Controls.h"
#include "CoreCommandsDialogs.h"
#include "FilterPage.h"
#include "LookupControls.h"
#include "MainFrame.h"
#include "Menus.h"
#include "OptionsSheet.h"
#include "OrderDlg.h"
#include "ResourceIds.h"
#include "SettlPairCaches.h"
#include "TabLoWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>

namespace tour {
namespace {

// What a right press in a box offered, and what its Descriptions entry showed.
struct LookupMenuSeen {
    QStringList items;        // the menu's entries, as shown
    bool descriptions = false; // it offered an enabled Descriptions entry (and it was chosen)
    QString popup;            // the description pop-up's text afterwards, empty when none showed
};

// The description pop-up of a box: its own tool window, shown.
QString PopupTextOf(QWidget* box)
{
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->isWindow() && label->isVisible())
            return label->text();
    return QString();
}

class TourLookup : public TourTest {
protected:
    // A right press in the box's edit (the box itself when it has none); Descriptions is chosen
    // when offered, any other menu closed.
    LookupMenuSeen RightPressIn(QComboBox* box)
    {
        LookupMenuSeen seen;
        QWidget* where = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : box;
        WhileWatching([&] { RightClickAt(where, QPoint(where->width() / 3, where->height() / 2)); },
                      [&](QWidget* w) {
                          auto* menu = qobject_cast<QMenu*>(w);
                          if (!menu)
                              return CloseLikeAUser(w);
                          QAction* describe = nullptr;
                          for (QAction* a : menu->actions()) {
                              if (a->isSeparator())
                                  continue;
                              seen.items << hands::PlainText(a);
                              if (CommandIdOf(a) == ID_LOOKUP_DESCRIPTIONS && a->isEnabled())
                                  describe = a;
                          }
                          if (describe)
                              seen.descriptions = hands::ChooseInPopup(menu, describe);
                          else
                              hands::CloseMenus();
                      });
        if (seen.descriptions)
            hands::SettleUntil([&] { return !PopupTextOf(box).isEmpty(); }, 2000);
        seen.popup = PopupTextOf(box);
        return seen;
    }

    // The value of `column` in the first demo row whose `key` column is `value`.
    static QString DemoValue(const QString& table, const QString& key, const QString& value, const QString& column)
    {
        for (const auto& row : DemoTableRows(table))
            if (row.count(key) && row.at(key) == value && row.count(column))
                return row.at(column);
        return QString();
    }
    // The item value of a demo registry item.
    static QString RegistryValue(const QString& section, const QString& item)
    {
        for (const auto& row : DemoTableRows(QStringLiteral("Registry")))
            if (row.at(QStringLiteral("section")) == section && row.at(QStringLiteral("item_name")) == item)
                return row.at(QStringLiteral("item_value"));
        return QString();
    }
    static QString FullNameOf(const QString& issue)
    {
        return DemoValue(QStringLiteral("Issue"), QStringLiteral("name"), issue, QStringLiteral("full_name"));
    }

    // The box's entries, blanks trimmed, the empty item left out.
    static QSet<QString> EntriesOf(const QComboBox* box)
    {
        QSet<QString> out;
        for (int i = 0; i < box->count(); ++i)
            if (!box->itemText(i).trimmed().isEmpty())
                out << box->itemText(i).trimmed();
        return out;
    }

    // Runs an Admin command whose parameter dialog `fill` fills and confirms with OK; the
    // confirmation question that follows is answered with Cancel (nothing is sent) and its text
    // returned. The dialog must open once.
    QString RunParamDialog(unsigned command, const std::function<void(CoreParamDialog*)>& fill)
    {
        QString confirmation;
        int dialogs = 0;
        WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(command)) << command; },
                      [&](QWidget* w) {
                          if (auto* box = qobject_cast<QMessageBox*>(w)) {
                              confirmation = box->text();
                              return CloseLikeAUser(w);
                          }
                          auto* dlg = dynamic_cast<CoreParamDialog*>(w);
                          if (!dlg || dialogs++)
                              return CloseLikeAUser(w);
                          const QPointer<CoreParamDialog> open(dlg);
                          fill(dlg);
                          if (open && open->isVisible()) {
                              ADD_FAILURE() << "the dialog of " << command << " stayed open after OK";
                              CloseLikeAUser(open);
                          }
                      });
        EXPECT_EQ(dialogs, 1) << "command " << command << " opened no parameter dialog";
        return confirmation;
    }

    static QPushButton* OkOf(QDialog* dlg) { return GetDlgItemAs<QPushButton>(dlg, 1); }
};

TEST_F(TourLookup, OrderPagesIssueAndCustomerBoxesOpenTheDescriptionsMenu)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenBuyOrderFor(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    auto* customers = GetDlgItemAs<QComboBox>(page, 5405);
    ASSERT_NE(customers, nullptr);
    hands::TypeIntoField(customers, QStringLiteral("ROOR"), /*tabOut=*/true);

    const LookupMenuSeen issue = RightPressIn(issues);
    std::printf("[tour] the Issue box's menu: %s; pop-up: %s\n", qPrintable(issue.items.join(QStringLiteral(", "))),
                qPrintable(issue.popup));
    EXPECT_TRUE(issue.descriptions) << "a right press in the Issue box offered "
                                    << issue.items.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(issue.popup, FullNameOf(QStringLiteral("GAZP")));
    Picture(Frame(), QStringLiteral("Buy Order - Issue descriptions"));

    const LookupMenuSeen customer = RightPressIn(customers);
    std::printf("[tour] the Customer box's menu: %s; pop-up: %s\n",
                qPrintable(customer.items.join(QStringLiteral(", "))), qPrintable(customer.popup));
    EXPECT_TRUE(customer.descriptions) << "a right press in the Customer box offered "
                                       << customer.items.join(QStringLiteral(", ")).toStdString();
    // The box describes the page's own customer list; while the administrator keeps that list empty
    // ("Empty Customer Box", the default) a typed customer has no row there and shows three blanks.
    EXPECT_EQ(customer.popup, IsEmptyCustomerCombo() ? QStringLiteral("   ") : QStringLiteral("ROOR"));
    Picture(Frame(), QStringLiteral("Buy Order - Customer descriptions"));
    ExitProgram();
}

TEST_F(TourLookup, CoreCommandDialogsOfferTheMarketsNamesInLookupBoxes)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QSet<QString> demoIssues;
    for (const auto& row : DemoTableRows(QStringLiteral("Issue")))
        if (!row.at(QStringLiteral("name")).isEmpty())
            demoIssues << row.at(QStringLiteral("name"));

    // Set Best Bid/Ask: the instrument is one of the market's, chosen in its box and described.
    QSet<QString> offered;
    LookupMenuSeen issueMenu;
    const QString setBest = RunParamDialog(5328, [&](CoreParamDialog* dlg) {
        auto* issue = GetDlgItemAs<QComboBox>(dlg, 5127);
        ASSERT_NE(issue, nullptr);
        hands::SettleUntil([&] { return EntriesOf(issue).contains(demoIssues); }, 10000);
        offered = EntriesOf(issue);
        EXPECT_TRUE(hands::ChooseInCombo(issue, QStringLiteral("GAZP")));
        issueMenu = RightPressIn(issue);
        Picture(dlg, QStringLiteral("Set Best Bid-Ask - GAZP described"));
        hands::Click(OkOf(dlg));
    });
    EXPECT_EQ(offered, demoIssues);
    EXPECT_TRUE(issueMenu.descriptions) << "a right press in the Issue box offered "
                                        << issueMenu.items.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(issueMenu.popup, FullNameOf(QStringLiteral("GAZP")));
    EXPECT_EQ(setBest, QStringLiteral("Confirm command execution with text: set_best_bid_ask GAZP"));

    // Settlement Pair Group Clear: a depository and a bank account group, both from the registry;
    // OK with only the first chosen keeps the dialog open.
    const QString depo = DemoValue(QStringLiteral("Registry"), QStringLiteral("section"),
                                   QStringLiteral("bl_group_accounts_D"), QStringLiteral("item_name"));
    const QString bank = DemoValue(QStringLiteral("Registry"), QStringLiteral("section"),
                                   QStringLiteral("bl_group_accounts_B"), QStringLiteral("item_name"));
    ASSERT_FALSE(depo.isEmpty());
    ASSERT_FALSE(bank.isEmpty());
    bool keptOpen = false;
    LookupMenuSeen depoMenu;
    const QString groupClear = RunParamDialog(5492, [&](CoreParamDialog* dlg) {
        auto* first = GetDlgItemAs<QComboBox>(dlg, 5002);
        auto* second = GetDlgItemAs<QComboBox>(dlg, 5212);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        hands::SettleUntil([&] { return first->findText(depo) >= 0 && second->findText(bank) >= 0; }, 10000);
        EXPECT_TRUE(hands::ChooseInCombo(first, depo));
        const QPointer<CoreParamDialog> open(dlg);
        hands::Click(OkOf(dlg));
        hands::Settle(300);
        keptOpen = open && open->isVisible();
        if (!keptOpen)
            return;
        EXPECT_TRUE(hands::ChooseInCombo(second, bank));
        depoMenu = RightPressIn(first);
        Picture(dlg, QStringLiteral("Settlement Pair Group Clear - described"));
        hands::Click(OkOf(dlg));
    });
    EXPECT_TRUE(keptOpen) << "OK with the second box empty closed the dialog";
    EXPECT_EQ(depoMenu.popup, RegistryValue(QStringLiteral("bl_group_accounts_D"), depo));
    EXPECT_EQ(groupClear, QStringLiteral("Confirm command execution with text: settlpair_grp_clear ") + depo +
                              QLatin1Char(' ') + bank);
    ExitProgram();
}

// The Customers page of the options: the account's customers are the settlement pairs of the
// demo data on that depository account; a tick clicked in the list stays, also after OK when the
// page is opened again.
TEST_F(TourLookup, CustomerCheckListShowsTheAccountsPairsAndKeepsTheTicks)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const QString account = DemoValue(QStringLiteral("Registry"), QStringLiteral("section"),
                                      QStringLiteral("bl_group_accounts_D"), QStringLiteral("item_name"));
    ASSERT_FALSE(account.isEmpty());
    QSet<QString> demoPairs;
    for (const auto& row : DemoTableRows(QStringLiteral("SettlPair")))
        if (row.at(QStringLiteral("depo_accounts")) == account)
            demoPairs << row.at(QStringLiteral("settl_pair"));

    // Opens the Customers page and shows the account's customers; the page, or null.
    const auto showCustomers = [&](QWidget* sheet) -> CFilterPage* {
        auto* tabs = sheet->findChild<QTabWidget*>();
        if (!tabs) {
            ADD_FAILURE() << "File > Options opened no sheet";
            return nullptr;
        }
        int index = -1;
        for (int i = 0; i < tabs->count() && index < 0; ++i)
            if (tabs->tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Customers"))
                index = i;
        if (index < 0 || !hands::ClickTabLabel(tabs->tabBar(), index)) {
            ADD_FAILURE() << "the Options sheet has no Customers page";
            return nullptr;
        }
        CFilterPage* page = nullptr;
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (!page)
                page = dynamic_cast<CFilterPage*>(w);
        if (!page) {
            ADD_FAILURE() << "the Customers tab holds no customer page";
            return nullptr;
        }
        QListWidget* accounts = page->AccountList();
        QList<QListWidgetItem*> found;
        hands::SettleUntil([&] { return !(found = accounts->findItems(account, Qt::MatchExactly)).isEmpty(); }, 5000);
        if (found.isEmpty()) {
            ADD_FAILURE() << "the Customers page lists no account " << account.toStdString();
            return nullptr;
        }
        hands::Click(accounts->viewport(), accounts->visualItemRect(found.front()).center());
        hands::SettleUntil([&] { return page->CustomerList()->count() >= demoPairs.size(); }, 5000);
        Picture(sheet, QStringLiteral("Options - Customers of ") + account);
        return page;
    };
    const auto listed = [](QListWidget* list) {
        std::map<QString, Qt::CheckState> out;
        for (int i = 0; i < list->count(); ++i)
            out[list->item(i)->data(Qt::UserRole).toString()] = list->item(i)->checkState();
        return out;
    };
    const auto pressOk = [](QWidget* sheet) {
        auto* buttons = sheet->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        hands::Click(buttons->button(QDialogButtonBox::Ok));
    };

    QString toggled;
    Qt::CheckState wanted = Qt::Unchecked;
    std::map<QString, Qt::CheckState> afterClick;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_VIEW_OPTIONS)); },
                  [&](QWidget* sheet) {
                      CFilterPage* page = showCustomers(sheet);
                      if (!page)
                          return CloseLikeAUser(sheet);
                      QListWidget* list = page->CustomerList();
                      const std::map<QString, Qt::CheckState> before = listed(list);
                      QSet<QString> shown;
                      for (const auto& [text, state] : before)
                          shown << text;
                      EXPECT_EQ(shown, demoPairs) << "the customers of " << account.toStdString();
                      // The first customer that is not the default one: its box is clicked.
                      int row = -1;
                      for (int i = 0; i < list->count() && row < 0; ++i)
                          if (list->item(i)->checkState() != Qt::PartiallyChecked)
                              row = i;
                      if (row < 0) {
                          ADD_FAILURE() << "the Customers page lists no customer to tick";
                          return CloseLikeAUser(sheet);
                      }
                      QListWidgetItem* item = list->item(row);
                      toggled = item->data(Qt::UserRole).toString();
                      wanted = item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
                      QStyleOptionViewItem option;
                      option.initFrom(list);
                      option.rect = list->visualItemRect(item);
                      option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
                      option.text = item->text();
                      const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
                      hands::Click(list->viewport(), box.center());
                      hands::SettleUntil([&] { return listed(list)[toggled] == wanted; }, 2000);
                      hands::Settle(300); // the list draws itself again after the click
                      afterClick = listed(list);
                      Picture(sheet, QStringLiteral("Options - Customers ticked"));
                      std::map<QString, Qt::CheckState> expected = before;
                      expected[toggled] = wanted;
                      EXPECT_EQ(afterClick, expected) << "the click on " << toggled.toStdString()
                                                      << " changed other ticks or none";
                      pressOk(sheet);
                  });
    ASSERT_FALSE(toggled.isEmpty());

    // Opened again: the ticks are what the user left.
    std::map<QString, Qt::CheckState> reopened;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_VIEW_OPTIONS)); },
                  [&](QWidget* sheet) {
                      if (CFilterPage* page = showCustomers(sheet))
                          reopened = listed(page->CustomerList());
                      CloseLikeAUser(sheet);
                  });
    EXPECT_EQ(reopened, afterClick) << "the ticks after OK and a new Options sheet";
    ExitProgram();
}

} // namespace
} // namespace tour
