// The instrument dialog of the customer filter page: which instruments one account lists, how an
// instrument's own customer settings are taken over, removed and written, and the dialog over
// scripted account, customer and instrument caches.
#include "IssueSelectDlg.h"

#include "CacheTestSupport.h"
#include "Controls.h"
#include "FilterStores.h"
#include "IssueCache.h"
#include "LookupControls.h"
#include "OffscreenApp.h"
#include "ProfileWriteGuard.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "Wait.h"
#include "instrument_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

using namespace cachetest;

namespace {

// The global initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so it must not be deleted here; the pointer is kept just to make the
// call happen.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("selection_tests"));

// Gives each test a profile of its own in a temporary directory, with both stores working on the
// same file through one guard. The order of the members matters: they are destroyed from the last
// to the first, so the stores go before the guard they point to, and the guard before the
// directory.
class ProfileTest : public FakeLinkTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // directory.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("USER.ini").toStdString();
        guard_ = std::make_unique<ProfileWriteGuard>(path_);
    }
    void WriteFile(const std::string& text)
    {
        // Binary mode keeps line ends as they are, here and in ReadFile, so that tests can compare
        // the file byte for byte.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        // An empty or missing file adds nothing to the stream, and the result is an empty string.
        s << in.rdbuf();
        return s.str();
    }
    // Both stores loaded from the file as the program loads them.
    void LoadStores(const std::string& text)
    {
        // The text must be on disk before the two load calls below read it.
        WriteFile(text);
        customers = std::make_unique<CustomersFilter>(path_, guard_.get());
        customers->LoadDefaults();
        marketMaking = std::make_unique<MarketMakingFilter>(path_, guard_.get());
        marketMaking->Load();
    }

    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<ProfileWriteGuard> guard_;
    std::unique_ptr<CustomersFilter> customers;
    std::unique_ptr<MarketMakingFilter> marketMaking;
};

// Reduces the list to one number per customer: 0 is not ticked, 1 is ticked and 2 is the default.
std::vector<int> States(const CustomerCheckList& list)
{
    std::vector<int> out;
    for (const auto& item : list.Items())
        out.push_back(item.state);
    return out;
}

// DEP is the account, with customers P1 and P2, default P1 and market making for P2. GAZP has its
// own list and default, both P3, but no market making of its own. SBER is absent, so it can only
// inherit.
const std::string kStores = "[CustomersFilter]\nDEP=P1;P2;\nGAZP=P3;\n[DefaultCustomers]\nDEP=P1\nGAZP=P3\n"
                            "[MarketMakingFilter]\nDEP=P2;\n";

