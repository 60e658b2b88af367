#pragma once
// The request side of the buy and sell order dialog, free of widgets: the price-deviation warning,
// the currency conversion of prices and amounts, the request composed from the dialog's current
// order and routed by the instrument's type word, the send, and the reading of the reply into the
// dialog's status text and error flag.
//
//   type word 0x4 set          MsgOrder as XML text, type 2070, [ROOT] CheckServSend
//   0x8 and 0x800 set          MsgOrder packed, type 22, [ROOT] BackServ
//   otherwise                  MsgQuote (one side) packed, type 24, [ROOT] BackServ
#include "AmountLimit.h"
#include "FirmRow.h"
#include "IssueRow.h"
#include "MsgBodies.h"
#include "OrderLookups.h"
#include "OrderEntry.h"
#include "RequestRoute.h"
#include "SendRequest.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class CommServSession;

// What the order requests read of the data model and the profile; tests replace them.
struct OrderRequestLookups : TradingLookups {
    std::function<QString(const QString& settlPair)> settlPairCurrency; // empty when the pair is unknown
    std::function<QStringList()> depoNames;                            // settlement codes, in order
    std::function<bool(const QString& paycond)> payConditionListed;    // the list without "PCT"
    std::function<int()> percentForSend;                               // [UsePercentForSend] Value
    static OrderRequestLookups Live();
};

// Kinds of ConvertPriceCurrency.
enum PriceConversionKind : int {
    PriceToInstrument = 0, // a 16.5 price
    AmountToPair = 1,      // a signed 26.2 amount
    PriceToDisplay = 2,    // a 16.5 price
};

// Converts value (16.5 for kinds 0 and 2, signed 26.2 for kind 1) from one currency into another
// through their rates. A price keeps every decimal the conversion gives (a converted price is never
// cut to the instrument's precision here: that is the sender's step, by the side); an amount keeps
// its 2 decimals. False, value unchanged, when the codes are equal, either rate is missing or the
// result does not fit.
bool ConvertPriceCurrency(const QString& instrument, std::uint8_t* value, const QString& fromCurrency,
                          const QString& toCurrency, int kind, const OrderRequestLookups& lookups);
bool ConvertPriceCurrency(const QString& instrument, std::uint8_t* value, const QString& fromCurrency,
                          const QString& toCurrency, int kind);

// The texts of the deviation warnings; "XX" stands for the percent.
inline constexpr const char* kDeviationBuyText = "Price is XX% or more above the last trade price. Press again to send";
inline constexpr const char* kDeviationSellText = "Price is XX% or more below the last trade price. Press again to send";

// True when the order may go; false with the warning in status when the price (in the display
// currency) lies P percent or more beyond the instrument's last trade price on the losing side
// (above for a buy, below for a sell), P being [UsePercentForSend] Value (0: never warned). An
// unknown instrument, one routed as a quote, or a zero last trade price is never warned.
bool CheckPriceDeviation(const QString& instrument, const BcdPrice& price, const QString& displayCurrency, bool buy,
                         QString& status, const OrderRequestLookups& lookups);
bool CheckPriceDeviation(const QString& instrument, const BcdPrice& price, const QString& displayCurrency, bool buy,
                         QString& status);
// A deviation warning put as the question of a dialog answered with OK or Cancel: "Press again to
// send" (what the order page's status line says) becomes "Press OK to send".
QString DeviationQuestion(const QString& warning);

// A price a form shows in its display currency, held with the price in the instrument's currency it
// was converted from (an own order, a book row, a best price). While the form still shows that
// figure, the instrument's own price is what goes: a price is never converted there and back.
struct InstrumentPrice {
    BcdPrice16 price = BcdPrice16::Zero(); // in the instrument's currency, as it came
    BcdPrice16 shown = BcdPrice16::Zero(); // the figure the form shows for it
    bool held = false;
    bool StandsFor(const BcdPrice16& current) const;
};

// The price of the instrument shown in the display currency: converted with every decimal the
// conversion gives; unchanged for an instrument whose prices are never converted
// (IssueRow::HasConvertiblePrices: bonds and PCT prices are per cent of the nominal) or without a
// rate. The result holds both.
InstrumentPrice HoldInstrumentPrice(const IssueRow& issue, const BcdPrice16& price, const QString& displayCurrency,
                                    const OrderRequestLookups& lookups);

// The refusal of a price that does not fit its field; nothing goes (an amount: AmountLimit.h).
inline constexpr const char* kPriceTooLarge = "Error: Price is too large";

// The price in the instrument's currency that goes for a price shown in the display currency: the
// held price while the form still shows its figure; the shown price itself in the instrument's own
// currency (and for prices never converted); else the shown price converted and cut to the instrument's decimals
// (and to its frac setting), rounded up for a buy and cut for a sell, so that what goes is never
// below what a buyer saw nor above what a seller saw. Without a rate the price is taken as it is.
// Empty, with kPriceTooLarge, when the converted price does not fit.
std::optional<BcdPrice16> InstrumentPriceToSend(const IssueRow& issue, const QString& displayCurrency,
                                                const BcdPrice16& shown, const InstrumentPrice& held, bool buy,
                                                const OrderRequestLookups& lookups, QString* refusal = nullptr);
