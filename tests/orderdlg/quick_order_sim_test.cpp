// The quick order from a book row against the simulator: the direction by the tab, the size by the
// tab, the request the accepted order goes out as, and a screenshot.
#include "PagePicture.h"
#include "QuickOrderDlg.h"

#include "BackServ.h"
#include "CommConnection.h"
#include "Controls.h"
#include "FolderTab.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "NumericEdit.h"
#include "QtPump.h"
#include "XHandle.h"
#include "OrderCachesFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class QuickOrderTest : public vornatest::OrderCachesFixture {
protected:
    QuickOrderTest() : OrderCachesFixture("quickorder", {1, 2, 9, 12, 14, 16, 17}) {}

    void SetUp() override
    {
        SetUpCaches([] {
            return theFirmCache && theFirmCache->IsReady() && theSettlPairCache && theSettlPairCache->IsReady();
        });
    }
    void TearDown() override
    {
        dlg.reset();
        TearDownCaches();
    }

    // Another firm's ask of GAZP, as the book hands it over (the firm already the login firm).
    void OpenOnAsk(const QString& pair = QStringLiteral("BRKR"))
    {
        CQuoteItem row;
        row.issue_name = QStringLiteral("GAZP");
        row.firm_name = QStringLiteral("BRKA");
        row.price.SetText("1958.48");
        row.qty.SetText("250");
        row.settl_pair = pair;
        BcdQty16 summed;
        summed.SetText("400");
        dlg = std::make_unique<CQuickOrderDlg>(row, true, summed, nullptr, nullptr, QStringLiteral("RUB"), manager);
        dlg->SetSession(&session);
    }
    std::string Body(std::size_t i)
    {
        const auto received = master->Received();
        const auto& b = received.at(i).body;
        return std::string(b.begin(), b.end());
    }

    std::unique_ptr<CQuickOrderDlg> dlg;
};

} // namespace

TEST_F(QuickOrderTest, AgainstTheAskBuysTheRowsSizeJoiningSellsTheSum)
{
    OpenOnAsk();
    EXPECT_EQ(dlg->BannerText(), QStringLiteral("BUY"));
    EXPECT_EQ(dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(dlg.get(), 5379))->GetValueText(), QStringLiteral("250"));
    dlg->SelectMode(0);
    EXPECT_EQ(dlg->BannerText(), QStringLiteral("SELL"));
    EXPECT_EQ(dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(dlg.get(), 5379))->GetValueText(), QStringLiteral("400"));
    dlg->SelectMode(1);

    ASSERT_TRUE(dlg->OnSend()) << dlg->StatusText().toStdString();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(master->Received().size(), 1u);
    EXPECT_EQ(master->Received()[0].type, 2070);
    const std::string body = Body(0);
    EXPECT_NE(body.find("<msg_action>N</msg_action>"), std::string::npos) << body;
    EXPECT_NE(body.find("<type>B</type>"), std::string::npos) << body;
    EXPECT_NE(body.find("<price>1958.48"), std::string::npos) << body;
    EXPECT_NE(body.find("<qty>250</qty>"), std::string::npos) << body;
    EXPECT_NE(body.find("<settl_pair>BRKR</settl_pair>"), std::string::npos) << body;
}

TEST_F(QuickOrderTest, WithoutACustomerNothingGoes)
{
    OpenOnAsk();
    GetDlgItemAs<QComboBox>(dlg.get(), 5405)->setEditText(QString());
    EXPECT_FALSE(dlg->OnSend());
    EXPECT_TRUE(master->Received().empty());
}

// GRNR is GRNT's pair only: the login firm BRKA must not be offered it, nor send on it.
TEST_F(QuickOrderTest, AnotherFirmsPairIsNotProposed)
{
    OpenOnAsk(QStringLiteral("GRNR"));
    EXPECT_EQ(GetDlgItemAs<QComboBox>(dlg.get(), 5405)->currentText(), QString());
    EXPECT_FALSE(dlg->OnSend());
    EXPECT_TRUE(master->Received().empty());
}

