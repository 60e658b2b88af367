#pragma once
// The buy and sell order pages of the lower tab strip: one dialog made with a side (0 buy, 1 sell)
// over the order-entry side, sending through the order requests (new, change, withdraw). The rules
// that decide the buttons, the price steps and the accepted quotes are free of widgets and come
// first.
#include "FeDialog.h"
#include "OrderEntry.h"
#include "OrderRequest.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class NumericEdit;
class CommServSession;
class DSConnectionManager;

// ---- Rules ---------------------------------------------------------------------------------------

// Whether the order may go: a quantity, and a price for a limit order, an activation price for an
// order with one (order_type 1 limit, catalyst 1 plain).
bool IsOrderSendable(const OrderParams& order);

struct OrderSendButtons {
    bool newOrder = false;   // 5160
    bool modify = false;     // 1043
    bool remove = false;     // 1005
    bool removeKeep = false; // 1006
    bool operator==(const OrderSendButtons&) const = default;
};
// With an order loaded (number not 0) a gateway's order (type_wks not 0) may only be withdrawn.
OrderSendButtons OrderSendButtonStates(std::uint32_t number, bool sendable, int loadedTypeWks);

// One price step (+-1, +-5, +-10 units) on a price text at the instrument's precision. The unit is
// 10^-(precision - c) where c counts the powers of ten (1, 10, ...) below the value (one equal to it
// counts only upwards), at least 1. A value not above 0 is returned as it was.
QString StepPriceText(const QString& text, int precision, int step);

// The buy page refuses an ask quote, the sell page a bid quote.
bool AcceptsQuoteSide(int side, bool isAsk);

// Validity items and their values.
struct ValidityItem {
    const char* text;
    int leave;
};
inline constexpr ValidityItem kValidityItems[] = {{"Day", 1}, {"GTC", 65000}, {"IOC", 0}};

// ---- The page ------------------------------------------------------------------------------------

// What the page reads beyond the requests' look-ups; tests replace it.
struct OrderDlgLookups {
    OrderRequestLookups request;
    std::function<QStringList()> issues;        // the instruments offered
    std::function<QStringList()> payConditions; // the pay-condition letters offered
    static OrderDlgLookups Live();
};

class CStockOrderDlg : public CFECurDlg {
public:
    CStockOrderDlg(int side, std::uint8_t showGateOrders, QWidget* parent = nullptr,
                   DSConnectionManager& manager = TheDSConnectionManager());
    ~CStockOrderDlg() override;

    void SetLookups(OrderDlgLookups lookups);
    void SetSession(CommServSession* session) { session_ = session; }

    QSize GetPreferredSize() override { return {620, 360}; }
    void OnOK() override;     // Enter: change the loaded order when allowed
    void OnCancel() override; // Esc: clear the form
    bool UpdateData(bool saveAndValidate) override;

    // Commands.
    void OnIssueChosen();
    void OnNewOrder();        // 5160
    void OnModifyOrder();     // 1043
    void OnDeleteOrder();     // 1005: withdraws and clears the form
    void OnDeleteKeepOrder(); // 1006: withdraws, the form keeps its values
    void OnPriceStep(bool activation, int step);
    void ClearDialog();

    int Side() const { return side_->side; }
    QuoteEntrySide& EntrySide() { return *side_; }
    bool HasError() const { return error_; }
    const QString& StatusText() const { return status_; }

private:
    void BuildControls();
    void ReadControls();
    void LoadControls();
    void UpdateSendButtons();
    void SendWithCheck(bool modify);
    OrderRequestResult Send(char action);
    std::optional<IssueRow> Issue() const;

    std::unique_ptr<QuoteEntrySide> side_;
    OrderDlgLookups lookups_;
    CommServSession* session_ = nullptr;
    DeviationArming arming_;
    QString status_;
    bool error_ = false;
    bool averagePrice_ = false;
    bool ready_ = false;
    int loadedTypeWks_ = 0;

    QComboBox* issueCombo_ = nullptr;
    QComboBox* pairCombo_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    NumericEdit* price_ = nullptr;
    NumericEdit* qty_ = nullptr;
    NumericEdit* resQty_ = nullptr;
    NumericEdit* actPrice_ = nullptr;
    QComboBox* validity_ = nullptr;
    QComboBox* paycond_ = nullptr;
    QComboBox* delivery_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QCheckBox* allNon_ = nullptr;
    QRadioButton* limit_ = nullptr;
    QRadioButton* market_ = nullptr;
    QCheckBox* activation_ = nullptr;
    QCheckBox* average_ = nullptr;
    QLabel* currency_ = nullptr;
    std::vector<QPushButton*> priceSteps_;
    std::vector<QPushButton*> actSteps_;
    QPushButton* newButton_ = nullptr;
    QPushButton* modifyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* deleteKeepButton_ = nullptr;
};

class CStockBuyOrderDlg final : public CStockOrderDlg {
public:
    explicit CStockBuyOrderDlg(std::uint8_t showGateOrders = 0, QWidget* parent = nullptr,
                               DSConnectionManager& manager = TheDSConnectionManager())
        : CStockOrderDlg(0, showGateOrders, parent, manager) {}
    std::uint16_t GetCommandId() override { return 5296; }
    QString GetTitle() override { return QStringLiteral("Buy Order\tF9"); }
    QString GetSettingsKey() override { return QStringLiteral("CStockBuyOrderDlg"); }
};

class CStockSellOrderDlg final : public CStockOrderDlg {
public:
    explicit CStockSellOrderDlg(std::uint8_t showGateOrders = 0, QWidget* parent = nullptr,
                                DSConnectionManager& manager = TheDSConnectionManager())
        : CStockOrderDlg(1, showGateOrders, parent, manager) {}
    std::uint16_t GetCommandId() override { return 5297; }
    QString GetTitle() override { return QStringLiteral("Sell Order\tF10"); }
    QString GetSettingsKey() override { return QStringLiteral("CStockSellOrderDlg"); }
};

// The two pages join the lower tab strip under " Buy Order  " and " Sell Order  ".
void RegisterOrderDialogs();
