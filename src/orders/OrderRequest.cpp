#include "OrderRequest.h"

#include "OrderLookups.h"
#include "CommonHelpers.h"
#include "CurRate.h"
#include "CurrencyLists.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "Profile.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "SettlPairRow.h"
#include "TradeSupport.h"
#include "VoiceNotices.h"

#include <algorithm>
#include <cstring>

using vorna::detail::LoginFirm;

namespace {

char FirstChar(const QString& text) { return text.isEmpty() ? '\0' : NarrowText(text.left(1)).str().c_str()[0]; }

std::optional<IssueRow> FindIssue(const OrderRequestLookups& l, const QString& name)
{
    return l.issue ? l.issue(name) : std::nullopt;
}

QString Rate(const OrderRequestLookups& l, const QString& currency) { return l.rate ? l.rate(currency) : QString(); }

bool ConvertWith(const std::optional<IssueRow>& issue, std::uint8_t* value, const QString& from, const QString& to,
                 int kind, const OrderRequestLookups& lookups)
{
    if (from == to) return false;
    const QString fromRate = Rate(lookups, from), toRate = Rate(lookups, to);
    if (fromRate.isEmpty() || toRate.isEmpty()) return false;
    CurRate source(from), target(to);
    source.SetRate(fromRate);
    target.SetRate(toRate);
    double check = 0;
    // An unusable rate would throw inside the conversion; treat it as a missing one.
    if (!source.RateValue(check) || !target.RateValue(check)) return false;
    const BcdFormat format = kind == AmountToPair ? BCD_AMOUNT : BCD_PRICE;
    std::uint8_t converted[16] = {};
    BcdCopy(converted, value, format);
    if (ConvertCurrency(value, converted, source, target, format) != R_SUCCESS) return false;
    if (kind == AmountToPair) {
        const std::string text = BcdToString(converted, BCD_AMOUNT, 2);
        if (BcdFromText(value, BCD_AMOUNT, text.c_str()) != R_SUCCESS) return false;
        return true;
    }
    if (BcdIsZero(converted, BCD_PRICE)) {
        BcdCopy(value, converted, BCD_PRICE);
        return true;
    }
    const QString text = FormatDecimal(converted, BCD_PRICE, issue ? issue->GetPrecision() : 0);
    const std::u16string t = text.toStdU16String();
    if (BcdFromTextW(value, BCD_PRICE, t.c_str()) != R_SUCCESS) return false;
    return true;
}

// The deviation text with its percent.
QString DeviationText(bool buy, int percent)
{
    QString text = QString::fromLatin1(buy ? kDeviationBuyText : kDeviationSellText);
    return text.replace(QStringLiteral("XX"), QString::asprintf("%d", percent));
}

BcdAmount AmountOf(const BcdQuantity& qty, const BcdPrice& price)
{
    BcdAmount out = BcdAmount::Zero();
    if (BcdMul(out.data(), BCD_AMOUNT, qty.data(), BCD_QUANTITY, price.data(), BCD_PRICE) != R_SUCCESS)
        return BcdAmount::Zero();
    return out;
}

} // namespace

OrderRequestLookups OrderRequestLookups::Live()
{
    OrderRequestLookups l;
    static_cast<TradingLookups&>(l) = TradingLookups::Live();
    l.settlPairCurrency = [](const QString& pair) -> QString {
        if (!theSettlPairCache || pair.isEmpty()) return QString();
        const QString own = LoginFirm();
        QString found;
        DSLockGuard lock(theSettlPairCache->GetManager(), "OrderRequestLookups::settlPairCurrency");
        for (std::int32_t i = 0; i < theSettlPairCache->GetRowCount(); ++i) {
            const SettlPairRow& r = theSettlPairCache->RowAt(i);
            if (FixedText(r.settl_pair) != pair) continue;
            if (FixedText(r.firm_name) == own) return FixedText(r.curr_code);
            if (found.isEmpty()) found = FixedText(r.curr_code);
        }
        return found;
    };
    l.depoNames = [] { return NamesOf(theDepoCache, [](const RegistryItemRow& r) { return r.item_name; }); };
    l.payConditionListed = [](const QString& paycond) {
        return NamesOf(thePayConditionNoPctCache, [](const RegistryItemRow& r) { return r.item_name; })
            .contains(paycond);
    };
    l.percentForSend = [] { return GetPrivateProfileIntA("UsePercentForSend", "Value", 0, AppProfilePath()); };
    return l;
}

