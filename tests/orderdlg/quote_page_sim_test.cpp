// The Quote Update page against the simulator, used as a user would: an instrument typed into its
// box is taken as on the buy and sell pages, and the price-deviation warning judges each side in
// the instrument's own currency and asks with the buttons it shows.
#include "QuoteDlg.h"

#include "ConfirmDlgs.h"
#include "Controls.h"
#include "NumericEdit.h"
#include "Profile.h"
#include "QtPump.h"
#include "OrderCachesFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class QuotePageTest : public vornatest::OrderCachesFixture {
protected:
    QuotePageTest() : OrderCachesFixture("quotepage", {1, 2, 9, 12, 14, 15, 16, 17, 21, 22, 28}) {}

    void SetUp() override
    {
        SetUpCaches([] { return thePayConditionNoPctCache && thePayConditionNoPctCache->IsReady(); });
        back = &router->Find<vorna::sim::BackServService>("ROOT.BackServ")->Desk();
        previous = AppProfilePath();
        // The warning at 10 % from the last trade price.
        const std::string profile = (dir / "USER.ini").string();
        QFile f(QString::fromStdString(profile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[UsePercentForSend]\nValue=10\n");
        f.close();
        SetAppProfilePath(profile);
    }
    void TearDown() override
    {
        page.reset();
        SetAppProfilePath(previous);
        TearDownCaches();
    }

    void Open()
    {
        page = std::make_unique<CQuoteUpdateDlg>(nullptr, manager);
        page->SetSession(&session);
        page->Create();
        page->resize(page->GetPreferredSize());
        page->show();
        vornatest::Pump();
    }
    void TypeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    void FillSide(CQuoteDlg::Side& s, const char* price, const char* qty)
    {
        TypeInto(s.price, QString::fromLatin1(price));
        TypeInto(s.qty, QString::fromLatin1(qty));
        s.pair->setEditText(QStringLiteral("BRKR"));
    }
    // Sends both sides; a warning that comes is read and answered with Cancel.
    QString SendBothAnsweringCancel()
    {
        QString warning;
        QTimer watch; // lives only while the page sends
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Any box that comes is answered, so a wrong one fails the test rather than waits.
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            if (auto* text = GetDlgItemAs<QLabel>(box, CWarningDlg::IDC_TEXT)) warning = text->text();
            else if (auto* message = qobject_cast<QMessageBox*>(box)) warning = message->text();
            else warning = QStringLiteral("?");
            box->reject();
        });
        watch.start();
        page->OnSendBoth();
        return warning;
    }

    vorna::sim::RequestDesk* back = nullptr;
    std::string previous;
    std::unique_ptr<CQuoteUpdateDlg> page;
};

} // namespace

TEST_F(QuotePageTest, ATypedInstrumentIsTakenWithoutEnter)
{
    Open();
    QComboBox* issue = GetDlgItemAs<QComboBox>(page.get(), 5127);
    ASSERT_NE(issue, nullptr);
    ASSERT_GE(issue->findText(QStringLiteral("TATN")), 0);
    issue->setFocus();
    QTest::keyClicks(issue->lineEdit(), QStringLiteral("TAT"));
    EXPECT_EQ(page->Instrument(), QString()) << "not an instrument yet";
    QTest::keyClicks(issue->lineEdit(), QStringLiteral("N"));
    EXPECT_EQ(page->Instrument(), QStringLiteral("TATN"));
    EXPECT_EQ(issue->currentText(), QStringLiteral("TATN"));
}

// TATN last traded at 4667.83 roubles: a bid of 4420 lies 5 % below, which warns of nothing; an
// ask of 4150 lies 11 % below, which the warning asks about with OK and Cancel.
TEST_F(QuotePageTest, TheDeviationWarningJudgesEachSideInTheInstrumentsCurrency)
{
    Open();
    page->ChooseInstrument(QStringLiteral("TATN"));
    ASSERT_EQ(page->Instrument(), QStringLiteral("TATN"));
    FillSide(page->Bid(), "4420", "10");
    EXPECT_EQ(SendBothAnsweringCancel(), QString());
    ASSERT_EQ(back->Received().size(), 1u) << "the bid goes without a warning";
    // The bid stands as the page's own order before the ask is typed.
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        return page->Bid().entry->currentNumber != 0 && page->Bid().entry->loaded.id == page->Bid().entry->currentNumber;
    }));

    FillSide(page->Ask(), "4150", "10");
    EXPECT_EQ(SendBothAnsweringCancel(),
              QStringLiteral("ASK! Price is 10% or more below the last trade price. Press OK to send"));
    EXPECT_EQ(back->Received().size(), 1u) << "the warned ask waits for OK";
}