TEST_F(ProfileTest, ListsTheInstrumentsOfExactlyTheAccount)
{
    LoadStores(kStores);
    // AFLT's account differs from DEP only in case, MTSS has none and YNDX has a single blank.
    // Each catches a comparison that is too loose.
    const std::vector<InstrumentSource> issues = {{"GAZP", "Gazprom", "DEP"}, {"SBER", "Sberbank", "DEP"},
                                                  {"LKOH", "Lukoil", "DEP2"},  {"AFLT", "Aeroflot", "dep"},
                                                  {"MTSS", "MTS", ""},        {"YNDX", "Yandex", " "}};
    // The first field of an expected entry is "#" when the instrument has settings of its own:
    // GAZP has a key in the stores and SBER has none.
    struct Case {
        QString account;
        std::vector<InstrumentListEntry> expected;
    } cases[] = {
        {"DEP", {{"#", "GAZP", "Gazprom"}, {"", "SBER", "Sberbank"}}},
        {"dep", {{"", "AFLT", "Aeroflot"}}},
        {"", {}},  // never the instruments without an account
        {" ", {}}, // nor those of a single blank
        {"NONE", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListAccountInstruments(issues, c.account, *customers), c.expected) << c.account.toStdString();
}

// Shows that looking at an instrument leaves the stores alone, while a single edit turns
// everything it inherited into settings of its own.
TEST_F(ProfileTest, InheritedSettingsBecomeOwnOnlyWhenEdited)
{
    LoadStores(kStores);
    CustomerCheckList list;
    InstrPickEdits edits;

    // SBER has nothing of its own: it shows its account's lists and default.
    ASSERT_TRUE(edits.SelectItem(1, "SBER", "DEP", list, *customers, *marketMaking));
    // Selecting comes first, as it puts the instrument's settings into the list; the refill then
    // applies them to the customer names. P1 is the default, P2 is ticked and P3 is neither, which
    // gives {2, 1, 0}.
    list.Refill({"P1", "P2", "P3"});
    EXPECT_EQ(States(list), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(list.Label(1), "P2 (MM)");
    // The same item notified again changes nothing.
    EXPECT_FALSE(edits.SelectItem(1, "SBER", "DEP", list, *customers, *marketMaking));

    // GAZP has its own list and default; only looked at, it is not written again.
    ASSERT_TRUE(edits.SelectItem(0, "GAZP", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    // GAZP's own list takes the place of the account's and is not added to it, so P1 and P2 are
    // not ticked.
    EXPECT_EQ(States(list), (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(list.marketMaking, QSet<QString>{"P2"}); // no market making of its own: the account's

    // Back to SBER and edit it: the first edit is the one that marks it.
    ASSERT_TRUE(edits.SelectItem(1, "SBER", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    EXPECT_TRUE(edits.MarkEdited());
    // Ticks P3 as well and leaves P1 as the default, so the list written below holds all three
    // customers.
    list.CheckAll();
    EXPECT_FALSE(edits.MarkEdited());

    // SBER gets its own list, default and market making together, even though the edit touched
    // only the ticks. That is why P2 turns up under SBER in the market making store.
    edits.Apply(list, *customers, *marketMaking);
    QStringList own;
    ASSERT_TRUE(customers->GetList("DEP", "SBER", own));
    EXPECT_EQ(own, (QStringList{"P1", "P2", "P3"}));
    EXPECT_EQ(customers->GetDefaultCustomer("DEP", "SBER"), "P1");
    EXPECT_TRUE(marketMaking->Contains("DEP", "SBER", "P2"));
    EXPECT_FALSE(marketMaking->Contains("DEP", "SBER", "P1"));
    // Compares the whole file, so the order of the sections, the closing semicolons and the blank
    // line count too. GAZP's lines are as they were, since it was only looked at.
    EXPECT_EQ(ReadFile(), "[DefaultCustomers]\nDEP=P1\nGAZP=P3\nSBER=P1\n[CustomersFilter]\nDEP=P1;P2;\nGAZP=P3;\n"
                          "SBER=P1;P2;P3;\n\n[MarketMakingFilter]\nDEP=P2;\nSBER=P2;\n");
}

TEST_F(ProfileTest, EditsAreKeptPerInstrumentWhileMovingBetweenThem)
{
    LoadStores(kStores);
    CustomerCheckList list;
    InstrPickEdits edits;
    ASSERT_TRUE(edits.SelectItem(0, "GAZP", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    edits.MarkEdited();
    // The default is kept in two places: here under the instrument's name, and in the list for the
    // instrument being shown. Both are set to P2.
    edits.defaults["GAZP"] = "P2";
    list.SetDefaultItem("P2");
    list.CollectChecked();
    // Row 0 is P1. It gets market making without being ticked, as the two settings are
    // independent.
    list.ToggleMarketMaking(0);

    // GAZP's edits have to be put aside before SBER's settings replace them in the shared list.
    ASSERT_TRUE(edits.SelectItem(1, "SBER", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    EXPECT_EQ(States(list), (std::vector<int>{2, 1, 0})); // nothing of GAZP's leaks into SBER

    ASSERT_TRUE(edits.SelectItem(0, "GAZP", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    // P2 is now the default. P3, the default until then, stays ticked as an ordinary customer, and
    // P1 stays unticked.
    EXPECT_EQ(States(list), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(list.Label(0), "P1 (MM)");
    // The stores are untouched until the dialog is confirmed.
    EXPECT_EQ(customers->GetDefaultCustomer("DEP", "GAZP"), "P3");
}

// Removal works on the stores directly, without waiting for Apply, and also drops the edits still
// pending for the instrument.
TEST_F(ProfileTest, RemovingOwnSettingsShowsTheAccountsAndTakesEffectAtOnce)
{
    LoadStores(kStores);
    CustomerCheckList list;
    InstrPickEdits edits;
    EXPECT_FALSE(edits.RemoveOwn("DEP", list, *customers, *marketMaking)); // no instrument yet
    ASSERT_TRUE(edits.SelectItem(0, "GAZP", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    edits.MarkEdited();
    // A pending change on P3 that the removal must discard: afterwards only the account's P2 has
    // market making.
    list.ToggleMarketMaking(2);

    ASSERT_TRUE(edits.RemoveOwn("DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    EXPECT_FALSE(edits.Edited());
    EXPECT_FALSE(customers->HasKey("GAZP"));
    // The account's lists, with the (now empty) default of the instrument: no default at all.
    EXPECT_EQ(States(list), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(list.defaultText, QString());
    EXPECT_EQ(list.marketMaking, QSet<QString>{"P2"});

    // Not edited again: OK gives it no lists of its own.
    edits.Apply(list, *customers, *marketMaking);
    EXPECT_FALSE(customers->HasKey("GAZP"));
    EXPECT_FALSE(marketMaking->HasKey("GAZP"));
    // The GAZP line is gone from the lists but stays in the defaults with an empty value. That
    // empty value counts as the instrument's own, which is why the account's default P1 was not
    // shown above.
    EXPECT_EQ(ReadFile(), "[DefaultCustomers]\nDEP=P1\nGAZP=\n[CustomersFilter]\nDEP=P1;P2;\n\n"
                          "[MarketMakingFilter]\nDEP=P2;\n");
}

TEST_F(ProfileTest, EditsBeforeTheNextListsSelectionBelongToNoInstrument)
{
    LoadStores(kStores);
    CustomerCheckList list;
    InstrPickEdits edits;
    ASSERT_TRUE(edits.SelectItem(0, "GAZP", "DEP", list, *customers, *marketMaking));
    list.Refill({"P1", "P2", "P3"});
    edits.MarkEdited();
    // Takes all ticks away, yet the list stored at the end is P3, because the default is kept in
    // it.
    list.ClearChecks();

    // Another account with no instruments: GAZP's edit is kept, later edits go nowhere.
    edits.BeginList(list);
    EXPECT_EQ(edits.Current(), QString());
    // With -1 as the last handled index, a selection of row 0 in the next list is not mistaken for
    // a repeat.
    EXPECT_EQ(edits.LastHandled(), -1);
    list.Refill({"Q1"});
    // No instrument is selected, so this edit and the ticks after it have no name to be stored
    // under.
    edits.MarkEdited();
    list.CheckAll();
    edits.Apply(list, *customers, *marketMaking);
    QStringList own;
    ASSERT_TRUE(customers->GetList("DEP", "GAZP", own));
    EXPECT_EQ(own, (QStringList{"P3"})); // the default stays offered
    // The same two keys as at the start: the ticks on Q1 created no entry, not even one with an
    // empty name.
    EXPECT_EQ(customers->Keys(), (QStringList{"DEP", "GAZP"}));
}

// ---- the dialog over scripted caches --------------------------------------------------------------

class InstrumentDialogTest : public ProfileTest {
protected:
    // Two instruments belong to DEP and one to NKC, so switching the account changes what is
    // listed. Ids are counted up from 1.
    void FeedIssues(FilteredIssueCache& cache)
    {
        std::vector<std::pair<std::uint32_t, Bytes>> rows;
        std::uint32_t id = 1;
        for (auto [name, full, account] : {std::tuple{"GAZP", u"Gazprom", "DEP"}, std::tuple{"SBER", u"Sberbank", "DEP"},
                                           std::tuple{"LKOH", u"Lukoil", "NKC"}}) {
            instrtest::Issue issue;
            issue.name = name;
            issue.full_name = full;
            issue.depo_accounts = account;
            rows.emplace_back(id++, issue.Full());
        }
        Load(cache, rows);
    }
    void FeedAccounts(CInstrPickDlg& dlg)
    {
        Load(dlg.AccountCache(), {{1, RegistryFields("bl_group_accounts_D", "DEP", "")},
                                  {2, RegistryFields("bl_group_accounts_D", "NKC", "")}});
        dlg.AccountCombo()->Refill();
        // Leaves no account selected after the refill, so a test's own SelectExact starts from an
        // empty choice.
        dlg.AccountCombo()->setCurrentIndex(-1);
    }
    void FeedCustomers(CInstrPickDlg& dlg, std::vector<std::string> names)
    {
        std::vector<std::pair<std::uint32_t, Bytes>> rows;
        std::uint32_t id = 1;
        for (const auto& n : names)
            rows.emplace_back(id++, Bytes().c(n).c("RUB"));
        Load(dlg.CustomerCache(), rows);
        // The condition runs the event loop itself, so that queued events can fill the list while
        // waiting. It compares only the number of rows, so the labels have to be checked
        // separately.
        ASSERT_TRUE(vornatest::WaitUntil([&] {
            QApplication::processEvents();
            return dlg.CustomerList()->count() == static_cast<int>(names.size());
        }));
    }
    // Column 0 holds the "#" mark, 1 the short name and 2 the full name. Only top-level rows are
    // read.
    static QStringList Column(QTreeWidget* tree, int column)
    {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out << tree->topLevelItem(i)->text(column);
        return out;
    }
    static QStringList Labels(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

TEST_F(InstrumentDialogTest, EditingAnInstrumentAndConfirming)
{
    LoadStores(kStores);
    // Declared before the dialog, which gets a pointer to it, so that it is destroyed after the
    // dialog.
    FilteredIssueCache issues(false, true, manager);
    FeedIssues(issues);
    CInstrPickDlg dlg("DEP", nullptr, customers.get(), marketMaking.get(), &issues, manager, 0);
    FeedAccounts(dlg);
    dlg.AccountCombo()->SelectExact(-1, "DEP"); // the account cache was empty at construction
    QTreeWidget* tree = dlg.InstrumentList();
    EXPECT_EQ(Column(tree, 1), (QStringList{"GAZP", "SBER"}));
    EXPECT_EQ(Column(tree, 0), (QStringList{"#", ""}));
    EXPECT_EQ(Column(tree, 2), (QStringList{"Gazprom", "Sberbank"}));
    EXPECT_EQ(dlg.Edits().Current(), "GAZP"); // the first instrument is shown
    auto* remove = GetDlgItemAs<QPushButton>(&dlg, IDC_INSTR_REMOVE);
    EXPECT_TRUE(remove->isEnabled());
    // The customers arrive after GAZP was selected, and the labels must still follow its settings:
    // P3 is its own default, and P2 has market making from the account.
    FeedCustomers(dlg, {"P1", "P2", "P3"});
    EXPECT_EQ(Labels(dlg.CustomerList()), (QStringList{"P1", "P2 (MM)", "P3 (Default)"}));

    tree->setCurrentItem(tree->topLevelItem(1));
    EXPECT_EQ(Labels(dlg.CustomerList()), (QStringList{"P1 (Default)", "P2 (MM)", "P3"}));
    EXPECT_FALSE(remove->isEnabled());
    dlg.CustomerList()->setCurrentRow(2);
    // The button acts on the current row, which is P3. This one click counts as an edit: SBER gets
    // its "#" and can be removed before anything is stored.
    GetDlgItemAs<QPushButton>(&dlg, IDC_FILTER_DEFAULT)->click();
    EXPECT_EQ(Labels(dlg.CustomerList()), (QStringList{"P1", "P2 (MM)", "P3 (Default)"}));
    EXPECT_EQ(Column(tree, 0), (QStringList{"#", "#"}));
    EXPECT_TRUE(remove->isEnabled());
    // A click on a box counts as an edit too.
    dlg.CustomerList()->item(1)->setCheckState(Qt::Unchecked);
    // Lets events queued by the change run first; the tick must still be off after them.
    QApplication::processEvents();
    EXPECT_EQ(dlg.CustomerList()->item(1)->checkState(), Qt::Unchecked);

    dlg.resize(620, 300);
    dlg.show();
    QApplication::processEvents();
    dlg.grab().toImage().save(QStringLiteral(TEST_OUTPUT_DIR "/instrument_dialog.png"));

    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(customers->GetDefaultCustomer("DEP", "SBER"), "P3");
    QStringList own;
    ASSERT_TRUE(customers->GetList("DEP", "SBER", own));
    // P1 lost the default but kept its tick, P3 is included as the new default, and P2 was
    // unticked by hand.
    EXPECT_EQ(own, (QStringList{"P1", "P3"}));
    // Unticking P2 does not end its market making, which is stored separately.
    EXPECT_TRUE(marketMaking->Contains("DEP", "SBER", "P2"));
}

TEST_F(InstrumentDialogTest, SwitchingAccountsShowsTheFirstInstrument)
{
    LoadStores(kStores);
    FilteredIssueCache issues(false, true, manager);
    FeedIssues(issues);
    CInstrPickDlg dlg("", nullptr, customers.get(), marketMaking.get(), &issues, manager, 0);
    FeedAccounts(dlg);
    EXPECT_EQ(dlg.InstrumentList()->topLevelItemCount(), 0);
    dlg.AccountCombo()->SelectExact(-1, "NKC");
    EXPECT_EQ(Column(dlg.InstrumentList(), 1), (QStringList{"LKOH"}));
    EXPECT_EQ(dlg.Edits().Current(), "LKOH");
    // The customer range now starts at the new account's key. The literal is split because A is a
    // hex digit and would otherwise be read as part of the \x escape.
    EXPECT_EQ(link.Opens().back().lower, std::string("NKC\x01" "A"));
    dlg.AccountCombo()->SelectExact(-1, "DEP");
    // The same index as before in the other account still counts as a new selection.
    EXPECT_EQ(dlg.Edits().Current(), "GAZP");
    EXPECT_EQ(dlg.Edits().LastHandled(), 0);
}

// Separates the two kinds of change: the removal goes to the stores at the click, while the edits
// made after it wait for OK and are lost on cancel.
TEST_F(InstrumentDialogTest, CancelWritesNothingButARemovalStays)
{
    LoadStores(kStores);
    FilteredIssueCache issues(false, true, manager);
    FeedIssues(issues);
    CInstrPickDlg dlg("DEP", nullptr, customers.get(), marketMaking.get(), &issues, manager, 0);
    FeedAccounts(dlg);
    dlg.AccountCombo()->SelectExact(-1, "DEP");
    FeedCustomers(dlg, {"P1", "P2", "P3"});
    ASSERT_EQ(dlg.Edits().Current(), "GAZP");
    GetDlgItemAs<QPushButton>(&dlg, IDC_INSTR_REMOVE)->click();
    EXPECT_EQ(Column(dlg.InstrumentList(), 0), (QStringList{"", ""}));
    // No customer is marked as default, because the removal left GAZP with an empty default of its
    // own.
    EXPECT_EQ(Labels(dlg.CustomerList()), (QStringList{"P1", "P2 (MM)", "P3"}));
    EXPECT_FALSE(GetDlgItemAs<QPushButton>(&dlg, IDC_INSTR_REMOVE)->isEnabled());

    // Leaves a pending edit on GAZP; moving to SBER and clearing its ticks adds a second one.
    GetDlgItemAs<QPushButton>(&dlg, IDC_FILTER_INVERT)->click();
    dlg.InstrumentList()->setCurrentItem(dlg.InstrumentList()->topLevelItem(1));
    GetDlgItemAs<QPushButton>(&dlg, IDC_FILTER_CLEAR)->click();
    // Read after the removal and both edits, so the comparison below is about the cancel alone.
    const std::string before = ReadFile();
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ReadFile(), before);
    EXPECT_FALSE(customers->HasKey("GAZP"));
    EXPECT_FALSE(customers->HasKey("SBER"));
    EXPECT_EQ(customers->GetDefaultCustomer("DEP", "GAZP"), "");
}

} // namespace
