/*
 * Turns the trade report page's texts into a MsgTrade request, and turns rows, replies and quotes
 * back into those texts. On the way out, ValidateTradeReport and CheckTradeReportAmount return a
 * refusal as text, and ComposeTradeReport converts field by field until a value does not fit. On
 * the way in, ReportRowFromData rebuilds a row from pasted columns, and LoadTradeReportRow puts a
 * row into the form. The form is the shared state and nothing is kept here between calls.
 * ComposeTradeReport does not run the two checks, so the caller has to do that first.
 */
#include "TradeReportForm.h"

#include "AmountLimit.h"
#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "ReportItems.h"
#include "TradeItems.h"
#include "TradeReportState.h"

#include <cstdio>

namespace {


using reportfields::Fill;
using reportfields::Parse;

} // namespace

QString ValidateTradeReport(const TradeReportForm& f, int state, const std::function<bool(const QString&)>& currencyKnown)
{
    if (f.issue.trimmed().isEmpty()) return QStringLiteral("Issue was not defined");
    if (f.contra.trimmed().isEmpty()) return QStringLiteral("Contra was not defined");
    if (f.currency.trimmed().isEmpty()) return QStringLiteral("Customer or Currency was not defined");
    // An empty std::function tests as false, so without a lookup a currency text only has to be
    // non-blank.
    if (currencyKnown && !currencyKnown(f.currency.trimmed()))
        return QStringLiteral("Error: Currency %1 not found").arg(f.currency.trimmed());
    if (f.price.trimmed().isEmpty()) return QStringLiteral("Price was not defined");
    if (f.quantity.trimmed().isEmpty()) return QStringLiteral("Quantity was not defined");
    if (state == 19 && !f.IsPurchase() && f.issueCode.trimmed().isEmpty())
        return QStringLiteral("Issue code was not defined");
    return QString();
}

namespace {

// A decimal text that reads as a number other than zero.
template <BcdFormat F>
bool NonZero(const QString& text)
{
    BcdNumber<F> v;
    const QString t = text.trimmed();
    // The trimmed copy needs a name: utf16() points into its buffer, which must live through the
    // SetTextW call. Text that does not parse counts as zero here.
    return !t.isEmpty() && v.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) == R_SUCCESS && !v.IsZero();
}

} // namespace

QString CheckTradeReportAmount(const TradeReportForm& f, bool computed)
{
    // The size limit comes first because it holds for typed and loaded amounts too, not just for
    // computed ones.
    if (!AmountTextFitsSystem(f.amount)) return QString::fromLatin1(kAmountTooLarge);
    if (!computed || !NonZero<BCD_PRICE>(f.price) || !NonZero<BCD_QUANTITY>(f.quantity)) return QString();
    if (NonZero<BCD_AMOUNT>(f.amount)) return QString();
    // A price and a quantity and no amount: the product did not fit, or a rate is missing.
    const bool rates = NonZero<BCD_RATE>(f.paymentRate) && NonZero<BCD_RATE>(f.priceRate) && NonZero<BCD_RATE>(f.issueRate);
    // Price "101.5", quantity "1000" and an empty amount end here. With all three rates at "1" the
    // answer is the too-large text; with a blank issue rate it is the missing-rate text.
    return rates ? QString::fromLatin1(kAmountTooLarge) : QStringLiteral("Error: Amount cannot be computed: no rate of the currency");
}

char TradeReportTypeLetter(const QString& contra, int state)
{
    // Contra is tested before state, so "CS" in state 7 gives 'C' and not 'Q'. The match is exact,
    // with no trimming.
    if (contra == QStringLiteral("CS")) return 'C';
    if (state == 7 || state == 8) return 'Q';
    return 'B';
}

