// The confirmation dialogs and the About box.
#include "ShellTestSupport.h"

#include "AboutDlg.h"
#include "ConfirmDlgs.h"
#include "Controls.h"
#include "ResourceLibrary.h"
#include "StaticLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace shelltest;

namespace {

// Each placeholder stands twice in the template, so replacing only the first occurrence would fail
// here. "-ACCOUNT-/-ACTIVE- -ACCOUNT- and -ACTIVE-." has to become "D-100/BOND-A D-100 and
// BOND-A.".
TEST(ClearingWarning, EveryPlaceholderIsReplaced)
{
    EXPECT_EQ(ComposeClearingWarning(QStringLiteral("-ACCOUNT-/-ACTIVE- -ACCOUNT- and -ACTIVE-."),
                                     QStringLiteral("D-100"), QStringLiteral("BOND-A")),
              QStringLiteral("D-100/BOND-A D-100 and BOND-A."));
    // A replacement that holds a placeholder itself is not replaced again.
    EXPECT_EQ(ComposeClearingWarning(QStringLiteral("-ACCOUNT-"), QStringLiteral("-ACTIVE-"), QStringLiteral("X")),
              QStringLiteral("-ACTIVE-"));
}

TEST(ClearingWarning, DialogShowsTheStringOfTheLibrary)
{
    // The library has to be loaded before the dialog composes its text. ASSERT ends the test here,
    // since without the string the later checks would say nothing about the dialog.
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    // Collects the message boxes raised during the test. It is created outside the dialog's block
    // so that it can still be asked after the dialog is gone.
    RecordingNotifier boxes;
    {
        // The inner block destroys the dialog before FreeResourceLibrary takes its strings away.
        CClearingWarningDlg dlg;
        // The texts are set before show, because the size checks below expect a dialog laid out
        // around the finished warning.
        dlg.SetAccountTexts(QStringLiteral("D-100"), QStringLiteral("BOND-A"));
        dlg.show();
        auto* label = GetDlgItemAs<QLabel>(&dlg, CClearingWarningDlg::IDC_TEXT);
        const QString text = label->text();
        EXPECT_TRUE(text.contains(QStringLiteral("D-100")));
        EXPECT_TRUE(text.contains(QStringLiteral("BOND-A")));
        EXPECT_FALSE(text.contains(QStringLiteral("-ACCOUNT-")));
        // The whole text shows: the dialog was sized with it, not for an empty line.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the warning's text is cut";
        EXPECT_TRUE(dlg.rect().contains(label->geometry()));
        // The tick is read back through Check only after accept, which has to report it as 1.
        GetDlgItemAs<QCheckBox>(&dlg, CClearingWarningDlg::IDC_CHECK)->setChecked(true);
        dlg.accept();
        EXPECT_EQ(dlg.Check(), 1);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    FreeResourceLibrary();
}

TEST(ClearingWarning, MissingStringShowsItsErrorAndTheDialogOpensAllTheSame)
{
    // An earlier test may have left a library loaded. Freeing it first makes sure that the string
    // cannot be found.
    FreeResourceLibrary();
    RecordingNotifier boxes;
    CClearingWarningDlg dlg;
    dlg.SetAccountTexts(QStringLiteral("D-100"), QStringLiteral("BOND-A"));
    dlg.show();
    EXPECT_TRUE(dlg.isVisible());
    // Exactly one box is expected, and ASSERT also guards the access to element 0 below.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Error Loading String: IDS_CLEARINGWARNING"));
    EXPECT_TRUE(GetDlgItemAs<QLabel>(&dlg, CClearingWarningDlg::IDC_TEXT)->text().isEmpty());
    dlg.reject();
    EXPECT_EQ(dlg.Check(), 0) << "the box counts only on OK";
}

// The box is ticked in both rounds, and Check has to report 1 after Cancel as well as after OK.
// Only result tells the two answers apart.
TEST(ExitConfirm, TheBoxIsReportedAfterEitherAnswer)
{
    for (bool ok : {true, false}) {
        CExitConfirmDlg dlg;
        dlg.show();
        GetDlgItemAs<QCheckBox>(&dlg, CExitConfirmDlg::IDC_CHECK)->setChecked(true);
        ok ? dlg.accept() : dlg.reject();
        EXPECT_EQ(dlg.Check(), 1) << ok;
        EXPECT_EQ(dlg.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(WarningDialog, ShowsItsTextNextToTheWarningIcon)
{
    CWarningDlg dlg(QStringLiteral("The price is far from the market."));
    dlg.show();
    EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, CWarningDlg::IDC_TEXT)->text(), QStringLiteral("The price is far from the market."));
    EXPECT_FALSE(GetDlgItemAs<QLabel>(&dlg, CWarningDlg::IDC_ICON)->pixmap().isNull());
}

TEST(AboutBox, VersionLinesOnlyForFilesWithVersionInformation)
{
    // The companions are looked for in this directory, so the test alone decides which exist and
    // which carry a version.
    TempWorkDir work;
    // One companion carries a version stamp, one is there without any, the rest are missing.
    QFile::copy(QStringLiteral(VORNA_RESOURCE_FILE), work.File(QStringLiteral("QelDS.exe")));
    // A file that exists but has no version information gives no line at all, just like a missing
    // one. That is why QEL.exe does not appear in the expected text.
    work.Write(QStringLiteral("QEL.exe"), "not a program with a version");
    const QString program = QCoreApplication::applicationFilePath();
    QString own;
    // The last argument receives the program's own line by itself, while the returned text holds
    // that same line between the companion's and the extra file's.
    const QString text = BuildVersionText(work.Path(), program, QStringLiteral(FIXTURE_OTHER_VERSION_RCC), &own);

    const QString v = QStringLiteral(VORNA_PRODUCT_VERSION);
    const QString ownName = QFileInfo(program).fileName();
    // A line is the file name, a colon, a tab, the version, two tabs and a line end.
    EXPECT_EQ(own, ownName + QStringLiteral(":\t") + v + QStringLiteral("\t\t\r\n"));
    EXPECT_EQ(text, QStringLiteral("QelDS.exe:\t") + v + QStringLiteral("\t\t\r\n") + own +
                        QStringLiteral("other.rcc:\t3.2.0.15\t\t\r\n"));
}

TEST(AboutBox, CreditsHoldEveryEntryOnceThenTheFixedBlock)
{
    // The fixed seed makes a run repeatable, so a failure can be reproduced.
    std::mt19937 random(7);
    const QString first = ShuffledCredits(random);
    // The text ends with a line end, so split yields one empty piece after it. takeLast checks and
    // removes that piece before the lines are counted.
    QStringList lines = first.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), CreditEntryCount() + 6);
    // A set drops duplicates, so it reaches CreditEntryCount only if no two of the shuffled lines
    // are equal. The six lines after them are the fixed block.
    const std::set<QString> entries(lines.begin(), lines.begin() + CreditEntryCount());
    EXPECT_EQ(static_cast<int>(entries.size()), CreditEntryCount());
    for (const QString& l : lines)
        EXPECT_TRUE(l.contains(QLatin1Char('\t'))) << l.toStdString();

    // Reshuffles keep the same entries and the fixed block in place.
    bool changed = false;
    // All calls draw from the same generator, so each one continues its sequence. One shuffle
    // could return the first order by chance, so it is enough that one of five differs.
    for (int i = 0; i < 5; ++i) {
        const QString again = ShuffledCredits(random);
        QStringList l2 = again.split(QStringLiteral("\r\n"));
        l2.takeLast();
        EXPECT_EQ(std::set<QString>(l2.begin(), l2.begin() + CreditEntryCount()), entries);
        EXPECT_EQ(l2.mid(CreditEntryCount()), lines.mid(CreditEntryCount()));
        changed = changed || again != first;
    }
    EXPECT_TRUE(changed);
}

TEST(AboutBox, OpensWithTheProgramsVersion)
{
    CAboutDlg dlg;
    dlg.show();
    const QString own = GetDlgItemAs<QLabel>(&dlg, CAboutDlg::IDC_PROGRAM_VERSION)->text();
    EXPECT_TRUE(own.contains(QStringLiteral(VORNA_PRODUCT_VERSION))) << own.toStdString();
    dlg.accept();
}

} // namespace

