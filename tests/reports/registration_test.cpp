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
    ClearTabMakers();
    auto* trade = dynamic_cast<CTradeDlg*>(page.get());
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(trade->GetCommandId(), 5312);
    EXPECT_EQ(trade->GetSettingsKey(), QStringLiteral("CTradeDlg"));
    EXPECT_EQ(trade->State(), TRS_EMPTY);
}
