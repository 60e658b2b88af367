// The quote answer dialog: what OK does with a customer in another currency (pay condition and
// amount), and the dialog itself against the simulator's reference data: the banner, the account
// of each side, an empty customer, the edits written back and nothing sent.
#include "QuoteAnswerDlg.h"

#include "BackServ.h"
#include "CommConnection.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "NumericEdit.h"
#include "QtPump.h"
#include "SettlPairCaches.h"
#include "OrderCachesFixture.h"
#include "XHandle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// BRKR and ROOR settle in RUB, BRKU in USD, EURP in EUR (no pay condition); USD is worth 90 RUB.
QuoteAnswerLookups Lookups(bool rates = true)
{
    QuoteAnswerLookups l;
    // An unknown pair gets an empty currency. The NONE case takes this way, and its row must keep
    // both its pay condition and its amount.
    l.pairCurrency = [](const QString& pair) -> QString {
        if (pair == u"BRKR" || pair == u"ROOR") return QStringLiteral("RUB");
        if (pair == u"BRKU") return QStringLiteral("USD");
        if (pair == u"EURP") return QStringLiteral("EUR");
        return QString();
    };
    // EUR falls through to the empty string here, and the EURP case expects that to overwrite the
    // row's 'B' with a blank instead of leaving it.
    l.payCondition = [](const QString& currency) -> QString {
        if (currency == u"RUB") return QStringLiteral("B");
        if (currency == u"USD") return QStringLiteral("U");
        return QString();
    };
    // The flag is captured by value because the lambda is returned inside the lookups and outlives
    // this call. Rates count units against one common base, so RUB to USD multiplies by 1 and
    // divides by 90: 9000 becomes 100.
    l.rates.rate = [rates](const QString& currency) -> QString {
        if (!rates) return QString();
        if (currency == u"RUB") return QStringLiteral("90");
        if (currency == u"USD") return QStringLiteral("1");
        return QString();
    };
    return l;
}

CQuoteItem Row(const char* pair)
{
    CQuoteItem r;
    r.issue_name = QStringLiteral("GAZP");
    r.settl_pair = QString::fromLatin1(pair);
    // Each row starts with the pay condition of RUB, so a kept 'B' shows that nothing was touched.
    r.paycond = 'B';
    return r;
}

} // namespace

TEST(QuoteAnswer, ACustomerInAnotherCurrencyBringsItsPayConditionAndConvertsTheAmount)
{
    struct Case {
        const char* pair;
        bool rates;
        bool changed;
        char paycond;
        const char* amount;
    };
    const Case cases[] = {
        {"BRKR", true, false, 'B', "9000.00"}, // the first customer itself
        {"ROOR", true, false, 'B', "9000.00"}, // another customer, same currency
        {"BRKU", true, true, 'U', "100.00"},   // USD: its pay condition, the amount at 90 RUB per USD
        {"BRKU", false, true, 'U', "9000.00"}, // no rates: the amount is not made up
        {"EURP", true, true, ' ', "9000.00"},  // no pay condition of EUR: blank, never RUB's; no EUR rate
        {"NONE", true, false, 'B', "9000.00"}, // a customer not offered changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        CQuoteItem row = Row(c.pair);
        // A fresh amount for each case, since the call converts it in place through the pointer.
        BcdAmount amount;
        ASSERT_EQ(amount.SetText("9000"), R_SUCCESS);
        // The row already carries the new customer; the second argument is the one it had before.
        // The result follows the currency, not the amount: ROOR gives false because both settle in
        // RUB, while BRKU without rates gives true although the amount stays 9000.00.
        EXPECT_EQ(TakeSettlPairCurrency(row, QStringLiteral("BRKR"), &amount, Lookups(c.rates)), c.changed);
        EXPECT_EQ(row.paycond, c.paycond);
        EXPECT_EQ(amount.ToText(2, true), c.amount);
    }
    // Without an amount only the pay condition moves.
    CQuoteItem row = Row("BRKU");
    EXPECT_TRUE(TakeSettlPairCurrency(row, QStringLiteral("BRKR"), nullptr, Lookups()));
    EXPECT_EQ(row.paycond, 'U');
}

namespace {

class QuoteAnswerDlgTest : public vornatest::OrderCachesFixture {
protected:
    QuoteAnswerDlgTest() : OrderCachesFixture("quoteanswer", {1, 2, 9, 12, 14, 16, 17}) {}

    void SetUp() override { SetUpCaches(); }
    void TearDown() override
    {
        // The dialog goes before the caches, as it was built on the fixture's manager and
        // reference data.
        dlg.reset();
        TearDownCaches();
    }

    // BRKA's saved ask of GAZP.
    void Open(bool ask)
    {
        row = CQuoteItem();
        row.issue_name = QStringLiteral("GAZP");
        row.firm_name = QStringLiteral("BRKA");
        ASSERT_EQ(row.price.SetText("1958.48"), R_SUCCESS);
        ASSERT_EQ(row.qty.SetText("250"), R_SUCCESS);
        row.settl_pair = QStringLiteral("BRKR");
        row.memo = QStringLiteral("saved");
        row.paycond = 'B';
        row.leave = 1;
        row.i_code = QStringLiteral("RU000A0J2000");
        // This is 250 x 1958.48, so the amount agrees with the row until a test edits the price or
        // the size.
        ASSERT_EQ(amount.SetText("489620"), R_SUCCESS);
        dlg = std::make_unique<CQuoteReplyDlg>(row, ask, QStringLiteral("Edit Saved Order"), &amount, nullptr,
                                               QString(), manager);
    }
    template <class T> T* Control(int id) { return GetDlgItemAs<T>(dlg.get(), id); }
    // The control is fetched as a plain widget and then narrowed; the cast gives null if it is of
    // another class.
    NumericEdit* Numeric(int id) { return dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(dlg.get(), id)); }

