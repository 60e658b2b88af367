/*
 * Turns the status line's profile section into pane descriptors and back, and computes the texts
 * and colours shown in the panes. LoadStatusPanes builds the fixed panes around the user panes
 * that ParseStatusPane reads, and SaveStatusPanes writes the user panes back in the same four-part
 * form. A user pane's section and item are the key for LookupRegistryValue, whose result suits
 * FormatStatusValue. StatisticsTracker keeps a record per item between updates, and the colour
 * functions read that record without changing it.
 */
#include "StatusPanes.h"

#include "DSConnectionManager.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "RegistryReference.h"

#include <QStringList>

namespace {

StatusPane FixedPane(const char* name, const char* internal, unsigned id)
{
    StatusPane p;
    p.name = QString::fromLatin1(name);
    p.internal = QString::fromLatin1(internal);
    p.id = id;
    return p;
}

std::u16string ControlKey(int i) { return (QStringLiteral("Control") + QString::number(i)).toStdU16String(); }

// The number at the front of a text (as a C reader takes it); 0 when there is none.
double LeadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int end = 0;
    if (end < t.size() && (t[end] == u'+' || t[end] == u'-')) ++end;
    while (end < t.size() && (t[end].isDigit() || t[end] == u'.')) ++end;
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok ? v : 0.0;
}

std::int64_t SecondsBetween(const PackedTime& later, const PackedTime& earlier)
{
    // Days and seconds of the day, so a change across midnight still counts right.
    const std::int64_t days = PackedTimeDiff(later, earlier, PT_DAY);
    const std::int64_t a = later.hour * 3600 + later.minute * 60 + later.second;
    const std::int64_t b = earlier.hour * 3600 + earlier.minute * 60 + earlier.second;
    // From 23:59:00 to 00:01:00 the next day this is 86400 + 60 - 86340 = 120 seconds.
    return days * 86400 + a - b;
}

} // namespace

std::optional<StatusPane> ParseStatusPane(const QString& value)
{
    const int a = value.indexOf(u';');
    const int b = a < 0 ? -1 : value.indexOf(u';', a + 1);
    const int c = b < 0 ? -1 : value.indexOf(u';', b + 1);
    // Fewer than three semicolons leave c at -1, because each search is skipped once the one
    // before it failed. Further semicolons stay in the tip: "a;b;c;d;e" gives the tip "d;e".
    if (c < 0) return std::nullopt;
    StatusPane p;
    p.name = value.left(a);
    p.internal = value.mid(a + 1, b - a - 1);
    p.title = value.mid(b + 1, c - b - 1);
    p.tip = value.mid(c + 1);
    if (p.tip.isEmpty()) p.tip = p.internal;
    p.user = true;
    return p;
}

std::vector<StatusPane> LoadStatusPanes(const ProfileFile& profile)
{
    std::vector<StatusPane> panes;
    panes.push_back(FixedPane("InternalName1", "InternalName2", 0));
    StatusPane login = FixedPane("login", "InternalName4", ID_STATUS_CONNECT);
    login.tip = QStringLiteral("Connection");
    panes.push_back(login);
    if (profile.GetString(kStatusSection, u"Version") == kStatusVersion) {
        for (int i = 0; i < kMaxUserPanes; ++i) {
            const auto value = profile.Find(kStatusSection, ControlKey(i));
            if (!value) break;
            auto pane = ParseStatusPane(QStringView(*value).toString());
            // A malformed entry ends the user panes; the time and date panes still follow.
            if (!pane) break;
            // The loop stops at the first gap, so i is also the pane's place among the user panes
            // and the ids run without holes from ID_STATUS_USER_FIRST.
            pane->id = ID_STATUS_USER_FIRST + unsigned(i);
            panes.push_back(*pane);
        }
    }
    panes.push_back(FixedPane("InternalName5", "InternalName6", ID_STATUS_TIME));
    panes.push_back(FixedPane("InternalName7", "InternalName8", ID_STATUS_DATE));
    return panes;
}

void SaveStatusPanes(const std::vector<StatusPane>& panes, ProfileWriteGuard& guard)
{
    guard.Write(kStatusSection, u"Version", kStatusVersion);
    // All ten keys go first, since a shorter list would otherwise leave old entries behind its
    // last one, and LoadStatusPanes would read them as panes.
    for (int i = 0; i < kMaxUserPanes; ++i) guard.DeleteKey(kStatusSection, ControlKey(i));
    int i = 0;
    for (const StatusPane& p : panes) {
        if (!p.user) continue;
        if (i >= kMaxUserPanes) break;
        const QString value = p.name + u';' + p.internal + u';' + p.title + u';' + p.tip;
        // The number advances just for panes that are written, so skipped fixed panes leave no gap
        // at which loading would stop.
        guard.Write(kStatusSection, ControlKey(i++), value.toStdU16String());
    }
}

