#pragma once
// The buy and sell order pages of the lower tab strip: one dialog made with a side (0 buy, 1 sell)
// over the order-entry side, sending through the order requests (new, change, withdraw). The rules
// that decide the buttons, the price steps and the accepted quotes are free of widgets and come
// first.
#include "FeDialog.h"
#include "OrderEntry.h"
#include "OrderFormRules.h"
#include "OrderRequest.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class NumericEdit;
class OrderPresenceCheck;
class CommServSession;
class DSTableBase;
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

// The order dialogs' keys of the resource library: Ctrl+0..9 the favourite instruments (6050-6059),
// Alt+0..9 the favourite customers (6060-6069). Installed so that a page sitting beside others in
// one window answers them only while the focus is inside it.
inline constexpr unsigned kOrderAccelerators = 5853;
void InstallOrderAccelerators(QWidget* dialog, FeWindow& target);

// The order fields (customer, price, quantity, kind, validity, ...) on which a favourite customer's
// key puts that customer into the order.
bool IsOrderFieldForCustomer(int controlId);

// The buy page refuses an ask quote, the sell page a bid quote.
bool AcceptsQuoteSide(int side, bool isAsk);

// The colour of a converted price by the instrument's price currency; black for others.
QColor PriceCurrencyColor(const QString& currency);

// ---- The page ------------------------------------------------------------------------------------

// What the page reads beyond the requests' look-ups; tests replace single entries.
struct OrderDlgLookups {
    OrderRequestLookups request;
    std::function<QStringList()> issues;        // the instruments offered
    std::function<QStringList()> payConditions; // the pay-condition names offered
    std::function<QStringList()> depoNames;     // settlement codes offered on the delivery list
    DSTableBase* issueTable = nullptr;          // the instruments whose full names (column 1) describe them
    static OrderDlgLookups Live();
};

class QTimer;
class COwnOrdersPane;
class SettlPairOrderCache;
class AssetByAccountCache;
class CValidityList;
class CFEDataObject;

class CStockOrderDlg : public CFECurDlg {
public:
    CStockOrderDlg(int side, std::uint8_t showGateOrders, QWidget* parent = nullptr,
                   DSConnectionManager& manager = TheDSConnectionManager());
    ~CStockOrderDlg() override;

    // Replaces the data sources (the lists are filled again from them).
    void SetLookups(OrderDlgLookups lookups);
    void SetSession(CommServSession* session) { session_ = session; }
    // The instrument, pay-condition and delivery lists from the page's sources; the page runs it
    // at construction, when shown and when the options change.
    void FillLookupLists();

    QSize GetPreferredSize() override { return {720, 470}; }
    // [ViewRate] CStockBuyOrderDlg / CStockSellOrderDlg: the page keeps its display currency from one
    // run to the next itself (as a page of the strip the framework saves none for it).
    QString GetSettingsKey() override;
    void OnOK() override;     // Enter: change the loaded order when allowed
    void OnCancel() override; // Esc: clear the form
    bool UpdateData(bool saveAndValidate) override;
    const DropAcceptEntry* GetAcceptTable() override;
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    // Commands.
    void OnIssueChosen();
    void OnNewOrder();        // 5160
    void OnModifyOrder();     // 1043
    void OnDeleteOrder();     // 1005: withdraws; an accepted withdrawal clears the form
    void OnDeleteKeepOrder(); // 1006: withdraws, the form keeps its values
    void OnPriceStep(bool activation, int step);
    void OnBestPrice(bool activation, bool ask); // 5040/5039, 5683/5684
    void OnLimits();                             // 5685
    void OnFavouriteCustomers();                 // 5690
    void OnFavouriteInstruments();               // 5662
    void OnFavouriteCommand(unsigned id);        // 6050-6069
    void OnItemActivated(std::int32_t index);    // a row of the own orders
    void OnOwnOrdersChanged();                   // UM_ROWCHANGED of the own orders
    void OnOptionsChanged(std::uintptr_t what);  // UM_OPTIONSCHANGED 5296 / 5297
    void ClearDialog();
    // The instrument's currency becomes the display currency when setRate (always for none).
    void ApplyInstrumentCurrency(bool setRate);

