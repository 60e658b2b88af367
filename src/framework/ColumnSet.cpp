#include "ColumnSet.h"

#include "ColorRef.h"
#include "TextMeasurer.h"

#include "AllQuotes.h"
#include "DSTableBase.h"
#include "MarketView.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ReportItems.h"
#include "TradeItems.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

const std::u16string kVisibleKey = u"Visible";
// A stored field is read up to this many characters; the rest is ignored.
constexpr int kMaxFieldLength = 255;
// Stored widths outside 0..kMaxStoredWidth are not believed: the column gets its starting width.
constexpr int kMaxStoredWidth = 16384;

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// The names of a "Visible" value: each name ends with a comma; a remainder without one is dropped.
std::vector<QString> SplitVisible(const QString& text)
{
    std::vector<QString> names;
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            break;
        names.push_back(text.mid(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// Fields of a column value (name, width, alignment letter, ...), each cut to its length limit.
QStringList SplitFields(const QString& value)
{
    QStringList fields = value.split(QLatin1Char(','));
    for (QString& f : fields)
        f.truncate(kMaxFieldLength);
    return fields;
}

// Kind bits of an alignment letter, or nothing for a letter that is not C, L or R.
std::optional<std::uint32_t> KindOfLetter(const QString& field)
{
    if (field.startsWith(QLatin1Char('C')))
        return kColumnCentre;
    if (field.startsWith(QLatin1Char('L')))
        return kColumnLeft;
    if (field.startsWith(QLatin1Char('R')))
        return kColumnRight;
    return std::nullopt;
}

// A stored width, or nothing when the text is no number or out of the believable range.
std::optional<int> StoredWidth(const QString& field)
{
    const std::optional<int> v = ParseProfileInt(U16(field));
    if (!v || *v < 0 || *v > kMaxStoredWidth)
        return std::nullopt;
    return v;
}

QString ColumnValue(const QString& name, int width, std::uint32_t kind)
{
    return name + QLatin1Char(',') + QString::number(width) + QLatin1Char(',') + ColumnAlignmentLetter(kind);
}

QString ReadValue(const ProfileFile& profile, const QString& section, const QString& key)
{
    return QStringView(profile.GetString(U16(section), U16(key))).toString();
}

} // namespace

Qt::Alignment ColumnAlignment(std::uint32_t kind)
{
    if (kind & kColumnRight)
        return Qt::AlignRight;
    if (kind & kColumnCentre)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

QChar ColumnAlignmentLetter(std::uint32_t kind)
{
    if (kind & kColumnRight)
        return QLatin1Char('R');
    if (kind & kColumnCentre)
        return QLatin1Char('C');
    return QLatin1Char('L');
}

// ---- ColumnSetBase ----

void ColumnSetBase::InitFromArrays(int count, const char16_t* const* samples, const int* factors,
                                   const std::uint32_t* kinds, const char16_t* const* names)
{
    std::vector<ColumnRecord> records;
    for (int i = 0; i < count; ++i) records.push_back({samples[i], factors[i], kinds[i], names[i]});
    InitFromRecords(count, records.data());
}

void ColumnSetBase::FitToWidth(int) {}

void ColumnSetBase::ShiftRect(QRect& rect, bool back) const
{
    rect.translate(back ? -scrollOffset_ : scrollOffset_, 0);
}

void ColumnSetBase::ShiftPoint(QPoint& point, bool back) const
{
    point.rx() += back ? -scrollOffset_ : scrollOffset_;
}

void ColumnSetBase::SetFont(const LogFont&) {}

void ColumnSetBase::Release() { delete this; }

int ColumnSetBase::GetColumnLeft(int i) const
{
    int x = leftMargin_ + scrollOffset_;
    for (int c = 0; c < i && c < GetCount(); ++c)
        x += GetWidth(c);
    return x;
}

int ColumnSetBase::ColumnAt(int x) const
{
    int left = leftMargin_ + scrollOffset_;
    for (int i = 0; i < GetCount(); ++i) {
        const int right = left + GetWidth(i);
        if (x >= left && x < right)
            return i;
        left = right;
    }
    return -1;
}

void ColumnSetBase::GetCellText(DSTableBase& model, int i, QString& text, const CurRate* viewRate) const
{
    model.GetListCellText(GetDefinitionIndex(i), text, viewRate);
}

LogFont HeaderCaptionLogFont() { return ToLogFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }

// ---- ColumnSet ----

void ColumnSet::InitFromRecords(int count, const ColumnRecord* records)
{
    const TextMeasurer& measurer = GetTextMeasurer();
    const LogFont font = ListLogFont();
    const bool captions = QGuiApplication::instance() != nullptr;
    const LogFont captionFont = captions ? HeaderCaptionLogFont() : font;
    for (int i = 0; i < count; ++i) {
        ColumnEntry e;
        e.flags = records[i].kind;
        e.index = int(definitions_.size());
        e.name = QString::fromUtf16(records[i].name).trimmed();
        // A column starts wide enough for its sample and for its caption, so that no header
        // shows "Delivery..." or a bare "..." before the user has sized anything.
        const int sample = measurer.TextWidth(font, QString::fromUtf16(records[i].sample));
        const int caption = captions ? measurer.TextWidth(captionFont, e.name) : 0;
        e.width = std::max(sample, caption) + 2 * kCellTextPadding;
        definitions_.push_back(std::move(e));
    }
}

int ColumnSet::GetTotalWidth() const
{
    int total = leftMargin_;
    for (const ColumnEntry& e : visible_)
        total += e.width;
    return total;
}

void ColumnSet::ShowAllDefinitions()
{
    visible_.clear();
    for (const ColumnEntry& d : definitions_) {
        ColumnEntry e = d;
        e.flags &= ~kColumnFirst;
        visible_.push_back(std::move(e));
    }
}

bool ColumnSet::LoadLayout(const ProfileFile& profile, const QString& section)
{
    visible_.clear();
    bool complete = true;
    for (const QString& name : SplitVisible(ReadValue(profile, section, QStringView(kVisibleKey).toString()))) {
        const QString value = ReadValue(profile, section, name);
        const auto def = std::find_if(definitions_.begin(), definitions_.end(),
                                      [&](const ColumnEntry& d) { return d.name == name; });
        if (def == definitions_.end())
            continue;
        const QStringList fields = SplitFields(value);
        if (fields.size() < 3) {
            complete = false; // a damaged value ends the reading
            break;
        }
        const std::optional<std::uint32_t> kind = KindOfLetter(fields[2]);
        if (!kind)
            continue;
        ColumnEntry e;
        e.flags = *kind;
        e.index = def->index;
        e.width = StoredWidth(fields[1]).value_or(def->width);
        // The key is the definition's name; a stored value naming something else must not rename
        // the column (it would be saved under a key no definition knows and lost on the next read).
        e.name = def->name;
        if (def->flags & kColumnFirst)
            visible_.insert(visible_.begin(), std::move(e));
        else
            visible_.push_back(std::move(e));
    }
    // A list without columns shows nothing and offers nothing to click: fall back to every column,
    // also after a damaged value.
    if (visible_.empty())
        ShowAllDefinitions();
    return complete;
}

bool ColumnSet::SaveLayout(ProfileWriteGuard& guard, const QString& section)
{
    QString names;
    for (const ColumnEntry& e : visible_) {
        guard.Write(U16(section), U16(e.name), U16(ColumnValue(e.name, e.width, e.flags)));
        names += e.name + QLatin1Char(',');
    }
    guard.Write(U16(section), kVisibleKey, U16(names));
    return true;
}

bool ColumnSet::LoadLayout(const QString& section) { return LoadLayout(AppProfile(), section); }

bool ColumnSet::SaveLayout(const QString& section) { return SaveLayout(ProfileWriteGuard::Instance(), section); }

QRect ColumnSet::GetColumnRect(int i) const
{
    if (i < 0 || i >= GetCount())
        return QRect();
    return QRect(GetColumnLeft(i), 0, visible_[std::size_t(i)].width, headerHeight_);
}

int ColumnSet::HitTestBorder(int x, int& i) const
{
    int c = leftMargin_ + scrollOffset_;
    i = -1;
    if (x < c)
        return 2;
    for (int k = 0; k < GetCount(); ++k) {
        c += visible_[std::size_t(k)].width;
        if (x + 5 < c) {
            i = k;
            return 1;
        }
        if (std::abs(c - x) < 6) {
            i = k;
            return 0;
        }
    }
    return 2;
}

int ColumnSet::GetInsertPosition(int x) const
{
    int left = leftMargin_ + scrollOffset_;
    for (int i = 0; i < GetCount(); ++i) {
        const int w = visible_[std::size_t(i)].width;
        if (x < left + w / 2)
            return i;
        left += w;
    }
    return GetCount();
}

int ColumnSet::FindVisible(const QString& name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (visible_[std::size_t(i)].name == name)
            return i;
    return -1;
}

void ColumnSet::ShowDefinition(int d, int position)
{
    if (d < 0 || d >= GetDefinitionCount())
        return;
    position = std::clamp(position, 0, GetCount());
    visible_.insert(visible_.begin() + position, definitions_[std::size_t(d)]);
}

void ColumnSet::MoveVisible(int from, int to)
{
    const int n = GetCount();
    if (from == to || from < 0 || from >= n || to < 0 || to > n)
        return;
    ColumnEntry e = std::move(visible_[std::size_t(from)]);
    visible_.erase(visible_.begin() + from);
    visible_.insert(visible_.begin() + (to > from ? to - 1 : to), std::move(e));
}

void ColumnSet::HideVisible(int i)
{
    if (i >= 0 && i < GetCount())
        visible_.erase(visible_.begin() + i);
}

// ---- FixedColumnSet ----

void FixedColumnSet::InitFromRecords(int count, const ColumnRecord* records)
{
    const LogFont font = ListLogFont();
    headerHeight_ = GetTextMeasurer().TextHeight(font, QStringLiteral("X")) + 6;
    BuildColumns(font, count, records);
}

void FixedColumnSet::BuildColumns(const LogFont& font, int count, const ColumnRecord* records)
{
    const TextMeasurer& measurer = GetTextMeasurer();
    count_ = std::clamp(count, 0, kMaxColumns);
    for (int i = 0; i < count_; ++i) {
        const std::size_t k = std::size_t(i);
        // The list draws a cell's text inside the padding on both sides: a text as wide as the
        // sample shows whole at the minimum.
        minimum_[k] = measurer.TextWidth(font, QString::fromUtf16(records[i].sample)) + 2 * kCellTextPadding;
        width_[k] = minimum_[k];
        maximum_[k] = minimum_[k] * std::max(records[i].factor, 1);
        kind_[k] = records[i].kind;
        name_[k] = QString::fromUtf16(records[i].name);
    }
    if (fittedWidth_ >= 0)
        FitToWidth(fittedWidth_);
}

int FixedColumnSet::GetTotalWidth() const
{
    double total = 0;
    for (int i = 0; i < count_; ++i)
        total += width_[std::size_t(i)];
    return int(total);
}

int FixedColumnSet::GetMinTotalWidth() const
{
    int total = 0;
    for (int i = 0; i < count_; ++i)
        total += minimum_[std::size_t(i)];
    return total;
}

namespace {

// Hands out (give > 0) or takes away pixels one at a time, visiting columns first..last round-robin
// from start; a column takes a pixel while below its maximum and gives one while above its minimum.
// Stops after a whole round in which no column could move, so bad widths cannot make it spin.
// Answers the pixels moved.
long RoundRobin(std::array<double, FixedColumnSet::kMaxColumns>& width,
                const std::array<int, FixedColumnSet::kMaxColumns>& minimum,
                const std::array<int, FixedColumnSet::kMaxColumns>& maximum, int first, int last, int start,
                long pixels, bool give)
{
    const int span = last - first + 1;
    if (span <= 0 || pixels <= 0)
        return 0;
    long moved = 0;
    int j = start;
    int idle = 0; // columns visited in a row without moving a pixel
    while (moved < pixels && idle < span) {
        const std::size_t k = std::size_t(j);
        if (give && width[k] < maximum[k]) {
            width[k] += 1;
            ++moved;
            idle = 0;
        } else if (!give && width[k] > minimum[k]) {
            width[k] -= 1;
            ++moved;
            idle = 0;
        } else {
            ++idle;
        }
        j = j < last ? j + 1 : first;
    }
    return moved;
}

} // namespace

void FixedColumnSet::FitToWidth(int n)
{
    fittedWidth_ = n;
    if (count_ <= 0)
        return;
    double s = 0;
    long smin = 0, smax = 0;
    for (int i = 0; i < count_; ++i) {
        s += width_[std::size_t(i)];
        smin += minimum_[std::size_t(i)];
        smax += maximum_[std::size_t(i)];
    }
    long target = std::min(std::max(long(n), smin), smax);
    const long diff = std::lround(s - double(target));
    if (diff > 0)
        RoundRobin(width_, minimum_, maximum_, 0, count_ - 1, 0, diff, false);
    else if (diff < 0)
        RoundRobin(width_, minimum_, maximum_, 0, count_ - 1, 0, -diff, true);
}

int FixedColumnSet::HitTestBorder(QPoint point) const
{
    ShiftPoint(point, true);
    double right = 0;
    for (int i = 0; i + 1 < count_; ++i) {
        right += width_[std::size_t(i)];
        if (std::abs(double(point.x()) - right) < 5)
            return i;
    }
    return -1;
}

void FixedColumnSet::DragBorder(int k, QPoint point)
{
    // The last column has no border to drag (and no columns right of it to take the difference).
    if (k < 0 || k + 1 >= count_)
        return;
    ShiftPoint(point, true);
    const std::size_t kk = std::size_t(k);
    double total = 0, left = 0;
    long rightMinima = 0;
    for (int i = 0; i < count_; ++i) {
        total += width_[std::size_t(i)];
        if (i < k)
            left += width_[std::size_t(i)];
        if (i > k)
            rightMinima += minimum_[std::size_t(i)];
    }
    const int x = int(std::min(double(point.x()), total - double(rightMinima)));
    double w = x - left;
    const int rightCount = count_ - k - 1;
    const int j = k + 1 + ((x % rightCount) + rightCount) % rightCount; // never negative
    const double current = width_[kk];
    if (w < current) {
        w = std::max(w, double(minimum_[kk]));
        double room = 0;
        for (int i = k + 1; i < count_; ++i)
            room += std::max(0.0, maximum_[std::size_t(i)] - width_[std::size_t(i)]);
        long give = std::lround(current - w);
        if (double(give) > room) {
            give = long(room);
            w = current - double(give);
        }
        const long moved = RoundRobin(width_, minimum_, maximum_, k + 1, count_ - 1, j, give, true);
        w = current - double(moved);
    } else {
        w = std::min(w, double(maximum_[kk]));
        const long take = std::lround(w - current);
        const long moved = RoundRobin(width_, minimum_, maximum_, k + 1, count_ - 1, j, take, false);
        w = current + double(moved); // what the right columns could not give stays with them
    }
    width_[kk] = w;
}

void FixedColumnSet::DrawHeader(QPainter& painter, const QColor& background) const
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    const QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor dark = ToQColor(GetSysColor(COLOR_3DDKSHADOW));
    const QColor text = ToQColor(GetSysColor(COLOR_BTNTEXT));
    const int h = headerHeight_;
    int x = 0;
    for (int i = 0; i < count_; ++i) {
        const int w = GetWidth(i);
        // Rectangles as (left, top, right, bottom) with right and bottom outside the rectangle.
        QRect outer(QPoint(x, 1), QPoint(x + w - 1, h - 1));
        QRect inner(QPoint(x + 1, 2), QPoint(x + w - 3, h - 3));
        ShiftRect(outer, false);
        ShiftRect(inner, false);
        painter.setPen(light);
        painter.drawLine(outer.left(), outer.top(), outer.right(), outer.top());
        painter.drawLine(outer.left(), outer.top(), outer.left(), outer.bottom());
        painter.setPen(dark);
        painter.drawLine(outer.left(), outer.bottom(), outer.right(), outer.bottom());
        painter.drawLine(outer.right(), outer.top(), outer.right(), outer.bottom());
        if (inner.isValid())
            painter.fillRect(inner, background);
        const QRect captionRect = outer.adjusted(2, 1, -2, -1);
        if (captionRect.isValid()) {
            painter.setPen(text);
            const QString caption = painter.fontMetrics().elidedText(name_[std::size_t(i)], Qt::ElideRight,
                                                                     captionRect.width());
            painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        }
        x += w;
    }
    painter.restore();
}

bool FixedColumnSet::SaveLayout(FixedColumnSet& set, ProfileWriteGuard& guard, const QString& section)
{
    QString names;
    for (int i = 0; i < set.count_; ++i) {
        const QString& name = set.name_[std::size_t(i)];
        guard.Write(U16(section), U16(name), U16(ColumnValue(name, set.GetWidth(i), set.kind_[std::size_t(i)])));
        names += name + QLatin1Char(',');
    }
    guard.Write(U16(section), kVisibleKey, U16(names));
    return true;
}

bool FixedColumnSet::LoadLayout(FixedColumnSet& set, const ProfileFile& profile, const QString& section)
{
    for (const QString& name : SplitVisible(ReadValue(profile, section, QStringView(kVisibleKey).toString()))) {
        int column = -1;
        for (int i = 0; i < set.count_ && column < 0; ++i)
            if (set.name_[std::size_t(i)] == name)
                column = i;
        if (column < 0)
            continue;
        const QStringList fields = SplitFields(ReadValue(profile, section, name));
        if (fields.size() < 3)
            return false;
        const std::optional<std::uint32_t> kind = KindOfLetter(fields[2]);
        if (!kind)
            continue;
        const std::size_t k = std::size_t(column);
        // A width outside the column's range would break fitting and dragging: it is held to the
        // column's minimum and maximum (and an unreadable one keeps the present width).
        if (const std::optional<int> stored = StoredWidth(fields[1]))
            set.width_[k] = std::clamp(*stored, set.minimum_[k], set.maximum_[k]);
        set.kind_[k] = *kind;
    }
    // Widths stored from a window of another width still fill the window the set is in.
    if (set.fittedWidth_ >= 0)
        set.FitToWidth(set.fittedWidth_);
    return true;
}

bool FixedColumnSet::SaveLayout(FixedColumnSet& set, const QString& section)
{
    return SaveLayout(set, ProfileWriteGuard::Instance(), section);
}

bool FixedColumnSet::LoadLayout(FixedColumnSet& set, const QString& section)
{
    return LoadLayout(set, AppProfile(), section);
}

// ---- Sorting ----

ListSortState ApplySortChange(ListSortState state, int definitionIndex, int descending)
{
    state.column = definitionIndex;
    if (descending == 0)
        state.direction = 1;
    else if (descending == 1)
        state.direction = -1;
    return state;
}

ListSortState GetListSortState(SortedListKind kind)
{
    switch (kind) {
    case SortedListKind::Trades: return {TradeListSort::Column(), TradeListSort::Direction()};
    case SortedListKind::Reports: return {ReportListSort::Column(), ReportListSort::Direction()};
    case SortedListKind::Orders: return {AllQuotesSort::Column(), AllQuotesSort::Direction()};
    case SortedListKind::MarketView: return {MarketViewSettings::SortColumn(), MarketViewSettings::SortDirection()};
    }
    return {};
}

void SetListSortState(SortedListKind kind, ListSortState state)
{
    switch (kind) {
    case SortedListKind::Trades: TradeListSort::Set(state.column, state.direction); break;
    case SortedListKind::Reports: ReportListSort::Set(state.column, state.direction); break;
    case SortedListKind::Orders: AllQuotesSort::Set(state.column, state.direction); break;
    case SortedListKind::MarketView: MarketViewSettings::SetSort(state.column, state.direction); break;
    }
}

int VisibleSortPosition(const ColumnSetBase& set, const ListSortState& state)
{
    if (state.column < 0 || state.direction == 0)
        return -1;
    for (int i = 0; i < set.GetCount(); ++i)
        if (set.GetDefinitionIndex(i) == state.column)
            return i;
    return -1;
}
