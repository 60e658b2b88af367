// The report pages opened on the lower strip by their command (the menu, or a row double-clicked in
// Reports): the typing goes to the first entry field, the instrument box, never to a button or a
// read-only field made before it; and Tab walks the page in its own order, the buttons last.
#include "RepoReportDlg.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TradeReportDlg.h"

#include "Controls.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewRate.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The lower strip with the two report pages, on a profile of its own.
class ReportPageFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.filePath(QStringLiteral("USER.ini")).toStdString();
        previous_ = AppProfilePath();
        SetAppProfilePath(path_);
        guard_ = std::make_unique<ProfileWriteGuard>(path_);
        SetWindowProfileWriteGuard(guard_.get());
        ProfileFile(path_).WriteString(u"TabLoWnd", u"VisibleTabs", u"' Trade Report , Repo Report '");
        RegisterTradeReportPages();
        strip_ = std::make_unique<CTabLoWnd>();
        ASSERT_EQ(strip_->Create(nullptr, QRect(0, 0, 900, 500), 2), 1);
        strip_->show();
        strip_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(strip_.get()));
    }
    void TearDown() override
    {
        strip_.reset();
        ClearTabMakers();
        SetWindowProfileWriteGuard(nullptr);
        SetAppProfilePath(previous_);
    }
    template <class Page>
    Page* Open(unsigned command)
    {
        EXPECT_TRUE(ExecuteCommand(*strip_, command));
        QWidget* f = QApplication::focusWidget();
        for (QWidget* w = f; w; w = w->parentWidget())
            if (auto* page = dynamic_cast<Page*>(w)) return page;
        ADD_FAILURE() << "the focus is not on the page opened by command " << command << ": "
                      << (f ? f->metaObject()->className() : "nowhere");
        return nullptr;
    }
    // The ids of the page's controls as Tab reaches them from the page on.
    static std::vector<int> TabIds(QWidget* page)
    {
        std::vector<int> ids;
        for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && ControlId(w)) ids.push_back(ControlId(w));
        return ids;
    }
    static bool FocusIn(QWidget* control)
    {
        QWidget* f = QApplication::focusWidget();
        return f && (f == control || control->isAncestorOf(f));
    }

    QTemporaryDir dir_;
    std::string path_, previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
    std::unique_ptr<CTabLoWnd> strip_;
};

} // namespace

TEST_F(ReportPageFocus, EachReportPageOpensWithTheTypingInItsInstrumentBox)
{
    for (unsigned command : {5312u, 5772u}) {
        SCOPED_TRACE(command);
        auto* page = Open<CFECurDlg>(command);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(FocusIn(GetDlgItem(page, 5127))) << QApplication::focusWidget()->metaObject()->className() << " "
                                                     << ControlId(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("GAZ"));
        EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5127)->currentText(), QStringLiteral("GAZ"));
    }
}

TEST_F(ReportPageFocus, EnabledDirectionRadiosBeforeTheInstrumentDoNotTakeTheTyping)
{
    auto* repo = Open<CRepoReportDlg>(5772);
    ASSERT_NE(repo, nullptr);
    // A new report with its instrument named: the direction radios in front of it are on.
    repo->Form().issue = QStringLiteral("GAZP");
    repo->SetState(RRS_NEW);
    repo->UpdateForm();
    ASSERT_TRUE(GetDlgItem(repo, 5925)->isEnabled());
    ASSERT_NE(Open<CTradeDlg>(5312), nullptr);
    ASSERT_EQ(Open<CRepoReportDlg>(5772), repo);
    EXPECT_TRUE(FocusIn(GetDlgItem(repo, 5127))) << ControlId(QApplication::focusWidget());
}

TEST_F(ReportPageFocus, TabWalksEachPageInItsOwnOrderAndLeavesItAfterTheButtons)
{
    const std::vector<int> trade = {5188, 5062, 5164, 5127, 5076, 5084, 5126, 5172, 5169, 5180, 5187, 5011,
                                    5147, 5183, 5089, 5199, 5143, 5142, 1,    1006, 1005, 5072, 5175, 2};
    const std::vector<int> repo = {5925, 5927, 5911, 5912, 5164, 5127, 5076, 5084, 5126, 5172, 5180, 5902, 5929,
                                   5117, 5089, 5199, 5143, 5914, 5916, 5142, 1,    1006, 1005, 5072, 5175, 2};
    auto* tradePage = Open<CTradeDlg>(5312);
    ASSERT_NE(tradePage, nullptr);
    EXPECT_EQ(TabIds(tradePage), trade);
    auto* repoPage = Open<CRepoReportDlg>(5772);
    ASSERT_NE(repoPage, nullptr);
    EXPECT_EQ(TabIds(repoPage), repo);
}
