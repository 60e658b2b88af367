/*
 * Holds the rules of an auction bid apart from any dialog: which kind of auction an instrument
 * has, how price, quantity and amount depend on each other, when a bid may be sent, and how it
 * becomes a MsgOrder. Form values are texts; Read turns them into decimal numbers and Text turns
 * results back, with blank and zero standing for each other. ComposeAuctionBid takes its data
 * through AuctionLookups, which Live() binds to the program's caches.
 */
#include "AuctionBid.h"

#include "AssetRequests.h"
#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "FilterSelection.h"
#include "GlobalCaches.h"
#include "OrderLookups.h"
#include "OrderRequest.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "TradeSupport.h"

namespace {

struct KindName {
    const char16_t* token;
    const char* text;
};
// The order matters: AuctionKind returns the first token found, so an instrument listing both
// AUC_Y and AUC_A counts as AUC_A.
constexpr KindName kKinds[] = {
    {u"AUC_A", "Common Price"}, {u"AUC_E", "Standard"},         {u"AUC_M", "Mixed"},
    {u"AUC_Y", "Yield"},        {u"AUC_PO", "Price Cut-off #1"}, {u"AUC_P", "Price Cut-off #2"},
};

template <BcdFormat F>
bool Read(BcdNumber<F>& value, const QString& text)
{
    // Spaces and commas are dropped as digit grouping, so "1 234,567.5" is read as 1234567.5. A
    // blank text is a valid zero; false means the text is not a number the format can take.
    QString t = text.trimmed();
    t.remove(u' ');
    t.remove(u',');
    if (t.isEmpty()) {
        value = BcdNumber<F>::Zero();
        return true;
    }
    return value.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) == R_SUCCESS;
}

template <BcdFormat F>
QString Text(const BcdNumber<F>& value, int decimals)
{
    return value.IsZero() ? QString() : QString::fromStdString(value.ToText(decimals, decimals > 0));
}

} // namespace

QString AuctionKind(const std::optional<IssueRow>& issue)
{
    // Tokens count only when the instrument's type has the auction bit; otherwise the kind is
    // empty, as it is when no token matches.
    if (!issue || !(issue->type & IssueAuction)) return QString();
    for (const KindName& k : kKinds)
        if (IsItemInList(k.token, issue->properties)) return QString::fromUtf16(k.token);
    return QString();
}

QString AuctionKindText(const QString& kind)
{
    for (const KindName& k : kKinds)
        if (kind == QStringView(k.token)) return QString::fromLatin1(k.text);
    return QString();
}

void ApplyAmountRule(AuctionBidForm& form, const QString& kind)
{
    BcdPrice price;
    BcdQuantity qty;
    // Unreadable input leaves the form untouched, so a half-typed number does not wipe the other
    // fields.
    if (!Read(price, form.price) || !Read(qty, form.quantity)) return;
    if (form.market == 0) {
        BcdAmount product = BcdAmount::Zero(), amount = BcdAmount::Zero();
        if (BcdMul(product.data(), BCD_AMOUNT, price.data(), BCD_PRICE, qty.data(), BCD_QUANTITY) != R_SUCCESS) return;
        // Only for AUC_A may the amount exceed price times quantity. With price 10 and quantity 5
        // the product is 50: an amount of 60 is kept, 40 becomes 50. The other kinds take 50 in
        // both cases.
        const bool keep = kind == u"AUC_A" && Read(amount, form.amount)
                          && BcdCompare(amount.data(), BCD_AMOUNT, product.data(), BCD_AMOUNT) >= 0;
        if (!keep) form.amount = Text(product, 2);
        return;
    }
    // A market bid has no quantity of its own: nothing to divide by.
    BcdAmount market;
    if (qty.IsZero() || !Read(market, form.marketAmount)) return;
    bool ok = false;
    // The price follows from the market amount: 1000 for a quantity of 8 gives 125. The division
    // runs in double and the result is written with 5 decimals.
    const double q = QString::fromStdString(qty.ToText()).toDouble(&ok);
    const double m = QString::fromStdString(market.ToText()).toDouble();
    if (!ok || q == 0) return;
    BcdPrice result;
    if (result.SetDouble(m / q) == R_SUCCESS) form.price = Text(result, 5);
}

bool IsAmountTextEmpty(const QString& text)
{
    BcdAmount value;
    // A text that cannot be read counts as empty, which keeps CanSendBid from allowing it.
    return !Read(value, text) || value.IsZero();
}

bool CanSendBid(const AuctionBidForm& form)
{
    if (form.settlPair.trimmed().isEmpty()) return false;
    return !IsAmountTextEmpty(form.market ? form.marketAmount : form.amount);
}

