#pragma once
// The quick order: one row of an order book turned into a new order in one step. Tab 0 joins the
// row's side (a bid row gives a buy), tab 1 trades against it (a bid row gives a sell of the row's
// own size); the summed size of the book down to the row goes in tab 0. On success the dialog
// closes; on failure the order and its error go to the buy or sell page of the lower strip when
// there is one, else a message box shows the error.
//
// QuickOrderForm is the widget-free part: the direction, quantity, converted price, pay condition,
// composition of the request and the judging of the reply.
#include "FeDialog.h"
#include "MsgBodies.h"
#include "OrderRequest.h"
#include "QuoteItem.h"
#include "RequestRoute.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CFolderTabCtrl;
class CValidityList;
class CommServSession;
class NumericEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct QuickOrderForm {
    // The customer the dialog proposes: the row's pair when the login firm holds it, else the
    // instrument's default customer when the login firm holds that, else none. A book row of another
    // firm carries that firm's pair; sent as it is, the login firm's trade would settle on it.
    static QString ProposedSettlPair(const QString& rowPair, const std::function<QString()>& defaultCustomer,
                                     const std::function<bool(const QString& pair)>& loginFirmHolds);

    CQuoteItem row;         // the book's row; price, pair, memo and pay condition are edited in place
                            // (its price as shown, in the display currency)
    InstrumentPrice rowPrice; // the row's own price in the instrument's currency, and its figure shown
    bool askRow = false;    // the row came from the ask list
    BcdQty16 summedQty;     // the sizes of the best row down to this one
    int mode = 0;           // 0 joins the row's side, 1 trades against it
    std::uint16_t leave = 1;
    std::uint8_t allNon = 0;
    QString displayCurrency;

    // A bid row in mode 0 or an ask row in mode 1 buys.
    bool IsBuy() const { return askRow == (mode == 1); }
    BcdQty16 Quantity() const { return mode == 1 ? BcdQty16(row.qty) : summedQty; }
    // The pay condition of the row: by the instrument's settlement currency for back-server trading,
    // else by the pair's currency; unchanged when nothing matches.
    void TakePayCondition(const IssueRow& issue, const OrderRequestLookups& lookups);
    // The row's price in the instrument's currency shown in the display currency (the price field
    // takes it); what goes while the field keeps that figure is the row's own price.
    void TakeRowPrice(const IssueRow& issue, const OrderRequestLookups& lookups);
    // The price that goes, in the instrument's currency: the row's own while the field shows it, else
    // the typed price converted and cut to the instrument's decimals (up for a buy). Empty, with
    // the refusal, when it does not fit.
    std::optional<BcdPrice> PriceToSend(const IssueRow& issue, const OrderRequestLookups& lookups,
                                        QString* refusal = nullptr) const;
    // "= 1953.09 RUB": the price that goes, when it is not the one shown; empty otherwise.
    QString ConvertedPriceText(const IssueRow& issue, const OrderRequestLookups& lookups) const;
    // The new order; false with "Invalid data" for an unknown instrument or firm, or the refusal of
    // a price that does not fit.
    bool Compose(const OrderRequestLookups& lookups, RequestRoute& route, MsgOrder& order, QString& status) const;
};

class CQuickOrderDlg : public CFECurDlg {
public:
    static constexpr int kIdd = 5834;
    static constexpr int kSendId = 5631;
    static constexpr int kTabId = 5620;

    // Throws XHandle for an instrument the program does not know. `handOver` is the lower strip
    // that takes a failed order (may be null).
    CQuickOrderDlg(const CQuoteItem& row, bool askRow, const BcdQty16& summedQty, QWidget* parent, QWidget* handOver,
                   const QString& currency, DSConnectionManager& manager = TheDSConnectionManager());
    ~CQuickOrderDlg() override;

    void SetSession(CommServSession* session) { session_ = session; }
    void SetLookups(OrderRequestLookups lookups) { lookups_ = std::move(lookups); }

    void OnOK() override;
    void OnCancel() override { EndDialog(QDialog::Rejected); }
    void SelectMode(int mode);
    // 5631: true when the order went and was accepted.
    bool OnSend();

    const QuickOrderForm& Form() const { return form_; }
    const QString& StatusText() const { return status_; }
    QString BannerText() const;

protected:
    bool event(QEvent* e) override;

private:
    void BuildControls();
    void ReadControls();
    void LoadControls();
    void HandFailure();

    QuickOrderForm form_;
    IssueRow issue_;
    QWidget* handOver_;
    OrderRequestLookups lookups_;
    CommServSession* session_ = nullptr;
    bool live_ = false;
    bool armed_ = true;
    QString status_;
    std::unique_ptr<CValidityList> validity_;
    CFolderTabCtrl* tabs_ = nullptr;
    QLabel* banner_ = nullptr;
    QComboBox* pairCombo_ = nullptr;
    QComboBox* account_ = nullptr;
    QLabel* accountLabel_ = nullptr;
    NumericEdit* price_ = nullptr;
    NumericEdit* qty_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QComboBox* validityCombo_ = nullptr;
    QCheckBox* allNon_ = nullptr;
    QLabel* converted_ = nullptr;
    QPushButton* send_ = nullptr;
};

// Book quick orders open the dialog (the order-book views call the runner installed here).
void InstallQuickOrderRunner();