// The text of that price as the forms show it beside the shown one: "= 1947.10 RUB", with the
// instrument's own decimals; empty when nothing is converted (same currency, prices never
// converted, no rate, a zero price) or the price does not fit.
QString InstrumentPriceText(const IssueRow& issue, const QString& displayCurrency, const BcdPrice16& shown,
                            const InstrumentPrice& held, bool buy, const OrderRequestLookups& lookups);

// The money a buy commits: the quantity times its price in the instrument's currency, taken into the
// settlement pair's currency (left in the instrument's for an unknown pair). Empty when the product
// or its conversion does not fit the amount's field or is more than the system holds
// (AmountFitsSystem): such an order is refused, never sent with a cut or wrapped amount.
std::optional<BcdAmount> BuyAmount(const BcdQuantity& qty, const BcdPrice& instrumentPrice, const IssueRow& issue,
                                   const QString& settlPair, const OrderRequestLookups& lookups);

// An amount taken from one currency into another through their rates (unchanged for equal codes or
// a missing or unusable rate), with two decimals. Empty when the result does not fit the amount's
// field or is more than the system holds (AmountFitsSystem).
std::optional<BcdAmount> AmountIntoCurrency(const BcdAmount& amount, const QString& fromCurrency,
                                            const QString& toCurrency, const OrderRequestLookups& lookups);

// Everything of the dialog a request is composed from.
struct OrderRequestInput {
    char action = 'N';          // 'N' new, 'U' change, 'D' withdraw
    int side = 0;               // 0 buy, 1 sell
    std::uint32_t number = 0;   // the order changed or withdrawn; 0 for a new one
    QString instrument;
    OrderParams params;         // the current order (price and act_price in the display currency)
    InstrumentPrice heldPrice;    // what the shown price and activation price stand for, when they
    InstrumentPrice heldActPrice; // came in the instrument's currency
    QString settlPair;
    bool averagePrice = false;  // goes as order type 2
    std::int32_t quoteFlag = -1;
    QString displayCurrency;
};

// A composed request: its route and the body that route sends.
struct ComposedOrderRequest {
    RequestRoute route{RequestService::BackServer, COREMSG_QUOTE, false};
    MsgOrder order{};
    MsgQuote quote{};
};

// The dialog's ToInstrumentCurrency: kind 0 display -> instrument's price currency, kind 1 display
// -> the settlement pair's currency (unchanged for an unknown pair), kind 2 instrument's price
// currency -> display. Nothing changes for an unknown instrument.
bool ToInstrumentCurrency(const IssueRow& issue, const OrderRequestInput& in, std::uint8_t* value, int kind,
                          const OrderRequestLookups& lookups);

// Composes the request. True with the body and route; false with the status text ("Error: Issue not
// found", "Error: Firm not found", "Error: PayCondition is incorrect", kPriceTooLarge,
// kAmountTooLarge) when nothing may go.
bool ComposeOrderRequest(const OrderRequestInput& in, const OrderRequestLookups& lookups, ComposedOrderRequest& out,
                         QString& status);

// What the status line shows after a request.
struct OrderRequestResult {
    bool sent = false;   // the exchange took place and a reply came back (parsed or not)
    bool error = true;   // the status line is red
    bool beep = false;   // a failure beep went (or should go) to the voice program
    QString status;
    std::optional<CoreMsgReply> reply;
};

// Reads a finished exchange: a transport error or failed send gives its text and a beep; a reply
// that does not parse "COREMSG reply parse error"; else the reply's text, the error flag cleared
// only when result is 0 and the status is not 201.
OrderRequestResult JudgeOrderReply(const RequestOutcome& outcome);

// The whole request: compose, send synchronously by the route, judge the reply. Every failure
// (compose refusal, transport error) sends beep 16 to the voice program when beep is set.
OrderRequestResult SendOrderRequest(const OrderRequestInput& in, const OrderRequestLookups& lookups,
                                    CommServSession& session, bool beep = true);

// The armed state of the two deviation checks of the dialog (new order, change).
struct DeviationArming {
    bool newArmed = true;
    bool modifyArmed = true;
    void ArmBoth() { newArmed = modifyArmed = true; }
};

// One press of the new (5160) or change (1043) button: for a priced order without an activation
// price (order_type and catalyst not 0) whose button check is armed, the deviation check runs; a
// warning disarms that check and returns false (nothing goes). Otherwise the check is armed again
// and true means: send. A second press after a warning therefore sends.
bool PassDeviationCheck(const OrderRequestInput& in, bool modify, DeviationArming& arming, QString& status,
                        const OrderRequestLookups& lookups);
