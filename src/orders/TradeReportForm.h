#pragma once
// The values of the trade report page as texts, their checks, the report request built from them
// and what a successful reply writes back. Widget-free.
#include "CFEDataObject.h"
#include "CoreMsgReply.h"
#include "CurrencyLists.h"
#include "MsgFieldCodec.h"
#include "MsgBodies.h"
#include "PackedTime.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <cstdint>

class CReportItem;

// Filling the request's fields from form texts, shared by the trade and repo report pages.
namespace reportfields {
// The text into a fixed field; false with "Text too long: <name> ..." in error.
template <std::size_t N>
bool Fill(char (&field)[N], const QString& text, const char* name, QString& error)
{
    if (FillText(field, NarrowText(text).str()) == R_SUCCESS) return true;
    error = QStringLiteral("Text too long: %1 (at most %2 characters)").arg(QString::fromLatin1(name)).arg(N - 1);
    return false;
}
// The trimmed text into a decimal; false with "Bad number: <name>" in error.
template <BcdFormat F>
bool Parse(BcdNumber<F>& value, const QString& text, const char* name, QString& error)
{
    const QString t = text.trimmed();
    if (value.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) == R_SUCCESS) return true;
    error = QStringLiteral("Bad number: %1").arg(QString::fromLatin1(name));
    return false;
}
} // namespace reportfields

// The values the trade and repo report pages both keep.
struct ReportForm {
    int side = 0;     // 0 sale ('S'), 1 purchase ('P')
    QString currency; // payment currency
    QString price;    // 16.5
    QString quantity; // 16.0
    QString availableSecurities;
    QString issue;
    QString issueFullName;
    QString contra; // a firm, or "CS" for the clearing system
    QString contraFullName;
    QString days;
    QString settlementDate; // "%d %b %Y"
    QString deliveryDate;   // dd/mm/yy hh:mm:ss:cc
    QString tradeMoment;    // dd/mm/yy hh:mm
    QString transaction;    // the report id, "%09u"
    QString customer[2];    // [1] the initiator's, [0] the confirmer's
    QString memo[2];
    int viewedSide = 1; // 1 the initiator's customer and memo are shown, 0 the confirmer's
    QString issueCode = QStringLiteral("AR1");
    QString loadedIssueCode;
    std::uint32_t quoteId = 0;
    QString reply;
    int ownership = 1; // 0 none, 1 own initiator, 2 own confirmer, 3 both sides own
    bool pending = false;

    const QString& ViewedCustomer() const { return customer[viewedSide ? 1 : 0]; }
    const QString& ViewedMemo() const { return memo[viewedSide ? 1 : 0]; }
    bool IsPurchase() const { return side == 1; }
};

struct TradeReportForm : ReportForm {
    int loadedSide = 0; // the side a report row was loaded with
    QString amount;     // 26.2
    QString availableMoney;
    QString schema; // "KIV", "T+N", other depository items, or empty
    QString bankAccounts;
    QString depoAccounts;
    QString priceRate, paymentRate, issueRate; // 16.6
    QString accrued;                           // 16.5
};

// The first failed check's text, empty when the form may be sent: "Issue was not defined",
// "Contra was not defined", "Customer or Currency was not defined", "Price was not defined",
// "Quantity was not defined", and in state 19 on a sale without issue code "Issue code was not
// defined". With currencyKnown (a report typed on the page, whose currency box is a lookup over the
// currency list) a currency text it does not know is refused in the currency's turn: "Error:
// Currency <text> not found".
QString ValidateTradeReport(const TradeReportForm& form, int state,
                            const std::function<bool(const QString&)>& currencyKnown = {});

// The amount check before a report goes: an amount the system cannot hold is refused
// (kAmountTooLarge). A new report, whose amount the page computes (computed), with a price and a
// quantity is never sent with an empty or zero amount: with the three rates known the product did
// not fit (too large), else "Error: Amount cannot be computed: no rate of the currency". Empty when
// the report may go.
QString CheckTradeReportAmount(const TradeReportForm& form, bool computed);

// What the request needs beyond the form: the instrument, the own firm and the contra firm.
struct TradeReportParties {
    std::uint32_t issueId = 0;
    std::uint32_t issueType = 0; // the instrument's type word: bit 0x4 routes through the check service
    QString priceCurrency;
    std::uint32_t ownFirmId = 0;
    QString ownFirmName;
    std::uint32_t contraId = 0;
};

// The type letter: 'C' for contra "CS", 'Q' in states 7 and 8, else 'B'.
char TradeReportTypeLetter(const QString& contra, int state);
// Reads dd/mm/yy hh:mm:ss:cc (two-digit years are 20xx); the empty time for an empty or bad text.
PackedTime ParseDeliveryDate(const QString& text);

// Fills a zeroed report request from the form. False with the reason in error when a value does not
// fit its field or a number does not parse.
bool ComposeTradeReport(const TradeReportForm& form, int state, char letter, const TradeReportParties& parties,
                        MsgTrade& out, QString& error);

// After a reply with result 0: pending cleared, the trade moment the reply's moment (dd/mm/yy
// hh:mm), the transaction number the reply's number ("%09u").
void ApplyTradeReportReply(TradeReportForm& form, const CoreMsgReply& reply);

// The amount of a new report from price, quantity and the three rates (empty when one rate is zero
// or missing): bonds (issue_type 1) price x 0.01 x nominal plus accrued, type 4 with nominal 1,
// others price x quantity x payment rate / price rate. Two decimals with a point.
QString CalcTradeReportAmount(const TradeReportForm& form, int issueType, const QString& nominal);

// Loads a report row of "Trade" into the form and returns the page's state for it: id, instrument,
// price, quantity, amount, payment currency, rates, schema (empty when it begins with a blank),
// ownership, both sides' customers and memos, the contra (the other side's firm, "CS" in state 17),
// the own side, the trade moment and delivery date. Days are counted from trade moment to delivery
// (calendar days for bonds, issue_type 1 and 4, else working days).
int LoadTradeReportRow(TradeReportForm& form, const CReportItem& row, int issueType);

// Reads a report row pasted or dropped in the universal format (table "Trade", tag
// "class_CReportItem") back into a row: the status from its mnemonic, the ownership as it was
// exported, settlement_date as the delivery date. False without an "id" column.
bool ReportRowFromData(const CFEDataObject& data, CReportItem& row);

// The dcc text of a quote: the pay-condition letter, then a schema code or a number of days. A
// second character below 'A' gives no schema and the days from the second character on; otherwise
// the schema is the text from the second character and the days are schemaDays of it.
void ParseQuoteDcc(const QString& dcc, QString& schema, QString& days,
                   const std::function<QString(const QString& schema)>& schemaDays);

// The eight lines of a printed report: side, instrument and contra; customer and currency; price,
// quantity and amount; schema; trade moment and settlement date; status and transaction #; memo;
// reply (the last one begins with "Reply: ").
QStringList TradeReportLines(const TradeReportForm& form, const QString& status);
