/*
 * Turns what an order form holds into the message that goes to the server, and turns the server's
 * answer into a status for the form. SendOrderRequest drives the path: ComposeOrderRequest looks
 * up instrument and firm, picks the route and fills either an order or a quote, then
 * JudgeOrderReply reads the outcome. Prices typed in a display currency pass through
 * InstrumentPriceToSend, which prefers a held instrument price over converting back.
 * PassDeviationCheck is a separate step that judges the same price that would be sent. Outside
 * data comes in through the lookups, so the functions that take them can run on given answers.
 */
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

// Empty text gives a zero character, which is how a missing pay condition ends up in the message
// fields.
char FirstChar(const QString& text) { return text.isEmpty() ? '\0' : NarrowText(text.left(1)).str().c_str()[0]; }

// A lookup that was not set answers like an unknown name, so callers handle one case only. Rate
// below does the same with an empty text.
std::optional<IssueRow> FindIssue(const OrderRequestLookups& l, const QString& name)
{
    return l.issue ? l.issue(name) : std::nullopt;
}

QString Rate(const OrderRequestLookups& l, const QString& currency) { return l.rate ? l.rate(currency) : QString(); }

enum class Conversion { Unchanged, Converted, TooLarge };

// Unchanged for equal codes or a missing or unusable rate; TooLarge (value unchanged) when the
// result does not fit the format.
Conversion ConvertBetween(std::uint8_t* value, const QString& from, const QString& to, int kind,
                          const OrderRequestLookups& lookups)
{
    // Equal codes end here before a rate is asked for, so a currency without a known rate can
    // still be used with itself.
    if (from == to) return Conversion::Unchanged;
    const QString fromRate = Rate(lookups, from), toRate = Rate(lookups, to);
    if (fromRate.isEmpty() || toRate.isEmpty()) return Conversion::Unchanged;
    CurRate source(from), target(to);
    source.SetRate(fromRate);
    target.SetRate(toRate);
    double check = 0;
    // An unusable rate would throw inside the conversion; treat it as a missing one.
    if (!source.RateValue(check) || !target.RateValue(check)) return Conversion::Unchanged;
    // The kind also tells how wide the caller's buffer is read: AmountToPair means the amount
    // format, every other kind the price format. A kind that does not match the buffer would
    // misread the digits.
    const BcdFormat format = kind == AmountToPair ? BCD_AMOUNT : BCD_PRICE;
    // The result goes into a separate buffer and is copied back only on success, so the caller's
    // value stays intact on overflow or any other failure.
    std::uint8_t converted[16] = {};
    BcdCopy(converted, value, format);
    const Result r = ConvertCurrency(value, converted, source, target, format);
    if (r == R_OVERFLOW) return Conversion::TooLarge;
    if (r != R_SUCCESS) return Conversion::Unchanged;
    // A price keeps all five decimals: cutting it to the instrument's precision here would make
    // 1947.50 RUB read 21 USD and go back as 1942 RUB.
    BcdCopy(value, converted, format);
    return Conversion::Converted;
}

bool ConvertWith(std::uint8_t* value, const QString& from, const QString& to, int kind,
                 const OrderRequestLookups& lookups)
{
    // True means the value was really changed. Equal currencies, a missing rate and an overflow
    // all give false, so false alone is no sign of an error.
    return ConvertBetween(value, from, to, kind, lookups) == Conversion::Converted;
}

// Cut to the instrument's frac setting and to its decimals, up for a buy; false when rounding up
// runs out of the field.
bool CutToInstrument(BcdPrice16& price, const IssueRow& issue, bool buy)
{
    // Both cuts work on a copy, so the price is left as it was when rounding overflows.
    BcdPrice16 cut = price;
    const Result byFrac = RoundToIssuePrecision(cut.data(), issue.frac, !buy);
    if (byFrac == R_OVERFLOW) return false;
    if (byFrac != R_SUCCESS) cut = price; // a frac outside the rule cuts nothing
    // With two decimals, and a frac cut that changes nothing, 12.34567 becomes 12.35 for a buy and
    // 12.34 for a sell. Five decimals or more need no cut, since a price holds five.
    const int decimals = issue.GetPrecision();
    if (decimals >= 0 && decimals < 5 && RoundToIssuePrecision(cut.data(), decimals, !buy) == R_OVERFLOW) return false;
    price = cut;
    return true;
}

// The deviation text with its percent.
QString DeviationText(bool buy, int percent)
{
    QString text = QString::fromLatin1(buy ? kDeviationBuyText : kDeviationSellText);
    return text.replace(QStringLiteral("XX"), QString::asprintf("%d", percent));
}