    // The dialog writes its edits into this row on OK, so the tests read the outcome here. Row and
    // amount are declared before the dialog and therefore outlive it.
    CQuoteItem row;
    BcdAmount amount;
    std::unique_ptr<CQuoteReplyDlg> dlg;
};

} // namespace

TEST_F(QuoteAnswerDlgTest, ShowsTheRowAndWritesTheEditsBackWithoutSending)
{
    Open(true);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Saved Order"));
    EXPECT_EQ(dlg->BannerText(), QStringLiteral("SELL"));
    EXPECT_EQ(Control<QLabel>(5618)->text(), QStringLiteral(" GAZP"));
    EXPECT_EQ(Numeric(5172)->GetValueText(), QStringLiteral("1958.48"));
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("250"));
    EXPECT_EQ(Control<QLineEdit>(5142)->text(), QStringLiteral("saved"));
    EXPECT_EQ(Control<QComboBox>(5405)->currentText(), QStringLiteral("BRKR"));
    EXPECT_TRUE(Control<QComboBox>(5127)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(5127)->currentText(), QStringLiteral("AR1")) << "a sell names the default account";
    EXPECT_TRUE(Control<QComboBox>(5344)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(5344)->currentText(), QStringLiteral("Day"));
    // findText gives -1 for a text not in the list, so 0 or more means offered and a negative
    // index means absent.
    EXPECT_GE(Control<QComboBox>(5405)->findText(QStringLiteral("BRKR")), 0) << "the RUB customers are offered";
    EXPECT_LT(Control<QComboBox>(5405)->findText(QStringLiteral("BRKU")), 0) << "a USD customer is not";

    Numeric(5172)->SetValueText(QStringLiteral("1960.5"));
    Numeric(5379)->SetValueText(QStringLiteral("300"));
    Control<QLineEdit>(5142)->setText(QStringLiteral("changed"));
    Control<QCheckBox>(5320)->setChecked(true);
    // OK is called directly, without an event loop; the edits above must be in the row as soon as
    // it returns.
    dlg->OnOK();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(row.price.ToText(), "1960.50000");
    EXPECT_EQ(row.qty.ToText(), "300");
    EXPECT_EQ(row.memo, QStringLiteral("changed"));
    EXPECT_EQ(row.all_non, 1);
    EXPECT_EQ(row.leave, 1);
    // The row came in with another code, so this proves that the account chosen in the dialog
    // replaces it.
    EXPECT_EQ(row.i_code, QStringLiteral("AR1"));
    EXPECT_EQ(row.paycond, 'B') << "the customer kept its currency";
    // The amount is not worked out again from the edits: 300 x 1960.5 would be 588150. It would
    // move only with a change of currency.
    EXPECT_EQ(amount.ToText(2, true), "489620.00");
    EXPECT_TRUE(master->Received().empty()) << "the dialog only edits";
}

TEST_F(QuoteAnswerDlgTest, WithoutACustomerItStaysOpenOnTheCustomer)
{
    Open(true);
    // The dialog has to be shown, because a hidden one can neither be visible nor hold the focus.
    dlg->show();
    vornatest::Pump();
    Control<QComboBox>(5405)->setEditText(QString());
    dlg->OnOK();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // A dialog's result is Rejected both before it is closed and after a cancel, so only its
    // visibility proves that it stayed open.
    EXPECT_TRUE(dlg->isVisible());
    // Focus arrives through the event loop, so the test pumps until it is there or the wait runs
    // out; the check after it decides.
    vornatest::PumpUntil([&] { return Control<QComboBox>(5405)->hasFocus(); }, 2000);
    EXPECT_TRUE(Control<QComboBox>(5405)->hasFocus());
}

TEST_F(QuoteAnswerDlgTest, ABuyHasNoAccountToChoose)
{
    Open(false);
    EXPECT_EQ(dlg->BannerText(), QStringLiteral("BUY"));
    EXPECT_FALSE(Control<QComboBox>(5127)->isEnabled());
    // Nothing is edited before OK, so the blanks below come from the side alone: they replace the
    // code the row was opened with.
    dlg->OnOK();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(row.i_code, QString(12, QLatin1Char(' '))) << "a buy goes without an account";
}

TEST_F(QuoteAnswerDlgTest, AnUnknownInstrumentOpensNothing)
{
    CQuoteItem unknown;
    unknown.issue_name = QStringLiteral("NOSUCH");
    // The constructor itself must throw, so no dialog object ever exists for an instrument the
    // caches do not know.
    EXPECT_THROW(CQuoteReplyDlg(unknown, true, QString(), nullptr, nullptr, QString(), manager), XHandle);
}
