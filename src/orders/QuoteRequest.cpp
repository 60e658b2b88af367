/*
 * Turns one side of a two-sided quote into a server request and turns the reply into a verdict on
 * that side. QuoteSideAction picks the action and ValidateQuoteSide checks the entered values;
 * SendQuoteSide calls neither, so its caller must have settled both beforehand. SendQuoteSide then
 * composes the message, sends it by its route and judges the outcome. The instrument decides
 * whether the side travels as an order or as a quote. Nothing is kept between calls: instrument,
 * firm and pay-condition data come in through the lookups, and results go back in the return value
 * and out parameters.
 */
#include "QuoteRequest.h"

#include "CodePage.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "RegistryCaches.h"
#include "RequestRoute.h"
#include "SendRequest.h"
#include "VoiceNotices.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The pay-condition letter sent: the first character, "S" when there is none.
char PayLetter(const QString& paycond)
{
    if (paycond.isEmpty()) return 'S';
    // The narrowed text can be empty even when the input is not, hence the second fallback.
    const std::string narrow = NarrowText(paycond.left(1)).str();
    return narrow.empty() ? 'S' : narrow.front();
}

// A cleared value counts as zero, so a field left blank equals a loaded 0 and does not by itself
// make a change.
template <BcdFormat F>
bool SameDecimal(const BcdNumber<F>& a, const BcdNumber<F>& b)
{
    auto value = [](const BcdNumber<F>& v) { return v.IsClear() ? BcdNumber<F>::Zero() : v; };
    return BcdCompare(value(a).data(), F, value(b).data(), F) == 0;
}

template <BcdFormat F>
bool IsNothing(const BcdNumber<F>& v)
{
    return v.IsClear() || v.IsZero();
}

} // namespace

QuoteRequestLookups QuoteRequestLookups::Live()
{
    QuoteRequestLookups l;
    l.order = OrderRequestLookups::Live();
    l.payConditionKnown = [](const QString& paycond) {
        if (!thePayConditionCache) return false;
        // The lock spans both the row count and the row reads, so the index stays valid throughout
        // the loop.
        DSLockGuard lock(thePayConditionCache->GetManager(), "QuoteRequestLookups::payConditionKnown");
        for (std::int32_t i = 0; i < thePayConditionCache->GetRowCount(); ++i)
            if (thePayConditionCache->RowAt(i).item_name == paycond) return true;
        return false;
    };
    return l;
}

// A space means there is nothing to send. With order 77 loaded at price 101 and quantity 5,
// changing the price to 102 gives 'U', emptying both price and quantity gives 'D', and leaving
// everything alone gives a space. With number 0 the same values give 'N'. One of the two being
// non-zero is enough to keep the side from counting as empty.
char QuoteSideAction(const OrderParams& p, std::uint32_t number, const CMyQuoteItem& loaded, const QString& settlPair,
                     int leave)
{
    if (IsNothing(p.qty) && IsNothing(p.price)) return number != 0 ? 'D' : ' ';
    if (number == 0) return 'N';
    const bool differs = !SameDecimal(p.price, loaded.price) || !SameDecimal(p.qty, loaded.qty)
                         || !SameDecimal(p.res_qty, loaded.res_qty) || p.paycond != loaded.paycond
                         || p.delivery != loaded.dcc || p.memo != loaded.memo || settlPair != loaded.settl_pair
                         || leave != loaded.leave;
    return differs ? 'U' : ' ';
}

// Returns the first field that fails, in the order instrument, pay condition, days. Empty pay
// condition and delivery are rewritten in the caller's params to a single blank, the form the
// later tests compare with.
QuoteField ValidateQuoteSide(const QString& instrument, OrderParams& p, bool daysSent)
{
    // An empty side passes before the other checks, so a withdrawal is not refused for want of a
    // pay condition or days.
    if (IsNothing(p.qty) && IsNothing(p.price)) return QuoteField::None;
    if (instrument.isEmpty() || instrument.front() == u' ') return QuoteField::Issue;
    if (p.paycond.isEmpty()) p.paycond = QStringLiteral(" ");
    if (p.delivery.isEmpty()) p.delivery = QStringLiteral(" ");
    if (p.paycond == u" ") return QuoteField::Currency;
    if (daysSent && p.delivery == u" ") return QuoteField::RegDays;
    return QuoteField::None;
}

// An empty result means there is nothing to ask: the instrument is unknown or the price passed the
// deviation check.
QString QuoteDeviationQuestion(const QString& instrument, const BcdPrice& price, bool bid,
                               const OrderRequestLookups& lookups)
{
    const std::optional<IssueRow> issue = lookups.issue ? lookups.issue(instrument) : std::nullopt;
    if (!issue) return QString();
    QString warning;
    if (CheckPriceDeviation(instrument, price, issue->price_currency, bid, warning, lookups)) return QString();
    return (bid ? QStringLiteral("BID! ") : QStringLiteral("ASK! ")) + DeviationQuestion(warning);
}

