// The settlement-pair and instrument pickers over caches fed by scripted Data-Server events.
#include "Pickers.h"

#include "Controls.h"
#include "IssueCache.h"
#include "LookupControls.h"
#include "instrument_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace cachetest;

namespace {

// Drives both picker dialogs without a server: rows are loaded into a dialog's own cache, the
// combo is refilled, and the selection is changed by index. The settlement-pair test also checks
// the key range requested when the dialog is built. The instrument picker takes its names from its
// own cache but looks up full names through the global theIssueCache, which the test must set
// first. The last test runs a dialog modally and ends it by button.
class PickerTest : public FakeLinkTest {
public:
    // A test may point the global at a cache on its own stack. That cache is gone by the time the
    // fixture is destroyed, so the pointer must not outlive the test.
    ~PickerTest() override { theIssueCache = nullptr; }

    template <class Cache>
    void LoadRows(Cache& cache, const std::vector<std::pair<std::uint32_t, Bytes>>& rows)
    {
        // Pending events are handled at once, so whatever the load queued is done before the
        // caller looks at the cache or combo.
        Load(cache, rows);
        QApplication::processEvents();
    }

    static instrtest::Issue MakeIssue(const std::string& name, std::uint32_t type = 0, const std::string& properties = {},
                                      const std::u16string& fullName = {})
    {
        instrtest::Issue i;
        i.name = name;
        i.type = type;
        i.properties = properties;
        i.full_name = fullName;
        i.currency = "RUB";
        return i;
    }

    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.push_back(combo->itemText(i));
        return items;
    }
};

TEST_F(PickerTest, SettlPairPickerAsksForDepositoriesFromAToZZZAndPicksTheSelection)
{
    SettlPairPickerDlg dlg(QStringLiteral("Assign customer for button #3"), nullptr, manager);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Assign customer for button #3"));
    ASSERT_FALSE(link.Opens().empty());
    const OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "SettlPair");
    EXPECT_EQ(r.fields, "settl_pair,curr_code");
    EXPECT_EQ(r.keys, "depo_accounts,curr_code");
    // The literal is split because a hex escape takes every hex digit after it: \x01A would be the
    // single character 0x1A. Z is no hex digit, so the upper bound needs no split.
    EXPECT_EQ(r.lower, std::string("A\x01" "A"));
    EXPECT_EQ(r.upper, std::string("ZZZ\x01ZZZ"));
    EXPECT_EQ(GetDlgItem(&dlg, IDC_PICKER_SETTLPAIR), dlg.Combo());

    LoadRows(dlg.Cache(), {{1, Bytes().c("P2").c("RUB")}, {2, Bytes().c("P1").c("USD")}});
    dlg.Combo()->Refill();
    // P2 was loaded first, so this order comes from sorting by name and not from arrival.
    ASSERT_EQ(Items(dlg.Combo()), (QStringList{"P1", "P2"}));

    // Nothing chosen: OK gives an empty result.
    dlg.Combo()->setCurrentIndex(-1);
    EXPECT_EQ(dlg.GetSettlPair(), QString());

    dlg.Combo()->setCurrentIndex(1);
    EXPECT_EQ(dlg.GetSettlPair(), QStringLiteral("P2"));
    // Losing the selection keeps the pick.
    dlg.Combo()->setCurrentIndex(-1);
    EXPECT_EQ(dlg.GetSettlPair(), QStringLiteral("P2"));
}

TEST_F(PickerTest, IssuePickerListsNoAuctionsAndShowsTheFullNameOfThePick)
{
    FilteredIssueCache full(false, false, manager);
    full.OpenDynamic();
    LoadRows(full, {{1, MakeIssue("SBER", 0, {}, u"Сбербанк").Full()}, {2, MakeIssue("GAZP", 0, {}, u"Газпром").Full()}});
    theIssueCache = &full;

    IssuePickerDlg dlg(QStringLiteral("Assign instrument for button #1"), nullptr, manager);
    // The auction (type 0x100 with an auction word) is never listed; the instrument the full cache
    // does not know is listed but has no full name.
    LoadRows(dlg.Cache(), {{1, MakeIssue("SBER").List()},
                           {2, MakeIssue("GAZP").List()},
                           {3, MakeIssue("IPO1", 0x100, "AUC_A").List()},
                           {4, MakeIssue("NEWX").List()}});
    dlg.Combo()->Refill();
    // The blank item comes first and the names follow sorted, which puts NEWX at index 2 and SBER
    // at index 3 for the selections below.
    EXPECT_EQ(Items(dlg.Combo()), (QStringList{" ", "GAZP", "NEWX", "SBER"}));

    dlg.Combo()->setCurrentIndex(3);
    EXPECT_EQ(dlg.GetIssueName(), QStringLiteral("SBER"));
    EXPECT_EQ(dlg.GetFullName(), QString::fromUtf16(u"Сбербанк"));
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&dlg, IDC_PICKER_FULLNAME)->text(), QString::fromUtf16(u"Сбербанк"));

    // An instrument the full cache lacks shows an empty full name, not the previous one.
    dlg.Combo()->setCurrentIndex(2);
    EXPECT_EQ(dlg.GetIssueName(), QStringLiteral("NEWX"));
    EXPECT_EQ(dlg.FullNameEdit()->text(), QString());

    // The empty item stands for no instrument.
    dlg.Combo()->setCurrentIndex(0);
    EXPECT_EQ(dlg.GetIssueName(), QString());
}

TEST_F(PickerTest, OkAndCancelEndTheModalRun)
{
    // 1 is the id of the OK button and 2 that of Cancel.
    for (int button : {1, 2}) {
        SettlPairPickerDlg dlg(QStringLiteral("Pick"), nullptr, manager);
        // exec() blocks, so the click is queued beforehand and runs inside the dialog's own event
        // loop.
        QTimer::singleShot(0, &dlg, [&] { GetDlgItemAs<QPushButton>(&dlg, button)->click(); });
        EXPECT_EQ(dlg.exec(), button == 1 ? QDialog::Accepted : QDialog::Rejected);
        // No rows were loaded and nothing was selected, so OK gives an empty pick just as Cancel
        // does.
        EXPECT_EQ(dlg.GetSettlPair(), QString());
    }
}

} // namespace