bool ConvertPriceCurrency(const QString& instrument, std::uint8_t* value, const QString& fromCurrency,
                          const QString& toCurrency, int kind, const OrderRequestLookups& lookups)
{
    return ConvertWith(FindIssue(lookups, instrument), value, fromCurrency, toCurrency, kind, lookups);
}

bool ConvertPriceCurrency(const QString& instrument, std::uint8_t* value, const QString& fromCurrency,
                          const QString& toCurrency, int kind)
{
    return ConvertPriceCurrency(instrument, value, fromCurrency, toCurrency, kind, OrderRequestLookups::Live());
}

bool CheckPriceDeviation(const QString& instrument, const BcdPrice& price, const QString& displayCurrency, bool buy,
                         QString& status, const OrderRequestLookups& lookups)
{
    status.clear();
    const int percent = lookups.percentForSend ? lookups.percentForSend() : 0;
    if (percent == 0) return true;
    const std::optional<IssueRow> issue = FindIssue(lookups, instrument);
    if (!issue || !(issue->IsSignedTrading() || issue->IsBackServTrading()) || issue->trade_price.IsZero()) return true;
    BcdPrice p = price;
    ConvertWith(issue, p.data(), displayCurrency, issue->price_currency, PriceToInstrument, lookups);

    using SignedPrice = BcdNumber<BCD_SIGNED_PRICE>;
    SignedPrice diff = SignedPrice::Zero(), d = SignedPrice::Zero();
    if (BcdSub(diff.data(), BCD_SIGNED_PRICE, p.data(), BCD_PRICE, issue->trade_price.data(), BCD_PRICE) != R_SUCCESS
        || BcdDiv(d.data(), BCD_SIGNED_PRICE, diff.data(), BCD_SIGNED_PRICE, issue->trade_price.data(), BCD_PRICE)
               != R_SUCCESS)
        return true;
    if (!buy && !d.IsZero()) BcdNegateChecked(d.data(), BCD_SIGNED_PRICE);
    SignedPrice limit = SignedPrice::Zero();
    const std::string limitText = QString::asprintf("%.5f", percent * 0.01).toStdString();
    if (limit.SetText(limitText.c_str()) != R_SUCCESS) return true;
    if (BcdCompare(d.data(), BCD_SIGNED_PRICE, limit.data(), BCD_SIGNED_PRICE) >= 0) {
        status = DeviationText(buy, percent);
        return false;
    }
    return true;
}

bool CheckPriceDeviation(const QString& instrument, const BcdPrice& price, const QString& displayCurrency, bool buy,
                         QString& status)
{
    return CheckPriceDeviation(instrument, price, displayCurrency, buy, status, OrderRequestLookups::Live());
}

QString DeviationQuestion(const QString& warning)
{
    QString text = warning;
    return text.replace(QStringLiteral("Press again to send"), QStringLiteral("Press OK to send"));
}

bool ToInstrumentCurrency(const IssueRow& issue, const OrderRequestInput& in, std::uint8_t* value, int kind,
                          const OrderRequestLookups& lookups)
{
    const std::optional<IssueRow> known(issue);
    switch (kind) {
    case PriceToInstrument:
        return ConvertWith(known, value, in.displayCurrency, issue.price_currency, kind, lookups);
    case AmountToPair: {
        const QString pairCurrency = lookups.settlPairCurrency ? lookups.settlPairCurrency(in.settlPair) : QString();
        if (pairCurrency.isEmpty()) return false;
        return ConvertWith(known, value, in.displayCurrency, pairCurrency, kind, lookups);
    }
    case PriceToDisplay:
        return ConvertWith(known, value, issue.price_currency, in.displayCurrency, kind, lookups);
    default:
        return false;
    }
}