TEST(AboutBox, TheMailAndWebLinesAreHyperlinkLabels)
{
    std::vector<QString> opened;
    // The opener is static and shared by all links. The recorder takes the targets instead of
    // starting a mail program or a browser, and returning true reports the link as opened.
    CStaticLink::SetOpener([&](const QString& target) {
        opened.push_back(target);
        return true;
    });
    CAboutDlg dlg;
    dlg.show();
    // The cast gives null if the control is a plain label, and the ASSERT below stops before a
    // null pointer is clicked.
    auto* mail = dynamic_cast<CStaticLink*>(GetDlgItem(&dlg, CAboutDlg::IDC_LINK_MAIL));
    auto* web = dynamic_cast<CStaticLink*>(GetDlgItem(&dlg, CAboutDlg::IDC_LINK_WEB));
    ASSERT_TRUE(mail && web);
    QTest::mouseClick(mail, Qt::LeftButton);
    QTest::mouseClick(web, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("mailto:")));
    EXPECT_TRUE(opened[1].startsWith(QStringLiteral("https://")));
    EXPECT_EQ(web->TextColor(), CStaticLink::kVisitedColor);
    // The opener captures the local vector by reference, so it must be removed before the test
    // returns. The visited mark is static too and would otherwise colour links in later tests.
    CStaticLink::SetOpener(nullptr);
    CStaticLink::SetVisited(false);
}