std::vector<StatusPane> UserPanes(const std::vector<StatusPane>& panes)
{
    std::vector<StatusPane> out;
    for (const StatusPane& p : panes)
        if (p.user) out.push_back(p);
    return out;
}

QString FormatStatusValue(const QString& section, const QString& item, const QString& value)
{
    if (section == StatisticsSection) {
        const QStringList f = value.split(u';');
        if (f.size() < 5) return value;
        // Exactly five fields show nothing, while six or more show the first and the sixth:
        // "101;a;b;c;d; +0.5" becomes "101 (+0.5) ".
        if (f.size() < 6) return QString();
        return f[0] + QStringLiteral(" (") + f[5].trimmed() + QStringLiteral(") ");
    }
    if (section.contains(QStringLiteral("list-")) && item == DayVolumeItem) return GroupDigits(value);
    return value;
}

std::optional<QString> LookupRegistryValue(const QString& section, const QString& item)
{
    RegistryAllCache* cache = theRegistryCache;
    if (!cache) return std::nullopt;
    // The lock is held for the whole scan, because r refers to a row inside the cache; the value
    // is copied into the result before the lock is released. The first matching row wins.
    DSLockGuard lock(cache->GetManager(), "CStatus");
    const std::int32_t n = cache->GetRowCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const SectionRow& r = cache->RowAt(i);
        if (r.section == section && r.item_name == item) return r.item_value;
    }
    return std::nullopt;
}

PaneColors ConnectionPaneColors(const QString& text)
{
    // COLORREF keeps red in the low byte, so 0x0000FF is red and 0x00FFFF is yellow. The texts
    // must match exactly, with their leading blank.
    if (text == QStringLiteral(" NOT CONNECTED")) return {0xFFFFFF, COLORREF(0x0000FF)};
    if (text == QStringLiteral(" CONNECTED")) return {0x000000, COLORREF(0x00FFFF)};
    return {0x000000, std::nullopt};
}

// The returned reference points into a std::map node, so it stays valid when records for other
// items are added, but the next update of the same item changes what it shows.
const StatisticsRecord& StatisticsTracker::Update(const QString& item, const QString& value, const PackedTime& now)
{
    const QStringList f = value.split(u';');
    double v = 0, change = 0;
    QString valueText, changeText;
    if (f.size() >= 6) {
        valueText = f[0];
        changeText = f[5].trimmed();
        v = LeadingNumber(f[0]);
        // The first character is the sign; the rest is the amount.
        change = LeadingNumber(changeText.mid(1));
        if (changeText.startsWith(u'-')) change = -change;
    }
    auto it = records_.find(item);
    if (it == records_.end()) {
        StatisticsRecord r;
        r.item = item;
        // With previous equal to value, ValueColor gives a new item the normal colour until its
        // value first differs.
        r.value = r.previous = v;
        r.changedAt = now;
        it = records_.emplace(item, r).first;
    } else if (v != it->second.value) {
        it->second.previous = it->second.value;
        it->second.value = v;
        it->second.changedAt = now;
    }
    it->second.change = change;
    it->second.valueText = valueText;
    it->second.changeText = changeText;
    return it->second;
}

const StatisticsRecord* StatisticsTracker::Find(const QString& item) const
{
    auto it = records_.find(item);
    return it == records_.end() ? nullptr : &it->second;
}

COLORREF StatisticsTracker::ValueColor(const StatisticsRecord& r, const PackedTime& now)
{
    // A change exactly 300 seconds old is still coloured; from 301 on the value is back to normal.
    if (r.value == r.previous || SecondsBetween(now, r.changedAt) > kStatisticsColorSeconds) return kStatusNormal;
    return r.value >= r.previous ? kStatusRising : kStatusFalling;
}

// Goes by the sign of the reported change alone, so unlike ValueColor this colour does not expire.
COLORREF StatisticsTracker::ChangeColor(const StatisticsRecord& r)
{
    if (r.change > 0) return kStatusRising;
    if (r.change < 0) return kStatusFalling;
    return kStatusNormal;
}

std::optional<int> ProgressPosition(int percent)
{
    if (percent > 100) return std::nullopt;
    // 0 percent gives 5, so the bar shows a little from the start, and 100 gives 105, the full
    // kProgressRange.
    return percent + 5;
}
