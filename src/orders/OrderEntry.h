#pragma once
// The order being entered in an order dialog, and the side it belongs to:
// - OrderParams: the plain values of one order (also what an own-order row holds);
// - OrderEntryObject: what every order dialog asks of its side (reset, order kind, own orders);
// - QuoteEntrySide: the side of the buy and sell order dialog and of either side of the two-sided
//   quote dialog, over the login firm's own orders of its instrument and side (QuoteListCache).
// Widget-free: the dialogs hold the radio and check values here and push them to their controls.
#include "MyQuoteItem.h"
#include "TradeSupport.h"
#include "WindowTarget.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

struct OrderParams {
    QString issue_name;
    BcdPrice16 price;
    BcdQty16 qty;
    BcdQty16 res_qty;
    QString paycond;  // one letter
    QString delivery; // the delivery days in decimal, or a one-letter settlement code
    QString settl_pair;
    QString type; // "B" bid / buy, "A" ask / sell
    QString memo;
    int all_non = 0;
    int order_type = 0; // 1 limit, 0 market, 2 at the average price
    int catalyst = 0;   // 1 plain, 0 with an activation price
    BcdPrice16 act_price;
    BcdAmount26 max_asset;
    QString i_code;
    int mm = 0;
    std::int32_t ext_id = 0;
    int type_wks = 0; // 0 an ordinary workstation; other values are gateways' orders
    int leave = 0;    // 1 day, 65000 good till cancelled, 0 immediate or cancel
    PackedTime moment{};

    // The values of an own-order row (its settlement text becomes the delivery text).
    static OrderParams FromRow(const CMyQuoteItem& row);
};

// The order being entered before anything is chosen: texts empty, values zero, a plain limit order
// (order type 1, catalyst 1); the maximum asset, the instrument code and the moment stay.
void ClearEnteredOrder(OrderParams& order);
// No own order loaded: texts empty, values zero.
void ClearLoadedOrder(CMyQuoteItem& row);

// The delivery text of a row: the days in decimal when they are not 0 or the code is empty, else
// the code's first character.
QString DeliveryText(unsigned deliveryDays, const QString& dcc);

class OrderEntryObject {
public:
    // Clears the current order.
    virtual void ResetCurrent() = 0;
    // Clears the loaded own order.
    virtual void ResetLoaded() = 0;
    // ResetCurrent, ResetLoaded, then ResetExtra.
    virtual void ResetAll() = 0;
    // Nothing in the implementations here.
    virtual void ResetExtra() {}
    // The dialog's order-kind radio and activation check values from the current order.
    virtual void ShowKind() = 0;
    // Brings the own-orders source to the current instrument, side and gate setting.
    virtual void Refilter() = 0;
    // Subscribes the own-orders source again.
    virtual void Reopen() = 0;
    // Stores the instrument and runs Refilter.
    virtual void SetInstrument(const QString& name) = 0;
    virtual void SetSettlPair(const QString& text) = 0;
    // Loads own order `index` of the source; false when there is no such row.
    virtual bool SelectOwnOrder(std::int32_t index) = 0;
    virtual ~OrderEntryObject() = default;
};

class QuoteEntrySide : public OrderEntryObject {
public:
    // Sides: 0 buy, 1 sell (order dialog), 2 bid, 3 ask (two-sided quote dialog).
    enum Side : int { Buy = 0, Sell = 1, Bid = 2, Ask = 3 };
    // How long Refilter waits for the source's load.
    static constexpr int RefilterWaitMs = 1000;

    QuoteEntrySide(int side, std::uint8_t showGateOrders, DSConnectionManager& manager = TheDSConnectionManager());
    ~QuoteEntrySide() override;
    QuoteEntrySide(const QuoteEntrySide&) = delete;
    QuoteEntrySide& operator=(const QuoteEntrySide&) = delete;

    void ResetCurrent() override;
    void ResetLoaded() override;
    void ResetAll() override;
    void ShowKind() override;
    void Refilter() override;
    void Reopen() override;
    void SetInstrument(const QString& name) override;
    void SetSettlPair(const QString& text) override;
    bool SelectOwnOrder(std::int32_t index) override;

    // The radio (0 limit, 1 market) and check (1 with an activation price) values into the current
    // order's order_type and catalyst; other values change nothing.
    void TakeKind();
    // The index of the own order whose id is the current order number (loaded); else, with the
    // fallback and own orders present, the best one (buying: highest price, selling: lowest; the
    // earlier moment between equal prices), loaded; else -1. -1 without an instrument.
    std::int32_t FindOwnOrder(bool fallback);
    // The current order becomes the loaded one; the current order number its id.
    void CopyLoadedToCurrent();

    // A changed gate setting brings the own orders to it at once.
    void SetShowGateOrders(int on);

    // The window told of changes of the own orders (UM_ROWCHANGED); subscribes the source again.
    void SetOwner(WindowId dialog);

    bool IsBuyingSide() const { return side == Buy || side == Bid; }
    QString SideLetter() const { return IsBuyingSide() ? QStringLiteral("B") : QStringLiteral("A"); }
    QuoteListCache& Source() { return *source_; }

    const int side;
    OrderParams current;
    CMyQuoteItem loaded;
    QString instrument;
    QString settlPair;
    int kindRadio = 0;       // 0 limit, 1 market
    int activationCheck = 0; // 1 checked
    int showGateOrders;
    std::uint32_t currentNumber = 0;  // the order being changed, 0 for a new one
    std::uint32_t selectedNumber = 0; // the loaded own order

    // Internal: counts the source's reset notices for Refilter's wait.
    struct LoadWatch;

private:
    void LoadRow(std::int32_t index); // lock held, index in range

    std::unique_ptr<QuoteListCache> source_;
    std::unique_ptr<LoadWatch> watch_;
    QString filteredInstrument_; // the instrument the source was last given
    bool forceRefilter_ = false;
};
