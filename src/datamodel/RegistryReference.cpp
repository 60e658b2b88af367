/*
 * Loads Registry rows into three sorted caches and reworks their texts for display. A row read for
 * the whole-Registry list first exchanges a statistics code for the display name held by the index
 * cache, then its section for a title, so the index cache has to be loaded earlier for the names
 * to appear. The free-day cache instead parses a date from each item value and answers look-ups by
 * day. Formatting of statistics and volumes happens only when a list cell is drawn, so the held
 * values stay as received.
 */
#include "RegistryReference.h"

#include "CodePage.h"
#include "DataPorts.h"
#include "FormatText.h"
#include "NumberText.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

const QString StatisticsSection = QStringLiteral("statistics");
const QString CurrencyRateTitle = QStringLiteral("currency rate");
const QString DayVolumeItem = QStringLiteral("day_volume");
std::atomic<std::uint32_t> RegistryTextColor{0};

FreeDayCache* theFreeDayCache = nullptr;
StatIndicesCache* theStatIndicesCache = nullptr;
RegistryAllCache* theRegistryCache = nullptr;

using vorna::detail::ReadNarrow;

namespace {

// Writes a section name as a key-range bound.
const char* WriteSection(const char* section, char* buffer)
{
    // The buffer given by the caller must have room for 1024 characters, since that is the limit
    // passed on here.
    FormatText(buffer, 1024, "%s", section);
    return buffer;
}

std::vector<std::pair<QString, QString>> MakeTitles()
{
    std::vector<std::pair<QString, QString>> titles = {
        {QStringLiteral("bl_currency"), CurrencyRateTitle},
        {QStringLiteral("bl_day"), QStringLiteral("free day")},
        {QStringLiteral("bl_depo"), QStringLiteral("days for settlement through SCO")},
        {QStringLiteral("bl_pay_condition"), QStringLiteral("payment currency")},
        {QStringLiteral("bl_workday"), QStringLiteral("session continuance")},
        {StatisticsSection, StatisticsSection},
        {QStringLiteral("t_bq"), QStringLiteral("trade by quote")},
    };
    // ApplySectionTitle does a binary search on this order, so entries may be added above at any
    // place as long as the sort stays.
    std::sort(titles.begin(), titles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return titles;
}

} // namespace

void LoadRegistryTextColor() { RegistryTextColor.store(GetColorSource().GetColor(11, 5)); }

const std::vector<std::pair<QString, QString>>& RegistrySectionTitles()
{
    static const std::vector<std::pair<QString, QString>> titles = MakeTitles();
    return titles;
}

void ApplySectionTitle(QString& section)
{
    const auto& titles = RegistrySectionTitles();
    auto it = std::lower_bound(titles.begin(), titles.end(), section,
                               [](const auto& entry, const QString& key) { return entry.first < key; });
    // The search gives the first entry not below the key, which need not be equal: "bl_date" lands
    // on "bl_day" and must stay unchanged.
    if (it != titles.end() && it->first == section) section = it->second;
}

QString FormatStatisticsValue(const QString& text)
{
    // Positions of the first five ";".
    qsizetype marks[5];
    qsizetype from = 0;
    for (qsizetype& m : marks) {
        m = text.indexOf(u';', from);
        // A missing separator ends the whole conversion, so no partly filled marks are used below.
        if (m < 0) return QString();
        from = m + 1;
    }
    const QString f1 = text.left(marks[0]);
    const QString f2 = text.mid(marks[0] + 1, marks[1] - marks[0] - 1);
    // This part runs to the end of the text, further ";" included: "a;b;c;d;e; f;g" becomes "a
    // (f;g) b".
    const QString f6 = text.mid(marks[4] + 1).trimmed();
    return f1 + QStringLiteral(" (") + f6 + QStringLiteral(") ") + f2;
}

QString GroupDigits(const QString& text)
{
    // A day volume shows in whole units, grouped as every other figure of the program: the style
    // is the numbers layer's, only the decimals are cut off (never rounded, as the volume is kept).
    const std::optional<std::string> grouped = GroupNumberText(text.toStdString());
    if (!grouped) return text; // no number: shown as it came
    const QString out = QString::fromStdString(*grouped);
    const qsizetype point = out.indexOf(u'.');
    return point < 0 ? out : out.left(point);
}

void ExportRegistryRow(CFEDataObject& object, std::uint32_t id, const QString& section, const QString& itemName,
                       const QString& itemValue, bool withArea)
{
    object.tableName = QStringLiteral("Registry");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("section"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("item_name"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("item_value"), CFEDataObject::TypeText8);
    if (withArea) object.AddColumn(QStringLiteral("area"), CFEDataObject::TypeText8);
    const std::int32_t row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, section);
    object.SetCString(2, row, itemName);
    object.SetCString(3, row, itemValue);
    // The area cell has index 4 only because its column was added last, under the same condition;
    // both tests must stay in step.
    if (withArea) object.SetCString(4, row, QString());
}

// ---- rows ------------------------------------------------------------------------------------

StatIndexRow::StatIndexRow(RowReader& reader) : id(reader.GetRowId())
{
    // The index cache requests just "item_name,item_value", so there is no section to read and the
    // name must come first.
    item_name = ReadNarrow(reader);
    item_value = ReadNarrow(reader);
}

SectionRow::SectionRow(RowReader& reader) : RegistryItemRow(reader)
{
    if (section == StatisticsSection && theStatIndicesCache) {
        StatIndexRow key(item_name);
        // The look-up fills the key on a hit, so its value is then the display name. On a miss the
        // row keeps the code it came with.
        if (theStatIndicesCache->FindByKey(key)) item_name = key.item_value;
    }
    // From here on the row carries the title, so the cache sorts by it and later tests must
    // compare with "free day", not "bl_day". Sections without a title, such as the "list-" ones,
    // keep their name, which ListValueText relies on.
    ApplySectionTitle(section);
}

void SectionRow::ExportTo(CFEDataObject& object, void*) const
{
    // The export shows the title and display name put in by the reading constructor, not the texts
    // the server sent.
    ExportRegistryRow(object, id, section, item_name, item_value, true);
}

FreeDayRow::FreeDayRow(RowReader& reader) : RegistryItemRow(reader)
{
    off = item_name == QStringLiteral("off") ? 1 : 0;
    std::string value = WideToNarrow(item_value.toStdU16String());
    if (value.size() > 23) value.resize(23);
    PackedTimeParse(date, value.c_str());
}

void FreeDayRow::ExportTo(CFEDataObject& object, void*) const
{
    ExportRegistryRow(object, id, section, item_name, item_value, false);
}

// ---- caches ----------------------------------------------------------------------------------

StatIndicesCache::StatIndicesCache(DSConnectionManager& manager, std::int32_t waitMs) : DSTableCache(true, manager)
{
    // Opening in this constructor's body, not in the base's, means the table name, key range and
    // ordering overrides of this class are already in effect. The wait must follow, as there is
    // nothing to wait for before the open.
    OpenDynamic();
    WaitSynchronized(waitMs);
}

StatIndicesCache::~StatIndicesCache() { Close(); }

const char* StatIndicesCache::GetRangeLow(char* buffer) { return WriteSection("stat_indices", buffer); }
const char* StatIndicesCache::GetRangeHigh(char* buffer) { return WriteSection("stat_indices", buffer); }

int StatIndicesCache::CompareKeys(const StatIndexRow& a, const StatIndexRow& b) const
{
    return QString::compare(a.item_name, b.item_name, Qt::CaseSensitive);
}

RegistryAllCache::RegistryAllCache(DSConnectionManager& manager, std::int32_t waitMs) : DSTableCache(true, manager)
{
    // The colour is loaded before the open, so cells drawn during the first load do not get the
    // initial 0.
    LoadRegistryTextColor();
    OpenDynamic();
    WaitSynchronized(waitMs);
}

RegistryAllCache::~RegistryAllCache() { Close(); }

const char* RegistryAllCache::GetRangeLow(char* buffer) { return WriteSection(" ", buffer); }

int RegistryAllCache::CompareKeys(const SectionRow& a, const SectionRow& b) const
{
    if (int c = QString::compare(a.section, b.section, Qt::CaseSensitive)) return c;
    return QString::compare(a.item_name, b.item_name, Qt::CaseSensitive);
}

QString RegistryAllCache::ListValueText(const SectionRow& row)
{
    QString text = row.item_value;
    // A statistics value with fewer than five ";" shows as an empty cell. This step and the next
    // never both apply, since "statistics" does not contain "list-".
    if (row.section == StatisticsSection) text = FormatStatisticsValue(text);
    if (row.section.contains(QStringLiteral("list-")) && row.item_name == DayVolumeItem) text = GroupDigits(text);
    return text;
}

void RegistryAllCache::FormatCell(const SectionRow& row, std::int32_t column, QString& text) const
{
    switch (column) {
    case 0: text = row.section; break;
    case 1: text = row.item_name; break;
    case 2: text = row.item_value; break;
    default: text.clear(); break;
    }
}

void RegistryAllCache::FormatListCell(const SectionRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    // Only the list form reworks the value column; FormatCell gives the held value unchanged.
    if (column == 2) text = ListValueText(row);
    else FormatCell(row, column, text);
}

// Nothing here waits for the first load, so a look-up may meet a list that is still filling;
// FindDay has a branch for that.
FreeDayCache::FreeDayCache(DSConnectionManager& manager) : DSTableCache(false, manager) { OpenDynamic(); }

FreeDayCache::~FreeDayCache() { Close(); }

const char* FreeDayCache::GetRangeLow(char* buffer) { return WriteSection("bl_day", buffer); }
const char* FreeDayCache::GetRangeHigh(char* buffer) { return WriteSection("bl_day", buffer); }

int FreeDayCache::CompareKeys(const FreeDayRow& a, const FreeDayRow& b) const
{
    const int c = PackedTimeCompare(a.date, b.date);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void FreeDayCache::FormatCell(const FreeDayRow& row, std::int32_t column, QString& text) const
{
    text = row.CellText(column);
}

void FreeDayCache::FormatListCell(const FreeDayRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    text = row.CellText(column);
}

int FreeDayCache::FindDay(FreeDayRow& record)
{
    DSLockGuard lock(GetManager(), "FreeDayCache::FindDay");
    const std::int32_t count = GetRowCount();
    std::int32_t candidate = -1;
    if (IsSorted()) {
        // The first row later than the record; the one before it is the candidate.
        std::int32_t lo = 0, hi = count;
        // Rows before lo are not later than the record, rows from hi on are later. With days 1, 5,
        // 9 and a record of day 6, lo ends at 2, so the candidate is place 1, day 5.
        while (lo < hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (PackedTimeCompare(RowAt(mid).date, record.date) > 0) hi = mid;
            else lo = mid + 1;
        }
        candidate = lo - 1;
    } else {
        // During a load the rows are not in order yet: the latest row not later than the record.
        for (std::int32_t i = 0; i < count; ++i) {
            const PackedTime& d = RowAt(i).date;
            if (PackedTimeCompare(d, record.date) <= 0
                && (candidate < 0 || PackedTimeCompare(d, RowAt(candidate).date) >= 0))
                candidate = i;
        }
    }
    if (candidate < 0) return 0;
    const FreeDayRow& found = RowAt(candidate);
    // The nearest earlier row may belong to another day, as day 5 for a record of day 6; only a
    // day difference of zero counts as listed.
    if (PackedTimeDiff(found.date, record.date, PT_DAY) != 0) return 0;
    // The whole row is copied while the lock is held, so the record's time is replaced by the
    // listed one and its off flag is set. When 0 is returned the record is left untouched.
    record = found;
    return 1;
}