QString QuoteFieldName(QuoteField field)
{
    switch (field) {
    case QuoteField::Issue: return QStringLiteral("Issue");
    case QuoteField::Currency: return QStringLiteral("Currency");
    case QuoteField::RegDays: return QStringLiteral("Reg Days");
    case QuoteField::None: break;
    }
    return QString();
}

QuoteCompose ComposeQuoteSide(const QuoteSideRequest& in, const QuoteRequestLookups& lookups, ComposedQuoteSide& out,
                              QString& status, bool* messageLine)
{
    // Ends up true only when the firm is missing for a back-server instrument; the other outcomes
    // leave it false.
    if (messageLine) *messageLine = false;
    const OrderRequestLookups& l = lookups.order;
    const std::optional<IssueRow> issue = l.issue ? l.issue(in.instrument) : std::nullopt;
    if (!issue) {
        status = QStringLiteral("Error: Issue not found");
        return QuoteCompose::Refused;
    }
    // An instrument traded through the check service must never reach the back server as a quote.
    if (issue->type & ISSUE_TYPE_CHECKED) {
        status = QString::fromLatin1(kQuoteSignedRefusal);
        return QuoteCompose::Refused;
    }
    const QString firmName = l.loginFirm ? l.loginFirm() : QString();
    const std::optional<FirmRow> firm = l.firm && !firmName.isEmpty() ? l.firm(firmName) : std::nullopt;
    const bool backServ = issue->IsBackServTrading();
    if (!firm) {
        status = QStringLiteral("Error: Firm not found");
        if (messageLine) *messageLine = backServ;
        return QuoteCompose::Refused;
    }
    const OrderParams& p = in.params;
    // Only a change of an existing order carries over ext_id and mm; new and delete requests send
    // them as 0.
    const bool change = in.action == 'U' && in.number != 0;
    const BcdPrice price = p.price.IsClear() ? BcdPrice::Zero() : BcdPrice(p.price);
    const BcdQuantity qty = p.qty.IsClear() ? BcdQuantity::Zero() : BcdQuantity(p.qty);
    // Both kinds use the back-server service; the message type tells them apart and must match the
    // one of out.order and out.quote filled below.
    out.route = RequestRoute{RequestService::BackServer, backServ ? COREMSG_ORDER : COREMSG_QUOTE, false};

    if (backServ) {
        MsgOrder& m = out.order;
        InitMsgOrder(m);
        m.msg_action = in.action;
        m.id = in.number;
        m.type = in.bid ? 'B' : 'A';
        m.issueID = issue->id;
        CutField(m.issue_name, in.instrument);
        std::memset(m.i_code, 0, sizeof m.i_code);
        m.firmID = firm->id;
        CutField(m.firm_name, firm->name);
        m.type_wks = 0;
        m.price = price;
        m.qty = qty;
        m.paycond = PayLetter(p.paycond);
        CutField(m.memo, p.memo);
        m.ext_id = change ? static_cast<std::uint32_t>(p.ext_id) : 0;
        CutField(m.settl_pair, in.settlPair);
        m.quote_order = 2;
        m.order_type = static_cast<std::uint8_t>(p.order_type);
        m.catalyst = static_cast<std::uint8_t>(p.catalyst);
        m.all_non = 0;
        m.act_price = BcdPrice::Zero();
        m.max_asset = BcdAmount::Zero();
        // A bid's max_asset is quantity times price, an ask's is the quantity alone: 5 at 101
        // gives 505 for the bid and 5 for the ask. A failed multiplication leaves zero rather than
        // a partial result.
        if (in.bid) {
            if (BcdMul(m.max_asset.data(), BCD_AMOUNT, qty.data(), BCD_QUANTITY, price.data(), BCD_PRICE) != R_SUCCESS)
                m.max_asset = BcdAmount::Zero();
        } else {
            BcdConvert(m.max_asset.data(), BCD_AMOUNT, qty.data(), BCD_QUANTITY);
        }
        m.mm = static_cast<std::uint8_t>(change ? p.mm : 0);
        m.leave = static_cast<std::uint16_t>(in.leave);
        return QuoteCompose::Send;
    }

    // A pay condition that is known but not listed holds the quote back. One found in neither
    // place goes through, and a delete is exempt, so a quote can still be withdrawn after its pay
    // condition leaves the list.
    if (in.action != 'D' && !p.paycond.isEmpty()) {
        const bool listed = l.payConditionListed && l.payConditionListed(p.paycond);
        const bool known = lookups.payConditionKnown && lookups.payConditionKnown(p.paycond);
        if (!listed && known) return QuoteCompose::Held;
    }
    MsgQuote& q = out.quote;
    InitMsgQuote(q);
    q.msg_action = in.action;
    q.flag = static_cast<std::uint32_t>(in.serverFlag);
    q.id = in.number;
    q.type = in.bid ? 'B' : 'A';
    q.issueID = issue->id;
    CutField(q.issue_name, in.instrument);
    q.firmID = firm->id;
    q.price = price;
    q.qty = qty;
    q.res_qty = p.res_qty.IsClear() ? BcdQuantity::Zero() : BcdQuantity(p.res_qty);
    q.paycond = PayLetter(p.paycond);
    std::memset(q.dcc, 0, sizeof q.dcc);
    q.delivery_days = 0;
    const QString days = p.delivery;
    // A first character from 'A' upwards selects the first settlement code starting with it;
    // anything else is read as a number of days. "7" sends 7 days, while a blank or unreadable
    // text sends 0. If no code matches, dcc stays zeroed and the days stay 0.
    if (!days.isEmpty() && days.front().unicode() >= u'A') {
        const QStringList depos = l.depoNames ? l.depoNames() : QStringList();
        for (const QString& name : depos)
            if (name.startsWith(days.front())) {
                CutField(q.dcc, name);
                break;
            }
    } else {
        q.delivery_days = static_cast<std::uint8_t>(days.trimmed().toUInt());
    }
    CutField(q.memo, p.memo);
    CutField(q.settl_pair, in.settlPair);
    q.mm = static_cast<std::uint8_t>(change ? p.mm : 0);
    q.leave = static_cast<std::uint16_t>(in.leave);
    return QuoteCompose::Send;
}

