/*
 * Checks that a tab title on the lower strip leads to the right page class. Each test registers
 * the makers, looks the tab up by its title, spaces included, makes the page and casts it to the
 * expected class before reading its command id, settings key and first state.
 */
#include "RepoReportDlg.h"
#include "TabPages.h"
#include "TradeReportDlg.h"

#include <gtest/gtest.h>

#include <memory>

TEST(TradeReportRegistration, TheLowerStripMakesTheTradeReportPage)
{
    RegisterTradeReportPages();
    const LowerTabInfo* info = FindLowerTab(QStringLiteral(" Trade Report "));
    ASSERT_NE(info, nullptr);
    std::unique_ptr<CFECurDlg> page(MakeLowerTabPage(LowerTabContext{nullptr, *info, false}));
    // Cleared as soon as the page exists: the assertions below can return early, and the makers
    // are shared by the tests.
    ClearTabMakers();
    auto* trade = dynamic_cast<CTradeDlg*>(page.get());
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(trade->GetCommandId(), 5312);
    EXPECT_EQ(trade->GetSettingsKey(), QStringLiteral("CTradeDlg"));
    EXPECT_EQ(trade->State(), TRS_EMPTY);
}

TEST(TradeReportRegistration, TheLowerStripMakesTheRepoReportPage)
{
    RegisterTradeReportPages();
    const LowerTabInfo* info = FindLowerTab(QStringLiteral(" Repo Report "));
    ASSERT_NE(info, nullptr);
    std::unique_ptr<CFECurDlg> page(MakeLowerTabPage(LowerTabContext{nullptr, *info, false}));
    ClearTabMakers();
    auto* repo = dynamic_cast<CRepoReportDlg*>(page.get());
    ASSERT_NE(repo, nullptr);
    EXPECT_EQ(repo->GetCommandId(), 5772);
    EXPECT_EQ(repo->GetSettingsKey(), QStringLiteral("CRepoReportDlg"));
    EXPECT_EQ(repo->GetTitle(), QStringLiteral("Repo Report"));
    EXPECT_EQ(repo->State(), RRS_EMPTY);
}