PackedTime ParseDeliveryDate(const QString& text)
{
    unsigned d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0, cs = 0;
    PackedTime t;
    const QByteArray bytes = text.toLatin1();
    // sscanf returns how many numbers it read. Three make a full date, and time parts that are
    // absent stay 0: "05/03/24" becomes 5 March 2024, 00:00:00.
    if (std::sscanf(bytes.constData(), "%u/%u/%u %u:%u:%u:%u", &d, &mo, &y, &h, &mi, &s, &cs) < 3) return t;
    t.year = static_cast<std::uint16_t>(y < 100 ? 2000 + y : y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    t.centisecond = static_cast<std::uint8_t>(cs);
    if (PackedTimeValidate(t) != R_SUCCESS) return PackedTime{};
    return t;
}

// Stops at the first value that fails, with the reason in error. The request is then only partly
// filled, so the caller must not send it after false.
bool ComposeTradeReport(const TradeReportForm& f, int state, char letter, const TradeReportParties& p, MsgTrade& m,
                        QString& error)
{
    InitMsgTrade(m);
    m.msg_action = letter;
    bool ok = true;
    // Blank means a report without a number yet and goes as id 0; it is tested first because
    // toUInt would flag an empty text as bad. The padded form "000000123" reads as 123, since
    // toUInt works in base 10 and leading zeros do not matter.
    m.id = f.transaction.trimmed().isEmpty() ? 0 : f.transaction.trimmed().toUInt(&ok);
    if (!ok) {
        error = QStringLiteral("Bad number: transaction");
        return false;
    }
    // Must be set before contraID below, which depends on it.
    m.type = TradeReportTypeLetter(f.contra, state);
    m.type_ext = f.schema == QStringLiteral("T+N") ? 'N' : ' ';
    m.status = static_cast<std::uint8_t>(TradeStatusFromState(state));
    m.issueID = p.issueId;
    if (!Fill(m.issue_name, f.issue, "issue", error)) return false;
    if (!Fill(m.i_code, f.IsPurchase() ? QString(12, QLatin1Char(' ')) : QStringLiteral("AR1"), "issue code", error))
        return false;
    m.init_quoteID = f.quoteId;
    if (!Parse(m.price, f.price, "price", error) || !Parse(m.qty, f.quantity, "quantity", error)) return false;
    m.volume = BcdAmount::Zero();
    // A blank amount keeps the zero set above; any other text has to parse or the request is
    // refused.
    if (!f.amount.trimmed().isEmpty() && !Parse(m.volume, f.amount, "amount", error)) return false;
    m.repurchase = BcdAmount::Zero();
    if (!f.accrued.trimmed().isEmpty() && !Parse(m.nkd_1, f.accrued, "accrued interest", error)) return false;
    m.action = f.IsPurchase() ? 'P' : 'S';
    if (!Fill(m.price_currency, p.priceCurrency, "price currency", error)) return false;
    if (!Fill(m.payment_currency, f.currency, "currency", error)) return false;
    m.clear = TradeTypeExtFromCode(f.schema);
    m.myID = p.ownFirmId;
    if (!Fill(m.my_name, p.ownFirmName, "own firm", error)) return false;
    m.my_type_wks = 0;
    // A report to the clearing system names no contra firm, so the id is 0 whatever the parties
    // hold.
    m.contraID = m.type == 'C' ? 0 : p.contraId;
    if (!Fill(m.dcc, f.schema, "schema", error)) return false;
    m.delivery_date = ParseDeliveryDate(f.deliveryDate);
    // Memo and customer are those of the viewed side, so viewedSide decides which of the two
    // stored texts goes out.
    if (!Fill(m.memo, f.ViewedMemo(), "memo", error)) return false;
    if (!Fill(m.settl_pair, f.ViewedCustomer(), "customer", error)) return false;
    return true;
}

void ApplyTradeReportReply(TradeReportForm& f, const CoreMsgReply& reply)
{
    f.pending = false;
    f.tradeMoment = QStringView(reply.moment.FormatDateHourMinute()).toString();
    // Pads to nine digits, 42 giving "000000042"; ComposeTradeReport reads the same text back as
    // the id of the next action.
    f.transaction = QStringLiteral("%1").arg(reply.number, 9, 10, QLatin1Char('0'));
}

// Every failure returns an empty text, never a zero. CheckTradeReportAmount relies on that kind of
// gap to tell a missing rate from a product that did not fit.
QString CalcTradeReportAmount(const TradeReportForm& f, int issueType, const QString& nominal)
{
    BcdRate payment, priceRate, issueRate;
    auto rate = [](BcdRate& r, const QString& text) {
        const QString t = text.trimmed();
        return !t.isEmpty() && r.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) == R_SUCCESS && !r.IsZero();
    };
    // All three rates are required although each formula below uses two: bonds take payment and
    // issue rate, the others payment and price rate. CheckTradeReportAmount asks for the same
    // three, so change both together.
    if (!rate(payment, f.paymentRate) || !rate(priceRate, f.priceRate) || !rate(issueRate, f.issueRate))
        return QString();
    BcdPrice price;
    BcdQuantity qty;
    const QString p = f.price.trimmed(), q = f.quantity.trimmed();
    if (price.SetTextW(reinterpret_cast<const char16_t*>(p.utf16())) != R_SUCCESS ||
        qty.SetTextW(reinterpret_cast<const char16_t*>(q.utf16())) != R_SUCCESS)
        return QString();
    BcdAmount amount = BcdAmount::Zero();
    Result r = R_SUCCESS;
    if (issueType == 1 || issueType == 4) {
        BcdPrice nom, accrued = BcdPrice::Zero();
        // Type 4 ignores the nominal passed in, so a blank one does not stop the calculation
        // there; for type 1 it has to parse.
        const QString n = issueType == 4 ? QStringLiteral("1") : nominal.trimmed();
        if (nom.SetTextW(reinterpret_cast<const char16_t*>(n.utf16())) != R_SUCCESS) return QString();
        const QString a = f.accrued.trimmed();
        // Blank accrued interest counts as zero, but a text that does not parse leaves the amount
        // empty.
        if (!a.isEmpty() && accrued.SetTextW(reinterpret_cast<const char16_t*>(a.utf16())) != R_SUCCESS)
            return QString();
        r = CalcBondTradeVolume(amount, price, qty, payment, nom, issueRate, accrued);
    } else {
        r = ComputeTradeVolume(amount, price, qty, payment, priceRate);
    }
    if (r != R_SUCCESS) return QString();
    return QString::fromStdString(amount.ToText(2, true));
}

