#pragma once
// The program's own answers to what the order and report pages look up: an instrument or a firm
// by name (exact), the rate of a currency. Pages take them through their injectable look-up sets.
#include "DSConnectionManager.h"
#include "FirmRow.h"
#include "IssueRow.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The instrument of that name; none for an empty or unknown name.
std::optional<IssueRow> FindLiveIssue(const QString& name);
// The firm of that name in the firm cache; none for an empty or unknown name or without the cache.
std::optional<FirmRow> FindLiveFirm(const QString& name);
// The rate text of a currency; empty when none is known.
QString LiveRateText(const QString& currency);

// What every order, report and bid page looks up; a page's own set adds its lists to these. Tests
// give their own answers; the program's are Live().
struct TradingLookups {
    std::function<std::optional<IssueRow>(const QString& name)> issue;
    std::function<std::optional<FirmRow>(const QString& name)> firm;
    std::function<QString()> loginFirm;
    std::function<QString(const QString& currency)> rate; // rate text; empty when unknown
    static TradingLookups Live();
};

// The texts a cache's rows give, in row order, read under the cache's lock (none without the cache):
// the names the order and report pages offer in their lists.
template <class Cache, class Text>
QStringList NamesOf(Cache* cache, Text text)
{
    QStringList out;
    if (!cache) return out;
    DSLockGuard lock(cache->GetManager(), "NamesOf");
    for (std::int32_t i = 0; i < cache->GetRowCount(); ++i) out << text(cache->RowAt(i));
    return out;
}