TEST(QuickOrderProposal, OnlyAPairOfTheLoginFirm)
{
    const auto holds = [](const QString& pair) { return pair == QStringLiteral("BRKR") || pair == QStringLiteral("BRKU"); };
    struct Case {
        const char* row;
        const char* fallback;
        const char* proposed;
    } cases[] = {
        {"BRKR", "BRKU", "BRKR"}, // the row's own pair stays
        {"GRNR", "BRKU", "BRKU"}, // another firm's: the default customer instead
        {"GRNR", "GRNU", ""},     // a default customer of another firm is not proposed either
        {"", "BRKU", "BRKU"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickOrderForm::ProposedSettlPair(QString::fromLatin1(c.row),
                                                    [&] { return QString::fromLatin1(c.fallback); }, holds),
                  QString::fromLatin1(c.proposed))
            << c.row << " / " << c.fallback;
}

TEST_F(QuickOrderTest, AnUnknownInstrumentOpensNothing)
{
    CQuoteItem row;
    row.issue_name = QStringLiteral("NOSUCH");
    EXPECT_THROW(CQuickOrderDlg(row, true, BcdQty16::Zero(), nullptr, nullptr, QString(), manager), XHandle);
}

// Send's caption takes two lines against the quote: both buttons hold it whole, are alike, and keep
// their size when the tab changes.
TEST_F(QuickOrderTest, TheButtonsHoldEitherCaption)
{
    OpenOnAsk();
    dlg->show();
    vornatest::Pump();
    auto* send = GetDlgItemAs<QPushButton>(dlg.get(), CQuickOrderDlg::kSendId);
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancel")) cancel = b;
    ASSERT_NE(send, nullptr);
    ASSERT_NE(cancel, nullptr);
    const QSize size = send->size();
    for (int mode : {1, 0, 1}) {
        dlg->SelectMode(mode);
        vornatest::Pump();
        EXPECT_EQ(send->size(), size) << mode;
        EXPECT_GE(send->height(), send->sizeHint().height()) << send->text().toStdString();
        EXPECT_GE(send->width(), send->sizeHint().width()) << send->text().toStdString();
    }
    EXPECT_TRUE(send->text().contains(u'\n'));
    EXPECT_EQ(cancel->size(), size);
}

TEST_F(QuickOrderTest, TheTabsStandOnTheDialogsBackground)
{
    OpenOnAsk();
    auto* tabs = dynamic_cast<CFolderTabCtrl*>(GetDlgItem(dlg.get(), CQuickOrderDlg::kTabId));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->Row().Background(), dlg->GetBackgroundColor());
    for (int i = 0; i < tabs->GetTabCount(); ++i) EXPECT_EQ(tabs->GetTab(i)->color, dlg->GetBackgroundColor());
}

// Whatever the locale (here C, which does not group), the price field shows the row's price in
// the program's one number style, grouped as the numeric edits and the Assets list group.
TEST_F(QuickOrderTest, ThePriceShowsInTheProgramsNumberStyle)
{
    QLocale systemC = QLocale::c();
    systemC.setNumberOptions(QLocale::DefaultNumberOptions); // as Qt reports LANG=C.UTF-8
    QLocale::setDefault(systemC);
    OpenOnAsk();
    QLocale::setDefault(QLocale::system());
    auto* price = dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(dlg.get(), 5172));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->text(), QStringLiteral("1 958.48"));
    EXPECT_EQ(price->GetValueText(), QStringLiteral("1958.48"));
}

TEST_F(QuickOrderTest, Screenshot)
{
    OpenOnAsk();
    dlg->show();
    vornatest::Pump();
    const QImage image = dlg->grab().toImage();
    ASSERT_FALSE(image.isNull());
    vornatest::ExpectControlsWholeAndApart(dlg.get(), image);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "quick_order.png").string())));
    if (const QByteArray keep = qgetenv("VORNA_KEEP_SCREENSHOT"); !keep.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("quick_order.png")));
}
