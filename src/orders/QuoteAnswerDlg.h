#pragma once
// The quote answer dialog: edits one order row in place (price, quantity, memo, customer, account,
// validity, all-or-none) under a BUY or SELL banner, and sends nothing. OK writes the edits back
// into the caller's row; a customer in another currency than the row's first one brings that
// currency's pay condition and converts the caller's amount into it.
//
// TakeSettlPairCurrency is the widget-free part of OK.
#include "BcdNumber.h"
#include "FeDialog.h"
#include "OrderRequest.h"
#include "QuoteItem.h"

#include <QString>

#include <functional>
#include <memory>

class AssetByAccountCache;
class CValidityList;
class LookupComboBoxEx;
class NumericEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class SettlPairOrderCache;

struct QuoteAnswerLookups {
    // The currency of a customer (settlement pair); empty when it is not offered.
    std::function<QString(const QString& pair)> pairCurrency;
    // The pay-condition letter of a currency; empty when no pay condition has it.
    std::function<QString(const QString& currency)> payCondition;
    // The rates of the amount conversion.
    OrderRequestLookups rates;
};

// When the row's customer is known and its currency is not the first customer's, the row takes the
// pay condition of the new currency (a blank when there is none, never another currency's) and the
// amount, when given and not zero, is converted from the first currency into the new one; it stays
// as it was unless both rates are known. True when the currency changed.
bool TakeSettlPairCurrency(CQuoteItem& row, const QString& firstPair, BcdAmount* amount,
                           const QuoteAnswerLookups& lookups);

class CQuoteReplyDlg : public CFECurDlg {
public:
    static constexpr int kIdd = 5833;

    // `row` is edited in place on OK; `amount` (may be null) is converted with a change of currency.
    // An empty `currency` shows prices in the instrument's own currency. Throws XHandle for an
    // instrument the program does not know. An empty customer becomes the instrument's default one.
    CQuoteReplyDlg(CQuoteItem& row, bool askRow, const QString& title, BcdAmount* amount, QWidget* parent,
                   const QString& currency, DSConnectionManager& manager = TheDSConnectionManager());
    ~CQuoteReplyDlg() override;

    // Reads the controls into the row; without a customer the focus goes to the customer combo and
    // the dialog stays open.
    void OnOK() override;
    void OnCancel() override { EndDialog(QDialog::Rejected); }

    QString BannerText() const { return askRow_ ? QStringLiteral("SELL") : QStringLiteral("BUY"); }
    const QString& FirstPair() const { return firstPair_; }
    SettlPairOrderCache& Pairs() { return *pairs_; }
    // The look-ups OK uses (tests give their own currencies and rates).
    void SetLookups(QuoteAnswerLookups lookups) { lookups_ = std::move(lookups); }

private:
    void BuildControls();
    void LoadControls();
    QuoteAnswerLookups LiveLookups();

    CQuoteItem& row_;
    bool askRow_;
    BcdAmount* amount_;
    IssueRow issue_;
    QString displayCurrency_;
    QString firstPair_;
    QString accountText_;
    QuoteAnswerLookups lookups_;
    std::unique_ptr<SettlPairOrderCache> pairs_;
    std::unique_ptr<AssetByAccountCache> accounts_;
    std::unique_ptr<CValidityList> validity_;
    QLabel* banner_ = nullptr;
    LookupComboBoxEx* pairCombo_ = nullptr;
    QComboBox* account_ = nullptr;
    NumericEdit* price_ = nullptr;
    NumericEdit* qty_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QComboBox* validityCombo_ = nullptr;
    QCheckBox* allNon_ = nullptr;
};