// Reads the number after the first "flag=": "flag= -12" gives -12, and "flag=" without digits
// gives 0. Without the key the result is -1, which a reply containing "flag=-1" also gives.
std::int32_t ParseServerFlag(std::string_view info)
{
    const std::size_t at = info.find("flag=");
    if (at == std::string_view::npos) return -1;
    std::size_t i = at + 5;
    while (i < info.size() && (info[i] == ' ' || info[i] == '\t')) ++i;
    bool negative = false;
    if (i < info.size() && (info[i] == '-' || info[i] == '+')) negative = info[i++] == '-';
    // Held in 64 bits so that the next digit can be added before the clamp to the 32-bit maximum.
    std::int64_t v = 0;
    for (; i < info.size() && std::isdigit(static_cast<unsigned char>(info[i])); ++i)
        v = std::min<std::int64_t>(v * 10 + (info[i] - '0'), 0x7FFFFFFF);
    return static_cast<std::int32_t>(negative ? -v : v);
}

QuoteSideResult JudgeQuoteReply(const RequestOutcome& outcome)
{
    QuoteSideResult r;
    r.status = outcome.text;
    switch (outcome.kind) {
    case RequestOutcome::Kind::SendFailed:
    case RequestOutcome::Kind::TransportError:
        r.beep = true;
        return r;
    case RequestOutcome::Kind::ParseError:
        // The request went out although its reply could not be read, so the side counts as sent,
        // but no number or flag is taken.
        r.sent = true;
        r.status = QString::fromLatin1(kReplyParseError);
        return r;
    case RequestOutcome::Kind::Replied:
        break;
    }
    r.sent = true;
    const CoreMsgReply& reply = outcome.reply;
    r.status = QStringView(CoreMsgReplyText(reply)).toString();
    // This status is accepted even with a non-zero result: the server flag is refreshed, while the
    // order number is not taken and the side is not confirmed.
    const bool keep = reply.status == kQuoteStatusKeepNumber;
    if (reply.result != 0 && !keep) return r;
    if (!keep) {
        r.confirmed = true;
        r.numberTaken = true;
        r.number = reply.number;
    }
    r.flagTaken = true;
    // The length is bounded by the array because the text may fill it without a terminator.
    r.serverFlag = ParseServerFlag(std::string_view(reply.info_text, strnlen(reply.info_text, sizeof reply.info_text)));
    return r;
}

// The beep argument governs only the sound; r.beep is set either way, so a caller sending both
// sides can pass false and sound once itself. A held side is reported through held as well as by
// the returned beep mark.
QuoteSideResult SendQuoteSide(const QuoteSideRequest& in, const QuoteRequestLookups& lookups, CommServSession& session,
                              bool beep, bool* held)
{
    if (held) *held = false;
    ComposedQuoteSide req;
    QuoteSideResult r;
    const QuoteCompose c = ComposeQuoteSide(in, lookups, req, r.status);
    if (c != QuoteCompose::Send) {
        if (held) *held = c == QuoteCompose::Held;
        r.beep = true;
        if (beep) VoiceBeep(kVoiceBeepError);
        return r;
    }
    r = JudgeQuoteReply(SendOrderByRoute(req.route, req.order, req.quote, session));
    if (r.beep && beep) VoiceBeep(kVoiceBeepError);
    return r;
}