int LoadTradeReportRow(TradeReportForm& f, const CReportItem& row, int issueType)
{
    const int state = StateFromTradeStatus(row.status);
    f.transaction = QStringLiteral("%1").arg(row.id, 9, 10, QLatin1Char('0'));
    f.issue = row.issue_name;
    f.price = QString::fromStdString(row.price.ToText(5));
    f.quantity = QString::fromStdString(row.qty.ToText(0));
    f.amount = QString::fromStdString(row.volume.ToText(2));
    f.currency = row.payment_currency;
    f.priceRate = QString::fromStdString(row.price_rate.ToText(6));
    f.paymentRate = QString::fromStdString(row.payment_rate.ToText(6));
    // isEmpty() has to come first, because front() on an empty string is not allowed. "KIV " loads
    // as "KIV", while " KIV" loads as no schema.
    f.schema = row.dcc.isEmpty() || row.dcc.front() == QLatin1Char(' ') ? QString() : row.dcc.trimmed();
    f.ownership = row.ownership;
    // This call sees side and loadedSide as they stood before this row. Both are overwritten a few
    // lines down, so moving it below them could change who counts as initiator.
    const bool initiator = IsTradeInitiator(state, row.ownership, f.loadedSide, f.side);
    f.viewedSide = initiator ? 1 : 0;
    const CReportOwnerData& own = initiator ? row.initiator : row.confirmer;
    const CReportOwnerData& other = initiator ? row.confirmer : row.initiator;
    // "CS" here makes TradeReportTypeLetter return 'C' when an action on this report is composed.
    f.contra = state == 17 ? QStringLiteral("CS") : other.name;
    f.side = own.action == 'P' ? 1 : 0;
    f.loadedSide = f.side;
    // Customers and memos are stored by role, not as own and other, so they need no swap;
    // viewedSide set above picks the one to show.
    f.customer[1] = row.initiator.pair;
    f.customer[0] = row.confirmer.pair;
    f.memo[1] = row.initiator.memo;
    f.memo[0] = row.confirmer.memo;
    f.tradeMoment = PackedTimeIsEmpty(row.trade_moment)
                        ? QString()
                        : QStringView(row.trade_moment.FormatDateHourMinute()).toString();
    f.deliveryDate = PackedTimeIsEmpty(row.delivery_date)
                         ? QString()
                         : QStringView(row.delivery_date.FormatDateTimeCs()).toString();
    if (!PackedTimeIsEmpty(row.trade_moment) && !PackedTimeIsEmpty(row.delivery_date)) {
        // The two functions take the dates in opposite order: delivery first for calendar days,
        // trade moment first for business days.
        const int days = issueType == 1 || issueType == 4
                             ? PackedTimeDiff(row.delivery_date, row.trade_moment, PT_DAY)
                             : CountBusinessDays(row.trade_moment, row.delivery_date);
        // A delivery before the trade moment shows as 0 days, never as a negative count.
        f.days = QString::number(days < 0 ? 0 : days);
    }
    f.pending = false;
    return state;
}

