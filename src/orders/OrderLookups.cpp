/*
 * Gathers the lookups of issues, firms, the login firm and currency rates into one TradingLookups
 * of callables. An issue or firm that is not found comes back as nullopt, a missing rate as an
 * empty text.
 */
#include "OrderLookups.h"

#include "FirmCache.h"
#include "GlobalCaches.h"
#include "TradeSupport.h"

std::optional<IssueRow> FindLiveIssue(const QString& name)
{
    IssueRow row(name);
    if (name.isEmpty() || !row.Fetch()) return std::nullopt;
    return row;
}

std::optional<FirmRow> FindLiveFirm(const QString& name)
{
    if (!theFirmCache || name.isEmpty()) return std::nullopt;
    // The row serves as search key and, once found, as the result.
    FirmRow row(name);
    if (!theFirmCache->FindByKey(row)) return std::nullopt;
    return row;
}

QString LiveRateText(const QString& currency)
{
    return vorna::detail::CurrencyRateText(currency).value_or(QString());
}

TradingLookups TradingLookups::Live()
{
    TradingLookups l;
    l.issue = FindLiveIssue;
    l.firm = FindLiveFirm;
    l.loginFirm = [] { return vorna::detail::LoginFirm(); };
    l.rate = LiveRateText;
    return l;
}