    int Side() const { return side_->side; }
    QuoteEntrySide& EntrySide() { return *side_; }
    bool HasError() const { return error_; }
    const QString& StatusText() const { return status_; }
    COwnOrdersPane* OwnOrders() const { return pane_; }
    // The converted price texts (5654 price, 5655 activation price).
    QString ConvertedPriceText() const;
    QString ConvertedActPriceText() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // The menu's commands (the currency modes among them) act on the active working window: the page
    // becomes it first, also when the menu comes from the keyboard with another window active.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void BuildControls();
    void ReadControls();
    void LoadControls();
    void RefreshInstrumentState(const std::optional<IssueRow>& issue);
    // The price and activation price rounded to the instrument's decimals: what is shown goes.
    void RoundPrice(const std::optional<IssueRow>& issue);
    void RefreshReservedState(const std::optional<IssueRow>& issue);
    void RefreshSettlementChoices();
    void RefreshAccruedInterest();
    void RefreshConvertedPrices();
    void RefreshAccounts(const std::optional<IssueRow>& issue);
    // The chosen account ("" for the empty item) and the account box's index of an account.
    QString AccountText() const;
    int AccountIndex(const QString& account) const;
    void FillDelivery(const std::optional<IssueRow>& issue);
    void FillPairs();
    void ApplyTypeFlags();
    void UpdateSendButtons();
    void SendWithCheck(bool modify);
    void LoadFoundOrder(std::int32_t index, bool select);
    void ChooseInstrument(const QString& name);
    void SetPair(const QString& pair);
    // The typed edit's value asked of the yield service (the edit's timer).
    void RequestYield(int which);
    // The value the page holds asked of the yield service; `which`: 0 price, 1 activation price,
    // 2 yield, 3 activation yield.
    void AskYield(int which);
    // Prices set by the page (not typed): the yield of each named one is cleared and, for a bond
    // with a price, asked of the yield service.
    void YieldsFollowPrices(bool price, bool activation);
    // The settlement pair text taken by the side; for signed trading its currency's pay condition
    // and the "K" settlement code.
    void TakeSettlPair(const std::optional<IssueRow>& issue);
    // An accepted order whose row is not among the own orders: when it no longer stands (traded in
    // full at once), the page lets go of its number.
    void LetGoIfGone();
    void OnYieldReply(const std::uint8_t* block);
    QString ConvertedText(const BcdPrice16& value, const InstrumentPrice& held, bool buy) const;
    // The price (or activation price) becomes the instrument's price shown in the page's currency,
    // held so that it goes as it came while the user leaves it as shown.
    void HoldPrice(bool activation, const BcdPrice16& instrumentPrice, const IssueRow& issue);
    void ForgetHeldPrices();
    // What the price (or activation price) stands for in the instrument's currency now.
    std::optional<BcdPrice16> PriceInInstrumentCurrency(bool activation, const IssueRow& issue) const;
    void RestoreStoredViewRate();
    OrderRequestResult Send(char action);
    std::optional<IssueRow> Issue() const;

    std::unique_ptr<QuoteEntrySide> side_;
    OrderDlgLookups lookups_;
    CommServSession* session_ = nullptr;
    DeviationArming arming_;
    QString status_;
    QString accountText_;
    bool error_ = false;
    // The status tells of an action whose order has left the form (an accepted withdrawal): it goes
    // once the page is left and opened again.
    bool statusOutlived_ = false;
    bool leftAfterStatus_ = false;
    bool averagePrice_ = false;
    bool ready_ = false;
    bool rateRestored_ = false; // the stored display currency was applied (written back at the end)
    InstrumentPrice heldPrice_;
    InstrumentPrice heldActPrice_;
    bool repo_ = false;
    bool backServ_ = false;
    int loadedTypeWks_ = 0;
    std::uint32_t loadedSeen_ = 0; // the loaded order's number once its row was seen
    std::uint32_t typeFlags_ = 0;
    BcdNumber<BCD_SIGNED_PRICE> yield_;
    BcdNumber<BCD_SIGNED_PRICE> actYield_;
    std::unique_ptr<SettlPairOrderCache> pairs_;
    std::unique_ptr<AssetByAccountCache> accounts_;
    std::unique_ptr<CValidityList> validityList_;
    std::unique_ptr<OrderPresenceCheck> presence_; // made at the first order whose row did not come

    QComboBox* issueCombo_ = nullptr;
    QComboBox* pairCombo_ = nullptr;
    QComboBox* accountCombo_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    NumericEdit* price_ = nullptr;
    NumericEdit* qty_ = nullptr;
    NumericEdit* resQty_ = nullptr;
    NumericEdit* actPrice_ = nullptr;
    NumericEdit* yieldEdit_ = nullptr;
    NumericEdit* actYieldEdit_ = nullptr;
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
    QFrame* currencySwatch_ = nullptr; // filled with the instrument's currency colour
    QLabel* converted_ = nullptr;
    QLabel* convertedAct_ = nullptr;
    QLabel* accrued_ = nullptr;
    QLabel* cutoff_ = nullptr;
    QLabel* limitsLabel_ = nullptr;
    std::vector<QPushButton*> priceSteps_;
    std::vector<QPushButton*> actSteps_;
    QPushButton* bestBid_ = nullptr;
    QPushButton* bestAsk_ = nullptr;
    QPushButton* actBestBid_ = nullptr;
    QPushButton* actBestAsk_ = nullptr;
    QPushButton* limits_ = nullptr;
    QPushButton* favCustomers_ = nullptr;
    QPushButton* favInstruments_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* modifyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* deleteKeepButton_ = nullptr;
    QTimer* yieldTimers_[4] = {};
    COwnOrdersPane* pane_ = nullptr;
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
