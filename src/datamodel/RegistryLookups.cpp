/*
 * Answers small questions from cached Registry lists: each look-up scans the rows in list order
 * under the connection manager's lock, and the first match decides. Item values become integers
 * through RegistryNumber, which yields a number for any text instead of reporting an error. The
 * price precision also reaches the number formatting, as a callback that looks the value up anew
 * on each call.
 */
#include "RegistryLookups.h"

#include "CommonHelpers.h"
#include "DSConnectionManager.h"
#include "GlobalCaches.h"
#include "RegistryCaches.h"

#include <limits>

int RegistryNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Clamping after each digit keeps the next multiplication by ten within long long, however
        // long the text is: "99999999999" gives 2147483647, with a minus sign -2147483647.
        if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

int DefaultPricePrecisionOf(DigitsInRowCache* digits)
{
    constexpr int fallback = 4;
    if (!digits) return fallback;
    DSLockGuard lock(digits->GetManager(), "DefaultPricePrecision");
    for (std::int32_t i = 0; i < digits->GetRowCount(); ++i) {
        const RegistryItemRow& row = digits->RowAt(i);
        if (row.item_name != u"price") continue;
        const int value = RegistryNumber(row.item_value);
        // The first "price" row settles the answer: "3" gives 3, while "1" or "abc" (read as 0)
        // gives 4 and no later row is tried.
        return value >= 2 ? value : fallback;
    }
    return fallback;
}

int DefaultPricePrecision()
{
    // The list is made at start (object 4) and released at exit; it is not made again here, so a
    // late call during exit never subscribes anew.
    return DefaultPricePrecisionOf(theDigitsInRowCache.Cache());
}

void InstallDefaultPricePrecision() { SetDefaultPricePrecisionSource([] { return DefaultPricePrecision(); }); }

namespace {
// The place of the first row whose item name begins with the letter, or -1 (lock held).
std::int32_t FindCode(DepoCache& depo, QChar letter)
{
    for (std::int32_t i = 0; i < depo.GetRowCount(); ++i) {
        const QString& name = depo.RowAt(i).item_name;
        const QChar first = name.isEmpty() ? QChar(u' ') : name[0];
        if (first == letter) return i;
    }
    return -1;
}
} // namespace

QString DepoNameByCode(DepoCache& depo, QChar letter)
{
    DSLockGuard lock(depo.GetManager(), "DepoCache::GetNameByCode");
    // The lock must span both the search and the read, because the place found may belong to
    // another row once rows can move.
    const std::int32_t i = FindCode(depo, letter);
    return i < 0 ? QString() : depo.RowAt(i).item_name;
}

int DepoValueByCode(DepoCache& depo, QChar letter)
{
    DSLockGuard lock(depo.GetManager(), "DepoCache::GetValueByCode");
    const std::int32_t i = FindCode(depo, letter);
    return i < 0 ? 0 : RegistryNumber(depo.RowAt(i).item_value);
}
