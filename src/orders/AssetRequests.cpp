/*
 * Builds the return and withdrawal messages for assets and works out which withdrawal controls
 * apply. Both composers first confirm that the login firm is known, then clear the message and
 * fill it, and report a refusal through the error text. Table access goes through the lookup
 * functions, so the rules can run without live tables. The form's mode number drives the control
 * states and the choice between a money and a securities request.
 */
#include "AssetRequests.h"

#include "CurrencyLists.h"
#include "OrderLookups.h"
#include "TradeSupport.h"

#include <cstring>

bool IsReturnableAsset(const CAssetsHistoryItem& row) { return row.status == kReturnableAssetStatus; }

AssetRequestLookups AssetRequestLookups::Live()
{
    AssetRequestLookups l;
    l.loginFirm = [] { return vorna::detail::LoginFirm(); };
    l.firm = FindLiveFirm;
    l.issue = FindLiveIssue;
    l.currencyKnown = [](const QString& code) { return !code.isEmpty() && !LiveRateText(code).isEmpty(); };
    return l;
}

namespace {

bool OwnFirmKnown(const AssetRequestLookups& lookups, QString& error)
{
    // An unset lookup function counts as an unknown firm, so an empty AssetRequestLookups refuses
    // the request instead of calling an empty std::function.
    const QString own = lookups.loginFirm ? lookups.loginFirm() : QString();
    if (!own.isEmpty() && lookups.firm && lookups.firm(own)) return true;
    error = QStringLiteral("Error: Firm not found");
    return false;
}

// Blanks and commas are dropped, so "1,250.50" reads as 1250.50. Failure gives zero with ok false,
// not a partly parsed value.
BcdAmount ReadAmount(const QString& text, bool& ok)
{
    BcdAmount value = BcdAmount::Zero();
    QString t = text.trimmed();
    t.remove(u' ');
    t.remove(u',');
    ok = !t.isEmpty() && value.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) == R_SUCCESS;
    return ok ? value : BcdAmount::Zero();
}

} // namespace

bool ComposeAssetReturn(const CAssetsHistoryItem& row, const AssetRequestLookups& lookups, MsgAssetOut& out,
                        QString& error)
{
    if (!OwnFirmKnown(lookups, error)) return false;
    out = MsgAssetOut{};
    out.msg_action = 'r';
    CutField(out.f_name, row.firm_name);
    CutField(out.settl_pair, row.settl_pair);
    CutField(out.name, row.name);
    CutField(out.i_code, row.i_code);
    out.active_type = row.active_type;
    out.free = row.free;
    out.ext_id = 0;
    return true;
}

int AssetWithdrawForm::Mode() const
{
    if (customer.trimmed().isEmpty()) return 0;
    if (assetClass == 0) return allMoney ? 2 : 1;
    if (instrument.trimmed().isEmpty()) return 3;
    return allSecurities ? 5 : 4;
}

AssetWithdrawEnables WithdrawEnables(int mode, const std::optional<IssueRow>& issue)
{
    AssetWithdrawEnables e;
    // Mode 2 keeps the all-money box enabled so it can be unticked, but locks the amount; modes 4
    // and 5 work the same way for securities.
    e.allMoney = mode == 1 || mode == 2;
    e.moneyAmount = mode == 1;
    e.instrument = mode >= 3;
    e.allSecurities = mode == 4 || mode == 5;
    e.securitiesAmount = mode == 4;
    e.issueCode = mode >= 3 && issue && (issue->type & 0x4) && (issue->type & 0x200);
    e.requestKind = mode >= 1 && issue && issue->HasPropertyFD();
    return e;
}

QString AllMoneyAmount(const QString& available, const QString& reserve)
{
    bool okAvailable = false, okReserve = false;
    const BcdAmount a = ReadAmount(available, okAvailable);
    const BcdAmount r = ReadAmount(reserve, okReserve);
    if (!okAvailable) return QString();
    BcdAmount result = a;
    // 1000.00 with a reserve of 250.00 gives 750.00; 100.00 with the same reserve stays 100.00, as
    // the subtraction is skipped.
    if (okReserve && BcdCompare(a.data(), BCD_AMOUNT, r.data(), BCD_AMOUNT) > 0)
        BcdSub(result.data(), BCD_AMOUNT, a.data(), BCD_AMOUNT, r.data(), BCD_AMOUNT);
    return QString::fromStdString(result.ToText(2, true));
}

bool ComposeAssetWithdrawal(const AssetWithdrawForm& form, const AssetRequestLookups& lookups, MsgAssetOut& out,
                            QString& error)
{
    if (!OwnFirmKnown(lookups, error)) return false;
    out = MsgAssetOut{};
    const int mode = form.Mode();
    const bool money = mode <= 2;
    if (money) {
        if (!lookups.currencyKnown || !lookups.currencyKnown(form.currency.trimmed())) {
            error = QStringLiteral("Error: Currency not found");
            return false;
        }
        out.active_type = 'M';
        CutField(out.name, form.currency.trimmed());
    } else {
        if (!lookups.issue || !lookups.issue(form.instrument.trimmed())) {
            error = QStringLiteral("Error: Issue not found");
            return false;
        }
        out.active_type = 'I';
        CutField(out.name, form.instrument.trimmed());
        CutField(out.i_code, QStringLiteral("AR1"));
    }
    bool ok = false;
    out.free = ReadAmount(money ? form.moneyAmount : form.securitiesAmount, ok);
    // Blank or unreadable text clears ok, and a typed zero is caught by IsZero.
    if (!ok || out.free.IsZero()) {
        error = QStringLiteral("Error: Amount not set");
        return false;
    }
    out.msg_action = form.Action();
    // OwnFirmKnown has already proved that loginFirm is set, so it is called without a test.
    CutField(out.f_name, lookups.loginFirm());
    CutField(out.settl_pair, form.customer.trimmed());
    out.ext_id = 0;
    return true;
}