// A cleared field and a zero are different BCD states, but both count as no price here.
bool IsSet(const BcdPrice16& v) { return !v.IsClear() && !v.IsZero(); }

} // namespace

OrderRequestLookups OrderRequestLookups::Live()
{
    OrderRequestLookups l;
    // Only the shared base part is filled by this assignment; the lookups that belong to order
    // requests are set one by one below.
    static_cast<TradingLookups&>(l) = TradingLookups::Live();
    l.settlPairCurrency = [](const QString& pair) -> QString {
        // The empty answer means the pair's currency is unknown, and callers then skip the
        // conversion into it.
        if (!theSettlPairCache || pair.isEmpty()) return QString();
        const QString own = LoginFirm();
        QString found;
        // The lock is held for the whole scan, because the rows are read by reference while the
        // messaging side may change them.
        DSLockGuard lock(theSettlPairCache->GetManager(), "OrderRequestLookups::settlPairCurrency");
        for (std::int32_t i = 0; i < theSettlPairCache->GetRowCount(); ++i) {
            const SettlPairRow& r = theSettlPairCache->RowAt(i);
            if (FixedText(r.settl_pair) != pair) continue;
            // The login firm's own row decides at once. A row of another firm is only remembered,
            // the first one with a currency code, and serves when the firm has no row for the
            // pair.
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
    // The setting is read from the profile at each call, so a changed percentage applies to the
    // next check without a restart.
    l.percentForSend = [] { return GetPrivateProfileIntA("UsePercentForSend", "Value", 0, AppProfilePath()); };
    return l;
}

bool ConvertPriceCurrency(const QString& instrument, std::uint8_t* value, const QString& fromCurrency,
                          const QString& toCurrency, int kind, const OrderRequestLookups& lookups)
{
    Q_UNUSED(instrument); // the instrument no longer cuts the converted price
    return ConvertWith(value, fromCurrency, toCurrency, kind, lookups);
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
    // A percentage of 0 turns the check off, and it leaves before the instrument is looked up.
    if (percent == 0) return true;
    const std::optional<IssueRow> issue = FindIssue(lookups, instrument);
    // The last trade price is the divisor below, so an instrument without one cannot be judged and
    // passes, as do instruments of other trading kinds.
    if (!issue || !(issue->IsSignedTrading() || issue->IsBackServTrading()) || issue->trade_price.IsZero()) return true;
    BcdPrice p = price;
    // Has no effect when the caller already passes the instrument's currency, as
    // PassDeviationCheck does once it has the price to send.
    ConvertWith(p.data(), displayCurrency, issue->price_currency, PriceToInstrument, lookups);

    using SignedPrice = BcdNumber<BCD_SIGNED_PRICE>;
    SignedPrice diff = SignedPrice::Zero(), d = SignedPrice::Zero();
    // The deviation is (price - trade price) / trade price, kept signed. With a trade price of
    // 200, a buy at 210 gives 10 / 200 = 0.05, and a buy at 190 gives -0.05. If the arithmetic
    // fails, no warning is raised.
    if (BcdSub(diff.data(), BCD_SIGNED_PRICE, p.data(), BCD_PRICE, issue->trade_price.data(), BCD_PRICE) != R_SUCCESS
        || BcdDiv(d.data(), BCD_SIGNED_PRICE, diff.data(), BCD_SIGNED_PRICE, issue->trade_price.data(), BCD_PRICE)
               != R_SUCCESS)
        return true;
    // A sell is unfavourable when it lies below the trade price, so its sign is turned: 190
    // against 200 gives -0.05, which becomes 0.05. After this, larger means worse for both sides.
    if (!buy && !d.IsZero()) BcdNegateChecked(d.data(), BCD_SIGNED_PRICE);
    SignedPrice limit = SignedPrice::Zero();
    // The percentage becomes a fraction with five decimals, so 5 gives "0.05000", which can be
    // compared with the quotient.
    const std::string limitText = QString::asprintf("%.5f", percent * 0.01).toStdString();
    if (limit.SetText(limitText.c_str()) != R_SUCCESS) return true;
    // Reaching the limit is enough: a deviation of exactly 0.05 at 5 percent already warns.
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
    // Adapts the warning for a dialog with an OK button. A text without that phrase comes back
    // unchanged.
    return text.replace(QStringLiteral("Press again to send"), QStringLiteral("Press OK to send"));
}

bool ToInstrumentCurrency(const IssueRow& issue, const OrderRequestInput& in, std::uint8_t* value, int kind,
                          const OrderRequestLookups& lookups)
{
    // Returns true only when the value was converted in place. The pair's currency has to be
    // looked up first, and an unknown one leaves the amount untouched.
    switch (kind) {
    case PriceToInstrument:
        return ConvertWith(value, in.displayCurrency, issue.price_currency, kind, lookups);
    case AmountToPair: {
        const QString pairCurrency = lookups.settlPairCurrency ? lookups.settlPairCurrency(in.settlPair) : QString();
        if (pairCurrency.isEmpty()) return false;
        return ConvertWith(value, in.displayCurrency, pairCurrency, kind, lookups);
    }
    case PriceToDisplay:
        return ConvertWith(value, issue.price_currency, in.displayCurrency, kind, lookups);
    default:
        return false;
    }
}

bool InstrumentPrice::StandsFor(const BcdPrice16& current) const
{
    // The held price counts only while the form still shows the figure derived from it. Once the
    // user types another number, or clears the field, the comparison fails and the typed value is
    // used.
    return held && !current.IsClear() && BcdCompare(current.data(), BCD_PRICE, shown.data(), BCD_PRICE) == 0;
}

InstrumentPrice HoldInstrumentPrice(const IssueRow& issue, const BcdPrice16& price, const QString& displayCurrency,
                                    const OrderRequestLookups& lookups)
{
    // Keeps the exact instrument price beside the figure shown for it, because converting there
    // and back can lose digits. If 10.00 is shown as 925.00 and nobody edits it, 10.00 is what
    // goes out again.
    InstrumentPrice h;
    h.price = price.IsClear() ? BcdPrice16::Zero() : price;
    h.shown = h.price;
    h.held = true;
    // A bond's price (and one in PCT) is a per cent of its nominal in any currency.
    if (issue.HasConvertiblePrices() && IsSet(h.price)
        && ConvertBetween(h.shown.data(), issue.price_currency, displayCurrency, PriceToDisplay, lookups)
               == Conversion::TooLarge) {
        // No figure to show for it: the form shows no price rather than the instrument's under
        // another currency's name.
        h.held = false;
        // With held false, StandsFor refuses every value, so the zero shown here is never taken to
        // stand for the instrument price.
        h.shown = BcdPrice16::Zero();
    }
    return h;
}

std::optional<BcdPrice16> InstrumentPriceToSend(const IssueRow& issue, const QString& displayCurrency,
                                                const BcdPrice16& shown, const InstrumentPrice& held, bool buy,
                                                const OrderRequestLookups& lookups, QString* refusal)
{
    // Comes before any conversion or rounding, so an unedited price goes out digit for digit as
    // the instrument had it.
    if (held.StandsFor(shown)) return held.price;
    BcdPrice16 price = shown.IsClear() ? BcdPrice16::Zero() : shown;
    // Nothing to convert: the price is a percentage, already in the instrument's currency, or not
    // set. It is returned as entered, without the cut to the instrument's decimals.
    if (!issue.HasConvertiblePrices() || displayCurrency == issue.price_currency || !IsSet(price)) return price;
    switch (ConvertBetween(price.data(), displayCurrency, issue.price_currency, PriceToInstrument, lookups)) {
    case Conversion::Unchanged: return price;
    case Conversion::TooLarge:
        if (refusal) *refusal = QString::fromLatin1(kPriceTooLarge);
        return std::nullopt;
    case Conversion::Converted: break;
    }
    // The conversion leaves five decimals, which the instrument may not accept. The cut goes up
    // for a buy and down for a sell, and going up can itself run out of digits, hence the second
    // refusal.
    if (!CutToInstrument(price, issue, buy)) {
        if (refusal) *refusal = QString::fromLatin1(kPriceTooLarge);
        return std::nullopt;
    }
    return price;
}

QString InstrumentPriceText(const IssueRow& issue, const QString& displayCurrency, const BcdPrice16& shown,
                            const InstrumentPrice& held, bool buy, const OrderRequestLookups& lookups)
{
    // The text only helps when the shown figure differs in currency from the one that goes, so in
    // these cases it stays empty.
    if (!issue.HasConvertiblePrices() || displayCurrency == issue.price_currency || shown.IsClear() || shown.IsZero())
        return QString();
    if (!held.StandsFor(shown)) {
        // InstrumentPriceToSend also returns a price when no rate was found. This trial conversion
        // makes sure that a figure which was not converted is never labelled with the instrument's
        // currency.
        BcdPrice16 probe = shown;
        if (ConvertBetween(probe.data(), displayCurrency, issue.price_currency, PriceToInstrument, lookups)
            != Conversion::Converted)
            return QString();
    }
    const std::optional<BcdPrice16> sent = InstrumentPriceToSend(issue, displayCurrency, shown, held, buy, lookups);
    if (!sent) return QString();
    return QStringLiteral("= %1 %2").arg(issue.FormatDecimal(sent->data(), BCD_PRICE), issue.price_currency);
}

std::optional<BcdAmount> BuyAmount(const BcdQuantity& qty, const BcdPrice& instrumentPrice, const IssueRow& issue,
                                   const QString& settlPair, const OrderRequestLookups& lookups)
{
    BcdAmount out = BcdAmount::Zero();
    // Cleared fields become zero before the multiplication, so an unset price or quantity gives an
    // amount of zero.
    const BcdPrice unit = instrumentPrice.IsClear() ? BcdPrice::Zero() : instrumentPrice;
    const BcdQuantity q = qty.IsClear() ? BcdQuantity::Zero() : qty;
    // The product is in the instrument's currency: 100 pieces at 19.5 give 1950. Only then is it
    // taken into the pair's currency, and it stays as it is when that currency is unknown.
    if (BcdMul(out.data(), BCD_AMOUNT, q.data(), BCD_QUANTITY, unit.data(), BCD_PRICE) != R_SUCCESS)
        return std::nullopt;
    const QString pairCurrency = lookups.settlPairCurrency ? lookups.settlPairCurrency(settlPair) : QString();
    if (!pairCurrency.isEmpty()
        && ConvertBetween(out.data(), issue.price_currency, pairCurrency, AmountToPair, lookups) == Conversion::TooLarge)
        return std::nullopt;
    // Checked after the conversion, because a product that fits in one currency can become too
    // large in another.
    if (!AmountFitsSystem(out)) return std::nullopt;
    return out;
}

std::optional<BcdAmount> AmountIntoCurrency(const BcdAmount& amount, const QString& fromCurrency,
                                            const QString& toCurrency, const OrderRequestLookups& lookups)
{
    BcdAmount out = amount.IsClear() ? BcdAmount::Zero() : amount;
    // Only an overflow or an amount beyond the system's limit gives no answer; with equal
    // currencies the amount comes back as it was.
    if (ConvertBetween(out.data(), fromCurrency, toCurrency, AmountToPair, lookups) == Conversion::TooLarge
        || !AmountFitsSystem(out))
        return std::nullopt;
    return out;
}

bool ComposeOrderRequest(const OrderRequestInput& in, const OrderRequestLookups& lookups, ComposedOrderRequest& out,
                         QString& status)
{
    // Instrument and firm are resolved first because both message kinds carry their ids. On any
    // refusal the reason is in status, and out may be partly filled and must not be sent.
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
    // The route decides which of the two messages in out is filled, so the sender has to pick by
    // the same route.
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
        // With order_type 0 the price stays zero and the form's price is not looked at. Otherwise
        // a price that cannot be expressed for the instrument stops the request, with status
        // already set.
        m.price = BcdPrice::Zero();
        if (p.order_type != 0) {
            const std::optional<BcdPrice> price =
                InstrumentPriceToSend(*issue, in.displayCurrency, p.price, in.heldPrice, buy, lookups, &status);
            if (!price) return false;
            m.price = *price;
        }
        m.qty = p.qty;
        m.paycond = FirstChar(p.paycond);
        CutField(m.memo, p.memo);
        // The external id is carried over only for a change; a request with any other action
        // starts with 0.
        m.ext_id = change ? static_cast<std::uint32_t>(p.ext_id) : 0;
        CutField(m.settl_pair, in.settlPair);
        m.quote_order = issue->IsSignedTrading() ? 1 : 2;
        // An average-price order goes out as type 2 whatever the form's order_type says, while the
        // price and amount steps still test the form's own value.
        m.order_type = static_cast<std::uint8_t>(in.averagePrice ? 2 : p.order_type);
        m.catalyst = static_cast<std::uint8_t>(p.catalyst);
        m.all_non = static_cast<std::uint8_t>(p.all_non);
        m.act_price = BcdPrice::Zero();
        // Catalyst 1 means no activation price is sent. For the others the fixed true makes any
        // rounding go up for buys and sells alike.
        if (p.catalyst != 1) {
            // An activation price is a trigger, not a price paid: converted, not cut by the side.
            const std::optional<BcdPrice> act = InstrumentPriceToSend(*issue, in.displayCurrency, p.act_price,
                                                                      in.heldActPrice, true, lookups, &status);
            if (!act) return false;
            m.act_price = *act;
        }
        if (buy) {
            // The money a buy commits is what it may pay: its quantity times the price that goes
            // (or, for a market order, the best ask or its activation price), in the instrument's
            // currency, then taken into the settlement pair's.
            BcdPrice unit = m.price;
            // Both prices are already in the instrument's currency, which BuyAmount expects. This
            // is why the activation price has to be settled before the amount.
            if (p.order_type == 0) unit = p.catalyst != 1 ? m.act_price : issue->ask_inside_price;
            const std::optional<BcdAmount> amount = BuyAmount(p.qty, unit, *issue, in.settlPair, lookups);
            if (!amount) {
                status = QString::fromLatin1(kAmountTooLarge);
                return false;
            }
            m.max_asset = *amount;
        } else {
            // A sell commits pieces, not money: selling 100 puts 100 here, whatever the price is.
            // The quantity only changes its BCD format.
            m.max_asset = BcdAmount::Zero();
            BcdConvert(m.max_asset.data(), BCD_AMOUNT, p.qty.data(), BCD_QUANTITY);
        }
        m.mm = static_cast<std::uint8_t>(change ? p.mm : 0);
        m.leave = static_cast<std::uint16_t>(p.leave);
        return true;
    }

    // Deleting a quote needs no pay condition, so it is not checked then. For other actions an
    // unset lookup refuses as well, since the condition cannot be confirmed.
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
    // One form field serves two message fields. "3" becomes three delivery days, while a text
    // starting with a letter picks the first depository name with the same first letter. If no
    // name matches, both fields stay zero.
    const QString delivery = p.delivery.trimmed();
    if (!delivery.isEmpty() && delivery.front().unicode() >= u'A') {
        const QStringList depos = lookups.depoNames ? lookups.depoNames() : QStringList();
        for (const QString& name : depos)
            if (name.startsWith(delivery.front())) {
                CutField(q.dcc, name);
                break;
            }
    } else {
        // Text that is not a number, the empty text included, reads as 0 days.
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
    // An error is assumed from the start, so only an accepted reply can clear it.
    r.error = true;
    r.status = outcome.text;
    switch (outcome.kind) {
    case RequestOutcome::Kind::SendFailed:
    case RequestOutcome::Kind::TransportError:
        // The beep is asked for only when the request could not be delivered; a refusal by the
        // server shows its text without one.
        r.beep = true;
        break;
    case RequestOutcome::Kind::ParseError:
        // An answer came but could not be read, so the request counts as sent. The form must not
        // treat it as never having left.
        r.sent = true;
        r.status = QString::fromLatin1(kReplyParseError);
        break;
    case RequestOutcome::Kind::Replied:
        r.sent = true;
        r.reply = outcome.reply;
        r.status = QStringView(CoreMsgReplyText(outcome.reply)).toString();
        // A reply can also be a refusal, so having been sent and having been accepted are told
        // apart.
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
    // A request that cannot be composed never reaches the session. The reason is already in
    // r.status.
    if (!ComposeOrderRequest(in, lookups, req, r.status)) {
        r.error = true;
        r.beep = true;
        // The beep argument only controls the sound made here; r.beep is set either way, so a
        // silent caller can still react.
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
    // New orders and changes have separate flags, so a warning for one does not let the other pass
    // unchecked.
    bool& armed = modify ? arming.modifyArmed : arming.newArmed;
    const OrderParams& p = in.params;
    // The price judged is the one that goes, in the instrument's currency.
    BcdPrice price = p.price;
    QString currency = in.displayCurrency;
    if (const std::optional<IssueRow> issue = FindIssue(lookups, in.instrument)) {
        // When no sendable price comes out, the form's own price and currency are kept for the
        // check. The refusal itself is left to ComposeOrderRequest, so no refusal text is asked
        // for here.
        if (const std::optional<BcdPrice> sent =
                InstrumentPriceToSend(*issue, in.displayCurrency, p.price, in.heldPrice, in.side == 0, lookups)) {
            price = *sent;
            currency = issue->price_currency;
        }
    }
    // The flag is tested before the check runs. While armed, a price too far off warns, disarms
    // and stops. The next press finds the flag down, skips the check and goes through.
    if (p.order_type != 0 && p.catalyst != 0 && armed
        && !CheckPriceDeviation(in.instrument, price, currency, in.side == 0, status, lookups)) {
        armed = false;
        return false;
    }
    // Each pass arms the check again, so confirming one order does not silence the warning for the
    // following one.
    armed = true;
    return true;
}