bool ComposeOrderRequest(const OrderRequestInput& in, const OrderRequestLookups& lookups, ComposedOrderRequest& out,
                         QString& status)
{
    const std::optional<IssueRow> issue = FindIssue(lookups, in.instrument);
    if (!issue) {
        status = QStringLiteral("Error: Issue not found");
        return false;
    }
    const QString firmName = lookups.loginFirm ? lookups.loginFirm() : QString();
    const std::optional<FirmRow> firm = lookups.firm && !firmName.isEmpty() ? lookups.firm(firmName) : std::nullopt;
    if (!firm) {
        status = QStringLiteral("Error: Firm not found");
        return false;
    }
    const OrderParams& p = in.params;
    const bool buy = in.side == 0;
    const bool change = in.action == 'U';
    out.route = RouteRequest(RequestOrigin::OrderDialog, issue->type);

    if (out.route.type != COREMSG_QUOTE) {
        MsgOrder& m = out.order;
        InitMsgOrder(m);
        m.msg_action = in.action;
        m.id = in.number;
        m.type = buy ? 'B' : 'A';
        m.issueID = issue->id;
        CutField(m.issue_name, in.instrument);
        CutField(m.i_code, buy ? QString(12, QLatin1Char(' ')) : QStringLiteral("AR1"));
        m.firmID = firm->id;
        CutField(m.firm_name, firm->name);
        m.type_wks = 0;
        m.price = BcdPrice::Zero();
        if (p.order_type != 0) {
            m.price = p.price;
            ToInstrumentCurrency(*issue, in, m.price.data(), PriceToInstrument, lookups);
            if (in.displayCurrency != issue->price_currency && !m.price.IsZero()) {
                BcdPrice cut = m.price;
                if (RoundToIssuePrecision(cut.data(), issue->frac, !buy) == R_SUCCESS) m.price = cut;
            }
        }
        m.qty = p.qty;
        m.paycond = FirstChar(p.paycond);
        CutField(m.memo, p.memo);
        m.ext_id = change ? static_cast<std::uint32_t>(p.ext_id) : 0;
        CutField(m.settl_pair, in.settlPair);
        m.quote_order = issue->IsSignedTrading() ? 1 : 2;
        m.order_type = static_cast<std::uint8_t>(in.averagePrice ? 2 : p.order_type);
        m.catalyst = static_cast<std::uint8_t>(p.catalyst);
        m.all_non = static_cast<std::uint8_t>(p.all_non);
        m.act_price = BcdPrice::Zero();
        if (p.catalyst != 1) {
            m.act_price = p.act_price.IsClear() ? BcdPrice::Zero() : p.act_price;
            ToInstrumentCurrency(*issue, in, m.act_price.data(), PriceToInstrument, lookups);
        }
        if (buy) {
            // The amount is taken in the display currency and then into the settlement pair's, so
            // its price is the one in the display currency (the sent price is already the
            // instrument's; taking that would convert twice).
            BcdPrice unit = p.order_type != 0 ? BcdPrice(p.price) : BcdPrice::Zero();
            if (p.order_type == 0 && p.catalyst != 1) {
                unit = p.act_price.IsClear() ? BcdPrice::Zero() : BcdPrice(p.act_price);
            } else if (p.order_type == 0) {
                unit = issue->ask_inside_price;
                ToInstrumentCurrency(*issue, in, unit.data(), PriceToDisplay, lookups);
            }
            m.max_asset = AmountOf(p.qty, unit);
            ToInstrumentCurrency(*issue, in, m.max_asset.data(), AmountToPair, lookups);
        } else {
            m.max_asset = BcdAmount::Zero();
            BcdConvert(m.max_asset.data(), BCD_AMOUNT, p.qty.data(), BCD_QUANTITY);
        }
        m.mm = static_cast<std::uint8_t>(change ? p.mm : 0);
        m.leave = static_cast<std::uint16_t>(p.leave);
        return true;
    }

    if (in.action != 'D' && (p.paycond.isEmpty() || !lookups.payConditionListed || !lookups.payConditionListed(p.paycond))) {
        status = QStringLiteral("Error: PayCondition is incorrect");
        return false;
    }
    MsgQuote& q = out.quote;
    InitMsgQuote(q);
    q.msg_action = in.action;
    q.flag = static_cast<std::uint32_t>(in.quoteFlag);
    q.id = in.number;
    q.type = buy ? 'B' : 'A';
    q.issueID = issue->id;
    CutField(q.issue_name, in.instrument);
    q.firmID = firm->id;
    q.price = p.price.IsClear() ? BcdPrice::Zero() : p.price;
    q.qty = p.qty;
    q.res_qty = p.res_qty.IsClear() ? BcdQuantity::Zero() : p.res_qty;
    q.paycond = FirstChar(p.paycond);
    std::memset(q.dcc, 0, sizeof q.dcc);
    q.delivery_days = 0;
    const QString delivery = p.delivery.trimmed();
    if (!delivery.isEmpty() && delivery.front().unicode() >= u'A') {
        const QStringList depos = lookups.depoNames ? lookups.depoNames() : QStringList();
        for (const QString& name : depos)
            if (name.startsWith(delivery.front())) {
                CutField(q.dcc, name);
                break;
            }
    } else {
        q.delivery_days = static_cast<std::uint8_t>(delivery.toUInt());
    }
    CutField(q.memo, p.memo);
    CutField(q.settl_pair, in.settlPair);
    q.mm = static_cast<std::uint8_t>(change ? p.mm : 0);
    q.leave = static_cast<std::uint16_t>(p.leave);
    return true;
}