AuctionLookups AuctionLookups::Live()
{
    AuctionLookups l;
    // Fills the shared base part only; the two lookups special to auctions are added below.
    static_cast<TradingLookups&>(l) = TradingLookups::Live();
    l.pair = [](const QString& code) -> std::optional<AuctionPair> {
        if (!theSettlPairCache || code.isEmpty()) return std::nullopt;
        SettlPairRow row;
        if (!theSettlPairCache->FindPair(code, vorna::detail::LoginFirm(), row)) return std::nullopt;
        return AuctionPair{FixedText(row.curr_code), FixedText(row.bank_code), FixedText(row.bank_num)};
    };
    l.payCondition = [](const QString& currency) -> QString {
        if (!thePayConditionCache) return QString();
        DSLockGuard lock(thePayConditionCache->GetManager(), "AuctionLookups::payCondition");
        for (std::int32_t i = 0; i < thePayConditionCache->GetRowCount(); ++i) {
            const RegistryItemRow& r = thePayConditionCache->RowAt(i);
            // The code is the first letter of the item's name, so "Cash" would give "C". Rows with
            // an empty name are passed over.
            if (r.item_value == currency && !r.item_name.isEmpty()) return r.item_name.left(1);
        }
        return QString();
    };
    return l;
}

bool ComposeAuctionBid(char action, std::uint32_t current, const AuctionBidForm& form, const AuctionLookups& lookups,
                       MsgOrder& out, QString& error)
{
    // Checks run in a fixed order and the first failure sets the error text. The late amount
    // checks fail after out has been partly filled, so out counts only when true is returned.
    const QString own = lookups.loginFirm ? lookups.loginFirm() : QString();
    const std::optional<FirmRow> firm = lookups.firm && !own.isEmpty() ? lookups.firm(own) : std::nullopt;
    if (!firm) return error = QStringLiteral("Error: Firm not found"), false;
    const std::optional<IssueRow> issue = lookups.issue ? lookups.issue(form.instrument.trimmed()) : std::nullopt;
    if (!issue) return error = QStringLiteral("Error: Issue not found"), false;
    const std::optional<AuctionPair> pair = lookups.pair ? lookups.pair(form.settlPair.trimmed()) : std::nullopt;
    if (!pair) return error = QStringLiteral("Error: Customer not found"), false;
    const QString kind = AuctionKind(issue);
    const bool yield = kind == u"AUC_Y";
    // A yield auction is settled in the instrument's own currency, the other kinds in its price
    // currency.
    if (pair->currency != (yield ? issue->currency : issue->price_currency))
        return error = QStringLiteral("Error: Customer's currency does not match issue's one"), false;

    BcdPrice price, yieldValue;
    BcdQuantity qty;
    BcdAmount amount, maxAmount, marketAmount;
    if (!Read(price, form.price) || !Read(yieldValue, form.yield) || !Read(qty, form.quantity) || !Read(amount, form.amount)
        || !Read(maxAmount, form.maxAmount) || !Read(marketAmount, form.marketAmount))
        return error = QStringLiteral("Error: a number cannot be read"), false;

    out = MsgOrder{};
    out.msg_action = action;
    out.id = current;
    out.type = 'B';
    out.issueID = issue->id;
    CutField(out.issue_name, issue->name);
    CutField(out.i_code, QStringLiteral("            "));
    out.firmID = firm->id;
    CutField(out.firm_name, firm->name);
    out.type_wks = 0;
    const bool limit = form.market == 0;
    // The dialog shows prices in the instrument's price currency, so the price goes as typed.
    out.price = !limit ? BcdPrice::Zero() : yield ? yieldValue : price;
    out.qty = limit ? qty : BcdQuantity::Zero();
    const QString paycond = lookups.payCondition ? lookups.payCondition(pair->currency) : QString();
    // A blank stands for a currency without a pay condition.
    out.paycond = paycond.isEmpty() ? ' ' : static_cast<char>(paycond.front().toLatin1());
    CutField(out.memo, form.memo);
    out.ext_id = 0;
    CutField(out.settl_pair, form.settlPair.trimmed());
    out.quote_order = 1;
    out.order_type = limit ? 1 : 0;
    out.catalyst = 1;
    out.all_non = limit && form.allOrNone ? 1 : 0;
    out.act_price = BcdPrice::Zero();
    // A market bid commits its market amount, a limit bid the larger of amount and maximum: 500
    // with a blank maximum gives 500, with a maximum of 800 it gives 800.
    BcdAmount maxAsset = marketAmount;
    if (limit)
        maxAsset = BcdCompare(maxAmount.data(), BCD_AMOUNT, amount.data(), BCD_AMOUNT) > 0 ? maxAmount : amount;
    // Yield bids, and currencies for which a rate is missing, keep the amount unconverted.
    if (!yield && lookups.rate && !lookups.rate(issue->price_currency).isEmpty() && !lookups.rate(pair->currency).isEmpty()) {
        OrderRequestLookups rates;
        static_cast<TradingLookups&>(rates) = lookups;
        const std::optional<BcdAmount> converted =
            AmountIntoCurrency(maxAsset, issue->price_currency, pair->currency, rates);
        if (!converted) return error = QString::fromLatin1(kAmountTooLarge), false;
        maxAsset = *converted;
    }
    // The money a bid commits, in the customer's currency, must be one the system holds.
    if (!AmountFitsSystem(maxAsset)) return error = QString::fromLatin1(kAmountTooLarge), false;
    out.max_asset = maxAsset;
    out.mm = 0;
    out.leave = 0;
    return true;
}
