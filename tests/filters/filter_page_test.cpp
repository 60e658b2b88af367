// The customer and market-making filter page: the check list's states and labels, the page's
// copies per account, and the page over scripted account and customer caches.
#include "FilterPage.h"

#include "CacheTestSupport.h"
#include "Controls.h"
#include "FilterStores.h"
#include "LookupControls.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace cachetest;

namespace {

// Reduces the list to its state numbers: 0 is unchecked, 1 checked, 2 the default. These are not
// Qt's own values: the page shows state 2 as Qt::PartiallyChecked, which is 1 in Qt.
std::vector<int> States(const CustomerCheckList& list)
{
    std::vector<int> out;
    for (const auto& item : list.Items())
        out.push_back(item.state);
    return out;
}

TEST(CustomerCheckListTest, RefillListsEachTextOnceWithItsState)
{
    CustomerCheckList list;
    // The checked set and the default are given before the refill, because Refill works out each
    // item's state from them.
    list.checked = {"B"};
    list.defaultText = "C";
    // Five texts become three items: the second A is a plain repeat, and b counts as B because
    // case is ignored.
    list.Refill({"A", "B", "C", "b", "A"}); // a pair listed once per currency is listed once
    ASSERT_EQ(list.Items().size(), 3u);
    EXPECT_EQ(States(list), (std::vector<int>{0, 1, 2}));
}

TEST(CustomerCheckListTest, BulkChangesAndClicksNeverTouchTheDefault)
{
    CustomerCheckList list;
    list.Refill({"A", "B", "C"});
    list.SetDefaultItem("B");
    EXPECT_EQ(States(list), (std::vector<int>{0, 2, 0}));
    // The steps build on each other, since each operation starts from the states the one before it
    // left: 0,2,0 inverts to 1,2,1, clears to 0,2,0, fills to 1,2,1 and inverts back to 0,2,0.
    // Reordering them changes the expected values.
    struct Step {
        void (CustomerCheckList::*op)();
        std::vector<int> states;
    } steps[] = {{&CustomerCheckList::InvertChecks, {1, 2, 1}},
                 {&CustomerCheckList::ClearChecks, {0, 2, 0}},
                 {&CustomerCheckList::CheckAll, {1, 2, 1}},
                 {&CustomerCheckList::InvertChecks, {0, 2, 0}}};
    for (const Step& s : steps) {
        // The flag is reset before each operation, so the check below shows that this very
        // operation set it and not an earlier one.
        list.modified = false;
        (list.*s.op)();
        EXPECT_EQ(States(list), s.states);
        EXPECT_TRUE(list.modified);
        // The default B belongs to the checked set after every step, even after a clear. A and C
        // change together here, so the state of A alone decides whether both are expected.
        EXPECT_EQ(list.checked, QSet<QString>{"B"} + (s.states[0] ? QSet<QString>{"A", "C"} : QSet<QString>{}));
    }
    list.ToggleCheck(1);
    EXPECT_EQ(States(list), (std::vector<int>{0, 2, 0}));
    list.ToggleCheck(0);
    EXPECT_EQ(States(list), (std::vector<int>{1, 2, 0}));

    // Moving the default: the old one stays offered, the new one is offered too.
    list.SetDefaultItem("c");
    // After this call the checked set matches the items again. C was found under the name c, and
    // B, no longer the default, turns from 2 into 1 instead of falling back to unchecked.
    list.CollectChecked();
    EXPECT_EQ(States(list), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(list.checked, (QSet<QString>{"A", "B", "C"}));
}

TEST(CustomerCheckListTest, Labels)
{
    CustomerCheckList list;
    list.Refill({"A", "B", "C", "D"});
    list.SetDefaultItem("B");
    list.ToggleMarketMaking(1);
    list.ToggleMarketMaking(2);
    list.ToggleMarketMaking(3);
    // The second toggle takes the mark off D again, so D ends with a plain label here and with
    // only the default note further down.
    list.ToggleMarketMaking(3);
    EXPECT_EQ(list.Label(0), "A");
    EXPECT_EQ(list.Label(1), "B (Default, MM)");
    EXPECT_EQ(list.Label(2), "C (MM)");
    EXPECT_EQ(list.Label(3), "D");
    list.SetDefaultItem("D");
    EXPECT_EQ(list.Label(3), "D (Default)");
}

class FilterPageTest : public FakeLinkTest {
protected:
    // The guard is built for the same path the stores are given, so path_ must be set first. A
    // failed assertion here makes GoogleTest skip the test body, so no test runs without a usable
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("USER.ini").toStdString();
        guard_ = std::make_unique<ProfileWriteGuard>(path_);
    }
    void WriteFile(const std::string& text)
    {
        // Binary mode keeps each line break as the single byte written, so that the expected file
        // texts can be compared byte for byte on any platform.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

TEST_F(FilterPageTest, CopiesMoveBetweenAccountsAndApplyWritesThem)
{
    WriteFile("[CustomersFilter]\nACC1=P1;\n[DefaultCustomers]\nACC1=P1\n[MarketMakingFilter]\nACC1=P2;\n");
    CustomersFilter customers(path_, guard_.get());
    // LoadDefaults reads the lists together with the default customers, so no separate Load is
    // needed. The market-making store has only lists and uses Load.
    customers.LoadDefaults();
    MarketMakingFilter marketMaking(path_, guard_.get());
    marketMaking.Load();

    CustomerCheckList list;
    FilterPageEdits edits;
    // ShowAccount comes before Refill because it puts the account's checked set, default and marks
    // into the list, from which Refill then derives the states: P1 is both checked and the default
    // and shows as 2.
    edits.ShowAccount("ACC1", list, customers, marketMaking);
    list.Refill({"P1", "P2", "P3"});
    EXPECT_EQ(States(list), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(list.Label(1), "P2 (MM)");

    // Making an unchecked customer the default offers it.
    list.SetDefaultItem("P3");
    // Brings the new default P3 into the checked set beside P1 before the account is switched.
    // Together they give the ACC1 line P1;P3; in the file.
    list.CollectChecked();
    // Switching to an account without a default shows none.
    edits.ShowAccount("ACC2", list, customers, marketMaking);
    EXPECT_EQ(list.defaultText, QString());
    list.Refill({"P1", "P2"});
    EXPECT_EQ(States(list), (std::vector<int>{0, 0}));
    list.CheckAll();

    // ACC2 is still the account on show, so Apply is handed the list with its latest checks. ACC2
    // has no default and gets no default line, but its empty market-making list is written as a
    // line with nothing after the equals sign.
    edits.Apply(list, customers, marketMaking);
    // (A rewritten section moves to the end of the file.)
    EXPECT_EQ(ReadFile(), "[DefaultCustomers]\nACC1=P3\n[CustomersFilter]\nACC1=P1;P3;\nACC2=P1;P2;\n\n"
                          "[MarketMakingFilter]\nACC1=P2;\nACC2=\n");
}

TEST_F(FilterPageTest, ApplyWithNoAccountSelectedSavesTheStoresUnchanged)
{
    WriteFile("[CustomersFilter]\nACC1=P1;\n[DefaultCustomers]\nACC1=P1\n[MarketMakingFilter]\nACC1=P2;\n");
    // Reads the three sections from a fresh ProfileFile on each call, so the second call sees what
    // was written in between. Sections are compared instead of the whole text because a rewritten
    // section may move within the file.
    auto sections = [this] {
        ProfileFile file(path_);
        std::vector<ProfileLines> out;
        for (const char16_t* name : {u"CustomersFilter", u"DefaultCustomers", u"MarketMakingFilter"})
            out.push_back(file.GetSection(name));
        return out;
    };
    const auto before = sections();
    CustomersFilter customers(path_, guard_.get());
    customers.LoadDefaults();
    MarketMakingFilter marketMaking(path_, guard_.get());
    marketMaking.Load();
    CFilterPage page(nullptr, &customers, &marketMaking, manager, 0);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(sections(), before);
}

// The list's first focus makes its first row current without selecting it; the click that then
// selects the row changes the selection only, and still shows the account.
TEST_F(FilterPageTest, SelectingTheRowThatFocusMadeCurrentShowsItsAccount)
{
    CustomersFilter customers(path_, guard_.get());
    MarketMakingFilter marketMaking(path_, guard_.get());
    CFilterPage page(nullptr, &customers, &marketMaking, manager, 0);
    Load(page.AccountCache(), {{1, RegistryFields("bl_group_accounts_D", "DEP", "")}});
    page.AccountList()->Refill();
    QListWidget* accounts = page.AccountList();
    const QModelIndex first = accounts->model()->index(0, 0);
    // NoUpdate moves the current index and leaves the selection alone, which is what the first
    // focus does. No account may be shown yet.
    accounts->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(page.Edits().ShownAccount(), QString());
    const std::size_t opens = link.Opens().size();
    // The current row does not change here, so only the selection signal is raised. A page that
    // listened for the current row alone would show nothing.
    accounts->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(page.Edits().ShownAccount(), "DEP");
    ASSERT_EQ(link.Opens().size(), opens + 1);
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the A would become part of the escape and the separator byte would be lost.
    EXPECT_EQ(link.Opens().back().lower, std::string("DEP\x01" "A"));
    // Selected and current: one showing, one open of the customers.
    accounts->setCurrentRow(0);
    EXPECT_EQ(link.Opens().size(), opens + 1);
}

TEST_F(FilterPageTest, PageOverScriptedCaches)
{
    WriteFile("[CustomersFilter]\nDEP=P1;\n[DefaultCustomers]\nDEP=P1\n");
    CustomersFilter customers(path_, guard_.get());
    customers.LoadDefaults();
    MarketMakingFilter marketMaking(path_, guard_.get());
    CFilterPage page(nullptr, &customers, &marketMaking, manager, 0);
    Load(page.AccountCache(), {{1, RegistryFields("bl_group_accounts_D", "DEP", "")},
                               {2, RegistryFields("bl_group_accounts_D", "NKC", "")}});
    page.AccountList()->Refill();
    ASSERT_EQ(page.AccountList()->count(), 2);

    page.AccountList()->setCurrentRow(0);
    EXPECT_EQ(page.Edits().ShownAccount(), "DEP");
    EXPECT_EQ(link.Opens().back().lower, std::string("DEP\x01" "A"));
    // The customer rows are supplied after the account was chosen, since choosing it is what opens
    // this cache. P2 comes in two currencies, so three rows must give two list items.
    Load(page.CustomerCache(), {{1, Bytes().c("P1").c("RUB")}, {2, Bytes().c("P2").c("RUB")}, {3, Bytes().c("P2").c("USD")}});
    // The list is refilled through the event loop, so the wait has to process events itself; a
    // plain sleep would not let the refill happen.
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return page.CustomerList()->count() == 2;
    }));
    QListWidget* list = page.CustomerList();
    EXPECT_EQ(list->item(0)->text(), "P1 (Default)");
    EXPECT_EQ(list->item(0)->checkState(), Qt::PartiallyChecked);

    // A click on the default's box changes nothing.
    list->item(0)->setCheckState(Qt::Unchecked);
    QApplication::processEvents();
    EXPECT_EQ(list->item(0)->checkState(), Qt::PartiallyChecked);

    list->setCurrentRow(1);
    // Both buttons act on the current row, P2. The mark is set first and then the default, and the
    // label must carry both.
    GetDlgItemAs<QPushButton>(&page, IDC_FILTER_MM)->click();
    GetDlgItemAs<QPushButton>(&page, IDC_FILTER_DEFAULT)->click();
    EXPECT_EQ(list->item(1)->text(), "P2 (Default, MM)");
    EXPECT_TRUE(page.IsModified());

    page.resize(480, 260);
    page.show();
    QApplication::processEvents();
    page.grab().toImage().save(QStringLiteral(TEST_OUTPUT_DIR "/filter_page.png"));

    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(customers.GetDefaultCustomer("DEP", ""), "P2");
    EXPECT_TRUE(marketMaking.Contains("DEP", "", "P2"));
    QStringList offered;
    ASSERT_TRUE(customers.GetList("DEP", "", offered));
    // P1 lost its place as the default but is still offered, and P2 is offered because it became
    // the default, although its box was not ticked.
    EXPECT_EQ(offered, (QStringList{"P1", "P2"}));
}

} // namespace