bool ReportRowFromData(const CFEDataObject& d, CReportItem& row)
{
    // A missing column gives an empty text, and the readers below likewise fall back to zero or an
    // empty time, so only "id" is mandatory.
    auto text = [&](const char* name) {
        QString out;
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0) d.GetText(c, 0, out);
        return out;
    };
    auto number = [&](const char* name) {
        std::uint32_t v = 0;
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0) d.GetInt(c, 0, v);
        return v;
    };
    auto time = [&](const char* name) {
        PackedTime t{};
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0 && !d.GetTime(c, 0, t)) t = PackedTime{};
        return t;
    };
    auto letter = [&](const char* name) {
        const QString t = text(name);
        return t.isEmpty() ? char(0) : static_cast<char>(t.front().toLatin1());
    };
    // Writes straight into the decimal's own bytes, so the format passed must be that of the
    // field: BCD_PRICE for price, BCD_RATE for the rates.
    auto decimal = [&](const char* name, std::uint8_t* buffer, BcdFormat format) {
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0) d.GetDecimal(c, 0, buffer, format);
    };
    // Tested before the row is reset, so a refusal leaves the caller's row as it was.
    if (d.FindColumn(QStringLiteral("id")) < 0) return false;
    row = CReportItem();
    row.id = number("id");
    row.issue_name = text("issue_name").trimmed();
    decimal("price", row.price.data(), BCD_PRICE);
    decimal("qty", row.qty.data(), BCD_QUANTITY);
    decimal("volume", row.volume.data(), BCD_AMOUNT);
    decimal("repurchase", row.repurchase.data(), BCD_AMOUNT);
    decimal("price_rate", row.price_rate.data(), BCD_RATE);
    decimal("payment_rate", row.payment_rate.data(), BCD_RATE);
    row.price_currency = text("price_currency").trimmed();
    row.payment_currency = text("payment_currency").trimmed();
    row.clear = number("clear");
    // Left untrimmed on purpose of its reader: LoadTradeReportRow takes a leading blank to mean no
    // schema.
    row.dcc = text("dcc");
    row.trade_moment = time("trade_moment");
    row.affirm_moment = time("affirm_moment");
    row.delivery_date = time("settlement_date");
    row.new_delivery_date = time("new_settlement_date");
    const TradeStatus* status = TradeStatusByMnemonic(text("status").trimmed());
    // An unknown mnemonic gives -1, which keeps it apart from a status that was found.
    row.status = status ? status->code : -1;
    row.type = letter("type");
    row.type_ext = letter("type_ext");
    // This column holds the character's code as a number, 83 for 'S', unlike type and type_ext,
    // which are read as letters.
    row.repo_action = static_cast<char>(number("repo_action"));
    row.ownership = static_cast<std::int32_t>(number("ownership"));
    row.i_code = text("issue_code").trimmed();
    for (CReportOwnerData* side : {&row.initiator, &row.confirmer}) {
        // Nothing here sets the side member; it comes with the fresh CReportItem and decides which
        // column group is read.
        const QString prefix = side->side ? QStringLiteral("init_repowndata_") : QStringLiteral("conf_repowndata_");
        auto field = [&](const char* name) { return text((prefix + QLatin1String(name)).toLatin1().constData()); };
        side->name = field("name").trimmed();
        const QString action = field("action").trimmed();
        side->action = action.isEmpty() ? char(0) : static_cast<char>(action.front().toLatin1());
        side->pair = field("customer").trimmed();
        side->memo = field("memo");
    }
    return true;
}

// The results are cleared before dcc is read, so dcc must not be the same string as schema or
// days. "X3" gives days "3"; "XKIV" gives schema "KIV" and the days schemaDays returns for it.
void ParseQuoteDcc(const QString& dcc, QString& schema, QString& days,
                   const std::function<QString(const QString& schema)>& schemaDays)
{
    schema.clear();
    days.clear();
    if (dcc.size() < 2) return;
    const QString rest = dcc.mid(1).trimmed();
    if (dcc.at(1) < QLatin1Char('A')) {
        days = rest;
    } else {
        schema = rest;
        if (schemaDays) days = schemaDays(schema);
    }
}

// The texts go to one arg() call per line, so a "%1" inside an issue or customer is not expanded
// again. The reply must stay last, because WriteReportText changes its first letter only there.
QStringList TradeReportLines(const TradeReportForm& f, const QString& status)
{
    return {
        QStringLiteral("%1 %2    contra: %3").arg(f.IsPurchase() ? QStringLiteral("PURCHASE") : QStringLiteral("SELL"), f.issue, f.contra),
        QStringLiteral("customer: %1  currency %2").arg(f.ViewedCustomer(), f.currency),
        QStringLiteral("price: %1   qty: %2   amount: %3").arg(f.price, f.quantity, f.amount),
        QStringLiteral("schema: %1").arg(f.schema),
        QStringLiteral("trade moment: %1   settlement date: %2").arg(f.tradeMoment, f.settlementDate),
        QStringLiteral("status: %1   transaction # %2").arg(status, f.transaction),
        QStringLiteral("memo: %1").arg(f.ViewedMemo()),
        QStringLiteral("Reply: %1").arg(f.reply),
    };
}