OrderRequestResult JudgeOrderReply(const RequestOutcome& outcome)
{
    OrderRequestResult r;
    r.error = true;
    r.status = outcome.text;
    switch (outcome.kind) {
    case RequestOutcome::Kind::SendFailed:
    case RequestOutcome::Kind::TransportError:
        r.beep = true;
        break;
    case RequestOutcome::Kind::ParseError:
        r.sent = true;
        r.status = QString::fromLatin1(kReplyParseError);
        break;
    case RequestOutcome::Kind::Replied:
        r.sent = true;
        r.reply = outcome.reply;
        r.status = QString::fromStdU16String(CoreMsgReplyText(outcome.reply));
        r.error = !IsOrderReplyAccepted(outcome.reply);
        break;
    }
    return r;
}

OrderRequestResult SendOrderRequest(const OrderRequestInput& in, const OrderRequestLookups& lookups,
                                    CommServSession& session, bool beep)
{
    ComposedOrderRequest req;
    OrderRequestResult r;
    if (!ComposeOrderRequest(in, lookups, req, r.status)) {
        r.error = true;
        r.beep = true;
        if (beep) VoiceBeep(kVoiceBeepError);
        return r;
    }
    r = JudgeOrderReply(SendOrderByRoute(req.route, req.order, req.quote, session));
    if (r.beep && beep) VoiceBeep(kVoiceBeepError);
    return r;
}

bool PassDeviationCheck(const OrderRequestInput& in, bool modify, DeviationArming& arming, QString& status,
                        const OrderRequestLookups& lookups)
{
    bool& armed = modify ? arming.modifyArmed : arming.newArmed;
    const OrderParams& p = in.params;
    if (p.order_type != 0 && p.catalyst != 0 && armed
        && !CheckPriceDeviation(in.instrument, p.price, in.displayCurrency, in.side == 0, status, lookups)) {
        armed = false;
        return false;
    }
    armed = true;
    return true;
}
