// The simulated Data Server's tables, subscriptions and events.
#include "DataServer.h"

#include "DataServerValues.h"
#include "TableLayouts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace vorna::sim {

namespace {

constexpr std::uint16_t kBegin = 0x860A;
constexpr std::uint16_t kAdd = 0x860B;
constexpr std::uint16_t kUpdate = 0x860C;
constexpr std::uint16_t kDelete = 0x860D;
constexpr std::uint16_t kSynchronized = 0x8615;
constexpr std::uint16_t kError = 0x8616;
constexpr std::uint16_t kReplBegin = 0x8617;
constexpr std::uint16_t kReplEnd = 0x8618;

using Row = std::vector<std::string>; // wire bytes per column

struct Table {
    const TableLayout* layout = nullptr;
    std::vector<ds::ColumnType> types;
    std::map<std::uint32_t, Row> rows;
    std::uint32_t nextId = 1;
    // Row ids by a column's wire bytes, for the columns looked up by value: the market looks up
    // an instrument's orders many thousand times a second, a scan of the table each time.
    // Built at the first look-up of the column, then kept in step with every change of a row.
    std::map<int, std::unordered_map<std::string, std::set<std::uint32_t>>> index;
    // Column numbers by the names callers use (a layout look-up compares every name); looked up by
    // any text form of the name without a copy.
    struct NameHash {
        using is_transparent = void;
        // FNV-1a, inline: names are short and looked up many times an event.
        std::size_t operator()(std::string_view name) const
        {
            std::uint64_t h = 1469598103934665603ull;
            for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> columnOf;
    // Rows added, changed or removed so far, by any path (DataServer::Changes); of those, the ones
    // that added or removed a row or changed a column some look-up by value uses (KeyChanges).
    std::uint64_t changes = 0;
    std::uint64_t keyChanges = 0;
    // The count at the last change of each column's values, and at the last time a row came or
    // went or changed wholesale (Changes of some columns).
    std::vector<std::uint64_t> columnStamp;
    std::uint64_t rowsStamp = 0;
    Row emptyRow; // each column's empty value, the start of a row
    // The count at the last change of each row (RowChanges), kept from the first question on: rows
    // not changed since are answered with the count at that question.
    bool stampRows = false;
    std::uint64_t rowStampsSince = 0;
    std::unordered_map<std::uint32_t, std::uint64_t> rowStamp;
    void Touch(int column)
    {
        if (column >= 0 && static_cast<std::size_t>(column) < columnStamp.size())
            columnStamp[static_cast<std::size_t>(column)] = changes;
    }

    // The last column found for a name at each text address (callers mostly name columns by the
    // same literals and lists): a name at a remembered address that reads as that column's own
    // name is that column, without hashing it.
    struct Recent {
        const char* data = nullptr;
        std::size_t size = 0;
        int column = -1;
    };
    std::array<Recent, 128> recent{};

    int Column(std::string_view name)
    {
        Recent& r = recent[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3 ^ name.size()) % recent.size()];
        if (r.data == name.data() && r.size == name.size() && r.column >= 0 &&
            layout->columns[static_cast<std::size_t>(r.column)].name == name)
            return r.column;
        const auto found = columnOf.find(name);
        int c;
        if (found != columnOf.end()) {
            c = found->second;
        } else {
            c = FindColumnLayout(*layout, name);
            columnOf.emplace(std::string(name), c);
        }
        if (c >= 0) r = {name.data(), name.size(), c};
        return c;
    }
};

struct Subscription {
    std::string client;
    std::uint32_t id = 0;
    int kind = 1;
    Table* table = nullptr;
    std::vector<int> fields;
    std::vector<int> keys;
    std::vector<std::string> lower, upper; // parts; empty: open end
    bool loaded = false;                   // the initial load has gone out
    // A load under way goes out in id order: rows below `cursor` are sent. Changes of those rows
    // wait in `deferred` and follow the load, as they would follow a load sent at once; rows at
    // or above it go out as they are when the load reaches them.
    bool loading = false;
    std::uint64_t cursor = 0;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> deferred;
    std::size_t deferredBytes = 0;
};

// Changes that may wait behind one client's paced loads; past it its loads stop waiting for the
// receiver, so one that has stopped reading meets the router's queue cap instead of being held here.
constexpr std::size_t kMaxDeferredBytes = std::size_t{16} << 20;

using SubKey = std::pair<std::string, std::uint32_t>;

// One client's loads under way, in the order they began: they go out one after the other, and
// while its reader has no room they cost nothing but one question a turn.
struct ClientLoads {
    std::deque<SubKey> queue;
    std::size_t deferredBytes = 0; // changes waiting behind them
    bool unpaced = false;          // too many changes waited: the rest goes without waiting for room
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> IdBody(std::uint32_t id)
{
    std::vector<std::uint8_t> b;
    Put32(b, id);
    return b;
}

std::string Trim(std::string s)
{
    const auto a = s.find_first_not_of(" \r");
    const auto b = s.find_last_not_of(" \r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// A seed cell's text: "\\n" stands for a line feed (a tab-separated line cannot hold one).
std::string Unescape(const std::string& cell)
{
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of replace in a loop.
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += cell[i];
        }
    }
    return out;
}

// Reads "44c"-style texts from a request body.
struct In {
    const std::uint8_t* p;
    std::uint32_t n;
    std::uint32_t pos = 0;
    bool U32(std::uint32_t& v)
    {
        if (n - pos < 4 || pos > n) return false;
        v = p[pos] | p[pos + 1] << 8 | p[pos + 2] << 16 | static_cast<std::uint32_t>(p[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool U8(std::uint8_t& v)
    {
        if (pos >= n) return false;
        v = p[pos++];
        return true;
    }
    bool Text(std::string& s)
    {
        const std::uint8_t* end = pos < n ? static_cast<const std::uint8_t*>(std::memchr(p + pos, 0, n - pos)) : nullptr;
        if (!end) return false;
        s.assign(reinterpret_cast<const char*>(p + pos), static_cast<std::size_t>(end - (p + pos)));
        pos = static_cast<std::uint32_t>(end - p) + 1;
        return true;
    }
};

} // namespace

std::string DataServer::SeedTime(const std::string& cell, std::int64_t startSeconds)
{
    const bool moment = cell.rfind("now", 0) == 0;
    const bool date = cell.rfind("today", 0) == 0;
    if (!moment && !date) return cell;
    const std::string rest = cell.substr(moment ? 3 : 5);
    std::int64_t shift = 0;
    if (!rest.empty()) {
        const int sign = rest[0] == '-' ? -1 : rest[0] == '+' ? 1 : 0;
        unsigned h = 0, m = 0, sec = 0, days = 0;
        char tail = 0;
        if (sign == 0) return cell;
        if (moment && std::sscanf(rest.c_str() + 1, "%u:%u:%u%c", &h, &m, &sec, &tail) == 3)
            shift = sign * static_cast<std::int64_t>(h * 3600 + m * 60 + sec);
        else if (char unit = 0; date && std::sscanf(rest.c_str() + 1, "%u%c%c", &days, &unit, &tail) == 2 && unit == 'd')
            shift = sign * static_cast<std::int64_t>(days) * 86400;
        else
            return cell;
    }
    std::time_t at = static_cast<std::time_t>(startSeconds);
    std::tm tm{};
    if (date) {
        // Calendar days, so a change of the clocks never moves the date.
        localtime_r(&at, &tm);
        tm.tm_hour = 12, tm.tm_min = tm.tm_sec = 0;
        tm.tm_mday += static_cast<int>(shift / 86400);
        tm.tm_isdst = -1;
        at = std::mktime(&tm);
        localtime_r(&at, &tm);
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    } else {
        at += static_cast<std::time_t>(shift);
        localtime_r(&at, &tm);
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string DataServer::SeedYear(const std::string& cell, std::int64_t startSeconds)
{
    if (cell.rfind("year", 0) != 0) return cell;
    std::size_t pos = 4;
    int shift = 0;
    if (pos < cell.size() && (cell[pos] == '+' || cell[pos] == '-')) {
        const int sign = cell[pos] == '-' ? -1 : 1;
        std::size_t digits = ++pos;
        while (pos < cell.size() && pos - digits < 4 && std::isdigit(static_cast<unsigned char>(cell[pos]))) ++pos;
        if (pos == digits) return cell;
        shift = sign * std::atoi(cell.substr(digits, pos - digits).c_str());
    }
    if (pos >= cell.size() || cell[pos] != '/') return cell;
    const std::time_t at = static_cast<std::time_t>(startSeconds);
    std::tm tm{};
    localtime_r(&at, &tm);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", tm.tm_year + 1900 + shift);
    return year + cell.substr(pos);
}

struct DataServer::Impl {
    std::string dataDir;
    std::int64_t loadedAt = static_cast<std::int64_t>(std::time(nullptr));
    mutable std::recursive_mutex mutex;
    Sender sender;
    std::map<std::string, Table> tables; // by layout name
    std::map<SubKey, Subscription> subs;
    std::unordered_map<std::string, std::size_t> subCount; // subscriptions by client
    std::vector<SubKey> pendingLoads;
    std::map<std::string, ClientLoads> loads; // clients with loads under way
    std::string pumpedFirst;                  // the client served first in the last turn

    std::thread loadThread;
    std::mutex loadMutex;
    std::condition_variable loadWake;
    bool loadStop = false;
    std::size_t loadCursor = 0;

    // Tables by the names callers use (a layout look-up compares every name); the tables are made
    // once, so the pointers stay valid.
    std::unordered_map<std::string, Table*, Table::NameHash, std::equal_to<>> tableOf;

    // The last table found for a name of each length and ends: found again by one comparison.
    struct RecentTable {
        std::string name;
        Table* table = nullptr;
        bool set = false;
    };
    std::array<RecentTable, 64> recentTables;

    Table* FindTable(const std::string& name)
    {
        const std::size_t slot =
            (name.size() * 31 + (name.empty() ? 0 : static_cast<unsigned char>(name.front()) * 7u +
                                                        static_cast<unsigned char>(name.back()))) %
            recentTables.size();
        RecentTable& recent = recentTables[slot];
        if (recent.set && recent.name == name) return recent.table;
        Table* t = FindTableByName(name);
        recent = {name, t, true};
        return t;
    }

    Table* FindTableByName(const std::string& name)
    {
        if (const auto found = tableOf.find(name); found != tableOf.end()) return found->second;
        const TableLayout* layout = FindTableLayout(name);
        Table* t = nullptr;
        if (layout)
            if (auto it = tables.find(std::string(layout->name)); it != tables.end()) t = &it->second;
        tableOf.emplace(name, t);
        return t;
    }

    void Send(const std::string& client, std::uint16_t type, std::vector<std::uint8_t> body)
    {
        if (sender) sender(client, type, std::move(body));
    }

    // The ids of the rows whose column holds the wire bytes, in id order; null when none does.
    const std::set<std::uint32_t>* Lookup(Table& t, int column, const std::string& wire)
    {
        auto [index, fresh] = t.index.try_emplace(column);
        if (fresh)
            for (const auto& [id, row] : t.rows) index->second[row[static_cast<std::size_t>(column)]].insert(id);
        const auto found = index->second.find(wire);
        return found == index->second.end() ? nullptr : &found->second;
    }

    // Calls fn(id, row) for each row whose column equals the text (its text form), in id order.
    template <class F> void ForEachMatch(Table& t, const std::string& column, const std::string& value, F&& fn)
    {
        const int key = t.Column(column);
        if (key < 0) return;
        if (key == 0) { // by id: one look-up
            const auto it = t.rows.find(static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
            if (it != t.rows.end()) fn(it->first, it->second);
            return;
        }
        if (const std::set<std::uint32_t>* ids = Lookup(t, key, ds::Encode(t.types[static_cast<std::size_t>(key)], value)))
            for (const std::uint32_t id : *ids) fn(id, t.rows.at(id));
    }

    // Keeps the indexes in step with a row that changed from `before` to `after` (either may be
    // null: added, deleted). Called before anyone is told, since telling may look rows up.
    static void Reindex(Table& t, std::uint32_t id, const Row* before, const Row* after)
    {
        ++t.changes;
        bool keyed = !before || !after;
        if (keyed) t.rowsStamp = t.changes;
        if (t.stampRows) {
            if (after) t.rowStamp[id] = t.changes;
            else t.rowStamp.erase(id); // gone: rowsStamp moved
        }
        for (auto& [column, byValue] : t.index) {
            const std::size_t c = static_cast<std::size_t>(column);
            if (before && after && (*before)[c] == (*after)[c]) continue;
            keyed = true;
            if (before) {
                const auto found = byValue.find((*before)[c]);
                if (found != byValue.end() && found->second.erase(id) && found->second.empty()) byValue.erase(found);
            }
            if (after) byValue[(*after)[c]].insert(id);
        }
        if (keyed) ++t.keyChanges;
    }

    // Reindex for a row changed in place: `replaced` holds (column, value before) of each column
    // written, the first of a column its value before the change.
    static void ReindexReplaced(Table& t, std::uint32_t id, const std::vector<std::pair<int, std::string>>& replaced,
                                const Row& after)
    {
        ++t.changes;
        if (t.stampRows) t.rowStamp[id] = t.changes;
        bool keyed = false;
        for (auto& [column, byValue] : t.index) {
            const std::string* before = nullptr;
            for (const auto& [c, old] : replaced)
                if (c == column) {
                    before = &old;
                    break;
                }
            const std::size_t c = static_cast<std::size_t>(column);
            if (!before || *before == after[c]) continue;
            keyed = true;
            const auto found = byValue.find(*before);
            if (found != byValue.end() && found->second.erase(id) && found->second.empty()) byValue.erase(found);
            byValue[after[c]].insert(id);
        }
        if (keyed) ++t.keyChanges;
    }

    // Whether a subscription of the table bounds its rows by keys (a change may move a row into or
    // out of its range).
    bool Bounded(const Table& t) const
    {
        for (const auto& [key, s] : subs)
            if (s.table == &t && (!s.lower.empty() || !s.upper.empty())) return true;
        return false;
    }

    // Fanout of a row changed in place of a table no subscription bounds (every one it reaches
    // keeps the row) and that no summary follows.
    void FanoutUpdate(Table& t, std::uint32_t id, const Row& after)
    {
        for (auto& [key, s] : subs) {
            if (s.table != &t) continue;
            if (!s.loaded && !(s.loading && id < s.cursor && s.kind != 2)) continue;
            Tell(s, kUpdate, RowBody(s, id, after));
        }
    }

    template <class Values> Row MakeRow(Table& t, const Values& values, std::uint32_t id)
    {
        // Each value finds its column once; of two names of one column the later one counts.
        std::vector<std::string_view> given(t.types.size());
        std::vector<char> has(t.types.size(), 0);
        bool rev = false;
        for (const auto& [name, value] : values) {
            const int c = t.Column(name);
            if (c < 0) continue;
            given[static_cast<std::size_t>(c)] = value;
            has[static_cast<std::size_t>(c)] = 1;
            rev = rev || std::string_view(name) == "rev";
        }
        if (t.emptyRow.size() != t.types.size()) {
            t.emptyRow.clear();
            for (const ds::ColumnType& type : t.types) t.emptyRow.push_back(ds::Encode(type, {}));
        }
        Row row(t.types.size());
        for (std::size_t c = 0; c < t.types.size(); ++c) row[c] = has[c] ? ds::Encode(t.types[c], given[c]) : t.emptyRow[c];
        row[0] = ds::Encode(t.types[0], std::to_string(id));
        if (!rev) row[1] = ds::Encode(t.types[1], "1");
        return row;
    }

    bool InRange(const Subscription& s, const Row& row) const
    {
        auto check = [&](const std::vector<std::string>& parts, int outsideSign) {
            const std::size_t n = std::min(parts.size(), s.keys.size());
            for (std::size_t i = 0; i < n; ++i) {
                const int k = s.keys[i];
                const int c = ds::CompareToBound(s.table->types[static_cast<std::size_t>(k)], row[static_cast<std::size_t>(k)], parts[i]);
                if (c == outsideSign) return false;
                if (c != 0) return true;
            }
            return true;
        };
        return (s.lower.empty() || check(s.lower, -1)) && (s.upper.empty() || check(s.upper, 1));
    }

    std::vector<std::uint8_t> RowBody(const Subscription& s, std::uint32_t rowId, const Row& row) const
    {
        std::size_t size = 8;
        for (int f : s.fields) size += row[static_cast<std::size_t>(f)].size();
        std::vector<std::uint8_t> b(size);
        std::uint8_t* out = b.data();
        for (const std::uint32_t v : {s.id, rowId})
            for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(v >> (8 * i));
        for (int f : s.fields) {
            const std::string& cell = row[static_cast<std::size_t>(f)];
            if (!cell.empty()) std::memcpy(out, cell.data(), cell.size());
            out += cell.size();
        }
        return b;
    }

    // Tells every loaded Dynamic subscription of the table that a row changed from `before` to
    // `after` (either may be null: added, deleted).
    void Fanout(Table& t, std::uint32_t id, const Row* before, const Row* after)
    {
        for (auto& [key, s] : subs) {
            if (s.table != &t) continue;
            // Not yet loaded: the load sends the row as it is then; a Static read (kind 2) is a
            // one-time copy and hears of no change.
            if (!s.loaded && !(s.loading && id < s.cursor && s.kind != 2)) continue;
            const bool was = before && InRange(s, *before);
            const bool is = after && InRange(s, *after);
            if (was && is) Tell(s, kUpdate, RowBody(s, id, *after));
            else if (was) Tell(s, kDelete, RowBody(s, id, *before));
            else if (is) Tell(s, kAdd, RowBody(s, id, *after));
        }
        if (&t == quotes) SyncLevels(id, before, after);
    }

    // The "Aggregate" table is the trading server's summary of the order books: one row per
    // instrument, side and price with the summed quantity of the ordinary orders (catalyst 1) at
    // that price. It follows every change of "Quote", whoever makes it.
    struct QuoteColumns {
        int moment = -1, type = -1, issueID = -1, issueName = -1, lstg = -1, price = -1, qty = -1, catalyst = -1;
    } quoteCol, aggCol;
    Table* quotes = nullptr;
    Table* aggregate = nullptr;
    Row aggEmpty; // an aggregate row of empty values, the start of each level's row

    void BindAggregate()
    {
        quotes = FindTable("Quote");
        aggregate = FindTable("Aggregate");
        if (!quotes || !aggregate) {
            quotes = nullptr;
            return;
        }
        auto bind = [](Table& t, QuoteColumns& c) {
            c.moment = FindColumnLayout(*t.layout, "moment");
            c.type = FindColumnLayout(*t.layout, "type");
            c.issueID = FindColumnLayout(*t.layout, "issueID");
            c.issueName = FindColumnLayout(*t.layout, "issue_name");
            c.lstg = FindColumnLayout(*t.layout, "lstg");
            c.price = FindColumnLayout(*t.layout, "price");
            c.qty = FindColumnLayout(*t.layout, "qty");
            c.catalyst = FindColumnLayout(*t.layout, "catalyst");
        };
        bind(*quotes, quoteCol);
        bind(*aggregate, aggCol);
    }

    // A price level of the books: instrument, side and price, as wire bytes.
    using LevelKey = std::tuple<std::string, std::string, std::string>;
    // The ordinary orders (catalyst 1, side 'A' or 'B') of each level, kept in step with "Quote",
    // so that a change re-sums only the levels it touches.
    std::map<LevelKey, std::set<std::uint32_t>> levelQuotes;
    std::string catalystOne; // catalyst 1 as wire bytes

    static const std::string& At(const Row& r, int c) { return r[static_cast<std::size_t>(c)]; }

    // The level a quote counts in; none for a quote that is no ordinary order. With `replaced`
    // (column, value before) of a row changed in place: the level it counted in before the change.
    std::optional<LevelKey> LevelOf(const Row& row, const std::vector<std::pair<int, std::string>>* replaced = nullptr)
    {
        if (catalystOne.empty())
            catalystOne = ds::Encode(quotes->types[static_cast<std::size_t>(quoteCol.catalyst)], "1");
        auto at = [&](int c) -> const std::string& {
            if (replaced)
                for (const auto& [column, old] : *replaced)
                    if (column == c) return old; // the first of a column is its value before
            return At(row, c);
        };
        if (at(quoteCol.catalyst) != catalystOne) return std::nullopt;
        const std::string& side = at(quoteCol.type);
        if (side != "A" && side != "B") return std::nullopt;
        return LevelKey{at(quoteCol.issueName), side, at(quoteCol.price)};
    }

    // A quote changed from `before` to `after` (either may be null): the levels it left and
    // entered are summed again.
    void SyncLevels(std::uint32_t id, const Row* before, const Row* after)
    {
        SyncLevels(id, before ? LevelOf(*before) : std::nullopt, after);
    }

    // The same with the level it left (none: it counted in none).
    void SyncLevels(std::uint32_t id, const std::optional<LevelKey>& was, const Row* after)
    {
        const std::optional<LevelKey> is = after ? LevelOf(*after) : std::nullopt;
        // The levels' quotes found once: the sums below need not look them up again.
        const std::set<std::uint32_t>* wasIds = nullptr;
        if (was) {
            auto found = levelQuotes.find(*was);
            if (found != levelQuotes.end()) {
                if (found->second.erase(id) && found->second.empty()) levelQuotes.erase(found);
                else wasIds = &found->second;
            }
        }
        const std::set<std::uint32_t>* isIds = nullptr;
        if (is) {
            auto& ids = levelQuotes[*is];
            ids.insert(id);
            isIds = &ids;
        }
        if (was) SyncLevel(*was, true, id, after, is == was ? isIds : wasIds, is != was && !wasIds);
        if (is && is != was) SyncLevel(*is, true, id, after, isIds);
    }

    // A whole number of a decimal column as its text form reads with strtoull (the integer digits),
    // straight from the digits when the column is unsigned.
    static unsigned long long WholeOf(const ds::ColumnType& type, const std::string& wire)
    {
        if (type.letter != 'd' || type.size <= 0 || type.size > 19 || type.scale < 0 || type.scale > type.size ||
            static_cast<int>(wire.size()) < type.BcdBytes())
            return std::strtoull(ds::Decode(type, wire).c_str(), nullptr, 10);
        unsigned long long v = 0;
        const int digits = type.size - type.scale;
        for (int i = 0; i < digits; ++i) {
            const unsigned char b = static_cast<unsigned char>(wire[static_cast<std::size_t>(i / 2)]);
            const unsigned d = i % 2 == 0 ? b >> 4 : b & 0x0F;
            if (d > 9) return std::strtoull(ds::Decode(type, wire).c_str(), nullptr, 10);
            v = v * 10 + d;
        }
        return v;
    }

    // Brings one level's "Aggregate" row in line with its quotes: made, changed or removed.
    // `changed` is the quote just changed, read from `row` (the table may not hold it yet).
    // `known`: the level's quotes when the caller has them at hand; `gone`: the level is known to
    // have none left (else they are looked up).
    void SyncLevel(const LevelKey& key, bool tell, std::uint32_t changed = 0, const Row* row = nullptr,
                   const std::set<std::uint32_t>* known = nullptr, bool gone = false)
    {
        const auto& [issueWire, side, priceWire] = key;
        const ds::ColumnType& qtyType = quotes->types[static_cast<std::size_t>(quoteCol.qty)];
        const Row* first = nullptr; // a quote of the level, for its instrument fields
        const std::string* latest = nullptr; // the level's latest moment (wire bytes compare in time order)
        unsigned long long qty = 0;
        if (!known && !gone)
            if (const auto ids = levelQuotes.find(key); ids != levelQuotes.end()) known = &ids->second;
        if (known)
            for (const std::uint32_t id : *known) {
                const Row* quote = id == changed ? row : nullptr;
                if (!quote) {
                    const auto it = quotes->rows.find(id);
                    if (it == quotes->rows.end()) continue;
                    quote = &it->second;
                }
                if (!quote) continue;
                const unsigned long long q = WholeOf(qtyType, At(*quote, quoteCol.qty));
                if (q == 0) continue;
                if (!first) first = quote;
                qty += q;
                const std::string& m = At(*quote, quoteCol.moment);
                if (!latest || latest->empty() || MomentLater(m, *latest)) latest = &m;
            }
        const std::string moment = latest ? *latest : std::string();
        std::uint32_t existing = 0;
        if (const std::set<std::uint32_t>* ids = Lookup(*aggregate, aggCol.issueName, issueWire))
            for (const std::uint32_t id : *ids) {
                const Row& agg = aggregate->rows.at(id);
                if (At(agg, aggCol.type) == side && At(agg, aggCol.price) == priceWire) existing = id;
            }
        if (!first) {
            if (!existing) return;
            auto it = aggregate->rows.find(existing);
            const Row before = std::move(it->second);
            aggregate->rows.erase(it);
            Reindex(*aggregate, existing, &before, nullptr);
            if (tell) Fanout(*aggregate, existing, &before, nullptr);
            return;
        }
        if (aggEmpty.empty())
            for (const ds::ColumnType& type : aggregate->types) aggEmpty.push_back(ds::Encode(type, {}));
        Row level = aggEmpty;
        auto put = [&](int c, const std::string& wire) { level[static_cast<std::size_t>(c)] = wire; };
        put(aggCol.moment, moment);
        put(aggCol.type, side);
        put(aggCol.issueID, At(*first, quoteCol.issueID));
        put(aggCol.issueName, issueWire);
        put(aggCol.lstg, At(*first, quoteCol.lstg));
        put(aggCol.price, priceWire);
        put(aggCol.qty, ds::Encode(aggregate->types[static_cast<std::size_t>(aggCol.qty)], std::to_string(qty)));
        if (!existing) {
            const std::uint32_t id = aggregate->nextId++;
            put(0, ds::Encode(aggregate->types[0], std::to_string(id)));
            put(1, ds::Encode(aggregate->types[1], "1"));
            auto [it, ok] = aggregate->rows.emplace(id, std::move(level));
            Reindex(*aggregate, id, nullptr, &it->second);
            if (tell) Fanout(*aggregate, id, nullptr, &it->second);
            return;
        }
        Row& old = aggregate->rows[existing];
        put(0, old[0]);
        put(1, old[1]);
        if (level == old) return;
        ds::Increment(aggregate->types[1], level[1]);
        const Row before = std::move(old);
        old = std::move(level);
        Reindex(*aggregate, existing, &before, &old);
        aggregate->rowsStamp = aggregate->changes; // the level's row written whole
        if (tell) Fanout(*aggregate, existing, &before, &old);
    }

    // Time wire bytes: year (2 bytes, little-endian), then month .. centisecond.
    static bool MomentLater(const std::string& a, const std::string& b)
    {
        auto key = [](const std::string& w) {
            std::string k;
            if (w.size() >= 2) k = {w[1], w[0]};
            if (w.size() > 2) k += w.substr(2);
            return k;
        };
        return key(a) > key(b);
    }

    // Builds the levels from the whole "Quote" table again and brings every "Aggregate" row in
    // line (at the start and after "Quote" or "Aggregate" were replaced whole).
    void SyncAllAggregates(bool tell)
    {
        if (!quotes) return;
        levelQuotes.clear();
        for (const auto& [id, row] : quotes->rows)
            if (const std::optional<LevelKey> key = LevelOf(row)) levelQuotes[*key].insert(id);
        std::set<LevelKey> keys;
        for (const auto& [key, ids] : levelQuotes) keys.insert(key);
        std::vector<std::uint32_t> stale; // rows of no level (or of a level twice)
        std::set<LevelKey> seen;
        for (const auto& [id, row] : aggregate->rows) {
            const LevelKey key{At(row, aggCol.issueName), At(row, aggCol.type), At(row, aggCol.price)};
            if (!keys.count(key) || !seen.insert(key).second) stale.push_back(id);
        }
        for (const std::uint32_t id : stale) {
            auto it = aggregate->rows.find(id);
            const Row before = std::move(it->second);
            aggregate->rows.erase(it);
            Reindex(*aggregate, id, &before, nullptr);
            if (tell) Fanout(*aggregate, id, &before, nullptr);
        }
        for (const LevelKey& key : keys) SyncLevel(key, tell);
    }

    void LoadSeed(Table& t, const std::string& path, std::vector<RowValues>* out)
    {
        std::ifstream in(path);
        if (!in) return;
        std::string line;
        std::vector<std::string> header;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> cells = Split(line, '\t');
            if (header.empty()) {
                for (auto& h : cells) header.push_back(Trim(h));
                continue;
            }
            RowValues v;
            for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) {
                const int c = FindColumnLayout(*t.layout, header[i]);
                const bool time = c >= 0 && t.types[static_cast<std::size_t>(c)].letter == 't';
                const std::string cell = SeedYear(cells[i], loadedAt);
                v[header[i]] = time ? SeedTime(cell, loadedAt) : Unescape(cell);
            }
            if (out) out->push_back(std::move(v));
            else AddRowLocked(t, v, false);
        }
    }

    template <class Values> std::uint32_t AddRowLocked(Table& t, const Values& values, bool tell)
    {
        std::uint32_t id = t.nextId;
        // The id given (the last "id" of the values).
        std::string_view given;
        bool hasId = false;
        for (const auto& [name, value] : values)
            if (std::string_view(name) == "id") given = value, hasId = true;
        if (hasId && !given.empty()) id = static_cast<std::uint32_t>(std::stoul(std::string(given)));
        if (id == 0 || t.rows.count(id)) return 0;
        auto [it, ok] = t.rows.emplace(id, MakeRow(t, values, id));
        t.nextId = std::max(t.nextId, id + 1);
        Reindex(t, id, nullptr, &it->second);
        if (tell) Fanout(t, id, nullptr, &it->second);
        return id;
    }

    // A change for a subscription: now, or after its load when the load is under way.
    void Tell(Subscription& s, std::uint16_t type, std::vector<std::uint8_t> body)
    {
        if (!s.loading) {
            Send(s.client, type, std::move(body));
            return;
        }
        const std::size_t bytes = body.size() + 16;
        s.deferredBytes += bytes;
        s.deferred.emplace_back(type, std::move(body));
        ClientLoads& client = loads[s.client];
        client.deferredBytes += bytes;
        if (client.deferredBytes > kMaxDeferredBytes) client.unpaced = true;
    }

    // Forgets a subscription and what it had waiting.
    std::map<SubKey, Subscription>::iterator EraseSub(std::map<SubKey, Subscription>::iterator it)
    {
        ForgetDeferred(it->second);
        if (auto n = subCount.find(it->first.first); n != subCount.end() && --n->second == 0) subCount.erase(n);
        return subs.erase(it);
    }

    void ForgetDeferred(Subscription& s)
    {
        if (!s.deferredBytes) return;
        if (auto c = loads.find(s.client); c != loads.end()) c->second.deferredBytes -= std::min(c->second.deferredBytes, s.deferredBytes);
        s.deferredBytes = 0;
    }

    // Announces the load (BEGIN with the rows it brings) and starts it at the first row.
    void BeginLoad(const SubKey& key, Subscription& s)
    {
        std::size_t count = 0;
        if (s.lower.empty() && s.upper.empty()) count = s.table->rows.size();
        else
            for (const auto& r : s.table->rows) count += InRange(s, r.second) ? 1 : 0;
        std::vector<std::uint8_t> begin = IdBody(s.id);
        Put32(begin, static_cast<std::uint32_t>(count));
        begin.insert(begin.end(), s.table->layout->name.begin(), s.table->layout->name.end());
        begin.push_back(0);
        Send(s.client, kBegin, std::move(begin));
        s.loading = true;
        s.cursor = 0;
        ForgetDeferred(s);
        s.deferred.clear();
        auto& queue = loads[key.first].queue;
        if (std::find(queue.begin(), queue.end(), key) == queue.end()) queue.push_back(key);
    }

    // The load's end, then the changes that waited for it.
    void EndLoad(Subscription& s)
    {
        Send(s.client, kReplEnd, IdBody(s.id));
        Send(s.client, kSynchronized, IdBody(s.id));
        s.loading = false;
        s.loaded = true;
        auto deferred = std::move(s.deferred);
        s.deferred.clear();
        ForgetDeferred(s);
        for (auto& [type, body] : deferred) Send(s.client, type, std::move(body));
    }

    void ReplaceRows(Table& t, std::map<std::uint32_t, Row> fresh)
    {
        std::vector<Subscription*> live;
        for (auto& [key, s] : subs)
            if (s.table == &t && s.loaded) live.push_back(&s);
        for (Subscription* s : live) Send(s->client, kReplBegin, IdBody(s->id));
        for (const auto& [id, row] : t.rows) {
            auto f = fresh.find(id);
            if (f == fresh.end()) Fanout(t, id, &row, nullptr);
            else if (f->second != row) Fanout(t, id, &row, &f->second);
        }
        for (const auto& [id, row] : fresh)
            if (!t.rows.count(id)) Fanout(t, id, nullptr, &row);
        for (Subscription* s : live) Send(s->client, kReplEnd, IdBody(s->id));
        t.rows = std::move(fresh);
        ++t.changes;
        ++t.keyChanges;
        t.rowsStamp = t.changes;
        t.index.clear(); // rebuilt at the next look-up
        t.rowStamp.clear(); // rowsStamp moved
        t.nextId = t.rows.empty() ? 1 : t.rows.rbegin()->first + 1;
        if (&t == quotes) SyncAllAggregates(true);
    }

    bool Bump(Table& t, int column, std::uint32_t id)
    {
        auto it = t.rows.find(id);
        if (it == t.rows.end()) return false;
        const Row before = it->second;
        ds::Increment(t.types[static_cast<std::size_t>(column)], it->second[static_cast<std::size_t>(column)]);
        ds::Increment(t.types[1], it->second[1]);
        Reindex(t, id, &before, &it->second);
        t.Touch(column);
        t.Touch(1);
        Fanout(t, id, &before, &it->second);
        return true;
    }

    // Updates the next row of the table in turn; false when it has none.
    bool BumpNext(Table& t, int column)
    {
        if (t.rows.empty()) return false;
        auto it = t.rows.lower_bound(static_cast<std::uint32_t>(loadCursor));
        if (it == t.rows.end()) it = t.rows.begin();
        loadCursor = it->first + 1;
        return Bump(t, column, it->first);
    }
};

DataServer::DataServer(const std::string& dataDir) : impl_(std::make_unique<Impl>())
{
    static std::atomic<std::uint64_t> made{0};
    id_ = ++made;
    impl_->dataDir = dataDir;
    for (const TableLayout& layout : TableLayouts()) {
        Table& t = impl_->tables[std::string(layout.name)];
        t.layout = &layout;
        for (const ColumnLayout& c : layout.columns) t.types.push_back(ds::ParseFormat(c.format));
        t.columnStamp.assign(t.types.size(), 0);
        if (!dataDir.empty()) impl_->LoadSeed(t, dataDir + "/" + std::string(layout.name) + ".tsv", nullptr);
    }
    impl_->BindAggregate();
    impl_->SyncAllAggregates(false);
}

DataServer::~DataServer()
{
    StopLoad();
}

void DataServer::SetSender(Sender sender)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->sender = std::move(sender);
}

std::vector<std::uint8_t> DataServer::SchemeReply() const
{
    std::vector<std::uint8_t> b;
    auto text = [&](std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    };
    Put32(b, 1);
    Put32(b, static_cast<std::uint32_t>(TableLayouts().size()));
    for (const TableLayout& t : TableLayouts()) {
        text(t.name);
        Put32(b, static_cast<std::uint32_t>(t.columns.size()));
        for (const ColumnLayout& c : t.columns) {
            text(c.name);
            text(c.format);
        }
    }
    return b;
}

std::string DataServer::HandleOpen(const std::string& client, const std::uint8_t* body, std::uint32_t length)
{
    In in{body, length};
    std::uint32_t id = 0, flags = 0;
    std::uint8_t kind = 0;
    std::string table, fields, keys, lower, upper;
    if (!in.U32(id) || !in.U8(kind) || !in.Text(table) || !in.Text(fields) || !in.Text(keys) || !in.Text(lower) ||
        !in.Text(upper) || !in.U32(flags))
        return "bad open request";
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return "unknown table " + table;
    Subscription s;
    s.client = client;
    s.id = id;
    s.kind = kind;
    s.table = t;
    if (Trim(fields).empty()) {
        for (std::size_t c = 1; c < t->types.size(); ++c) s.fields.push_back(static_cast<int>(c));
    } else {
        for (const std::string& f : Split(fields, ',')) {
            const int c = FindColumnLayout(*t->layout, Trim(f));
            if (c < 0) return "unknown field " + Trim(f);
            s.fields.push_back(c);
        }
    }
    if (!Trim(keys).empty()) {
        for (const std::string& k : Split(keys, ',')) {
            const int c = FindColumnLayout(*t->layout, Trim(k));
            if (c < 0) return "unknown key " + Trim(k);
            s.keys.push_back(c);
        }
    }
    if (!lower.empty()) s.lower = Split(lower, '\x01');
    if (!upper.empty()) s.upper = Split(upper, '\x01');
    // A reopen under the same id replaces the old subscription; a new one must fit the client's bound.
    const SubKey key{client, id};
    auto old = impl_->subs.find(key);
    if (old != impl_->subs.end()) {
        impl_->ForgetDeferred(old->second);
        old->second = std::move(s);
    } else {
        std::size_t& count = impl_->subCount[client];
        if (count >= kMaxSubscriptions) return kTextTooManySubscriptions;
        ++count;
        impl_->subs.emplace(key, std::move(s));
    }
    impl_->pendingLoads.push_back(key);
    return {};
}

void DataServer::SendPendingLoads()
{
    StartPendingLoads();
    PumpLoads(SIZE_MAX, {});
}

void DataServer::StartPendingLoads()
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto pending = std::move(impl_->pendingLoads);
    impl_->pendingLoads.clear();
    for (const auto& key : pending) {
        auto it = impl_->subs.find(key);
        if (it == impl_->subs.end() || it->second.loaded || it->second.loading) continue;
        impl_->BeginLoad(key, it->second);
    }
}

DataServer::Pumped DataServer::PumpLoads(std::size_t maxRows, const std::function<bool(const std::string&)>& hasRoom)
{
    // Room is asked for every so many rows: often enough to keep to the window, seldom enough to
    // cost nothing beside the rows.
    constexpr std::size_t kRoomStep = 256;
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto& loads = impl_->loads;
    // Each turn starts after the client served first in the last one, so every reader gets its part.
    std::vector<std::string> order;
    order.reserve(loads.size());
    for (auto it = loads.upper_bound(impl_->pumpedFirst); it != loads.end(); ++it) order.push_back(it->first);
    for (auto it = loads.begin(); it != loads.end() && order.size() < loads.size(); ++it) order.push_back(it->first);
    bool first = true;
    for (const std::string& client : order) {
        if (!maxRows) break;
        auto cit = loads.find(client);
        if (cit == loads.end()) continue;
        if (first) impl_->pumpedFirst = client;
        first = false;
        ClientLoads& cl = cit->second;
        std::size_t step = 0;
        bool full = false;
        while (!cl.queue.empty() && maxRows && !full) {
            auto it = impl_->subs.find(cl.queue.front());
            if (it == impl_->subs.end() || !it->second.loading) { // closed, or replaced by a reopen not yet begun
                cl.queue.pop_front();
                continue;
            }
            Subscription& s = it->second;
            const auto& rows = s.table->rows;
            auto r = rows.lower_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(s.cursor, UINT32_MAX)));
            if (s.cursor > UINT32_MAX) r = rows.end();
            for (; r != rows.end() && maxRows; ++r, --maxRows, ++step) {
                if (hasRoom && !cl.unpaced && step % kRoomStep == 0 && !hasRoom(s.client)) {
                    full = true;
                    break;
                }
                if (impl_->InRange(s, r->second)) impl_->Send(s.client, kAdd, impl_->RowBody(s, r->first, r->second));
                s.cursor = std::uint64_t{r->first} + 1;
            }
            if (r != rows.end()) break;
            cl.queue.pop_front();
            impl_->EndLoad(s);
            if (s.kind == 2) impl_->EraseSub(it); // Static: a one-time read
        }
        if (cl.queue.empty()) loads.erase(cit);
    }
    if (loads.empty()) return Pumped::Done;
    return maxRows == 0 ? Pumped::More : Pumped::Waiting;
}

void DataServer::HandleClose(const std::string& client, const std::uint8_t* body, std::uint32_t length)
{
    In in{body, length};
    std::uint32_t id = 0;
    if (!in.U32(id)) return;
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    if (auto it = impl_->subs.find({client, id}); it != impl_->subs.end()) impl_->EraseSub(it);
}

void DataServer::DropClient(const std::string& client)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    for (auto it = impl_->subs.lower_bound({client, 0}); it != impl_->subs.end() && it->first.first == client;)
        it = impl_->EraseSub(it);
    impl_->subCount.erase(client);
    impl_->loads.erase(client);
}

std::uint32_t DataServer::AddRow(const std::string& table, const RowValues& values)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    return t ? impl_->AddRowLocked(*t, values, true) : 0;
}

std::uint32_t DataServer::AddRowTexts(const std::string& table, const ColumnTexts& values)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    return t ? impl_->AddRowLocked(*t, values, true) : 0;
}

template <class Values> bool DataServer::UpdateLocked(const std::string& table, std::uint32_t id, const Values& changes)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return false;
    auto it = t->rows.find(id);
    if (it == t->rows.end()) return false;
    if (!impl_->Bounded(*t)) {
        // Nobody needs the row as it was but the indexes and the order-book summary (the level a
        // quote left): only the values replaced are kept.
        thread_local std::vector<std::pair<int, std::string>> replaced;
        replaced.clear();
        bool rev = false;
        Row& row = it->second;
        for (const auto& [name, value] : changes) {
            const int c = t->Column(name);
            replaced.emplace_back(c, std::string());
            if (c > 0) {
                std::string wire = ds::Encode(t->types[static_cast<std::size_t>(c)], value);
                replaced.back().second = std::move(row[static_cast<std::size_t>(c)]);
                row[static_cast<std::size_t>(c)] = std::move(wire);
            }
            rev = rev || std::string_view(name) == "rev";
        }
        if (!rev) {
            replaced.emplace_back(1, row[1]);
            ds::Increment(t->types[1], row[1]);
        }
        Impl::ReindexReplaced(*t, id, replaced, row);
        for (const auto& [c, old] : replaced) t->Touch(c);
        t->Touch(1);
        impl_->FanoutUpdate(*t, id, row);
        if (t == impl_->quotes) impl_->SyncLevels(id, impl_->LevelOf(row, &replaced), &row);
        return true;
    }
    const Row before = it->second;
    bool rev = false;
    thread_local std::vector<int> touched;
    touched.clear();
    for (const auto& [name, value] : changes) {
        const int c = t->Column(name);
        touched.push_back(c);
        if (c > 0) it->second[static_cast<std::size_t>(c)] = ds::Encode(t->types[static_cast<std::size_t>(c)], value);
        rev = rev || std::string_view(name) == "rev";
    }
    if (!rev) ds::Increment(t->types[1], it->second[1]);
    Impl::Reindex(*t, id, &before, &it->second);
    for (const int c : touched) t->Touch(c);
    t->Touch(1);
    impl_->Fanout(*t, id, &before, &it->second);
    return true;
}

bool DataServer::UpdateRow(const std::string& table, std::uint32_t id, const RowValues& changes)
{
    return UpdateLocked(table, id, changes);
}

bool DataServer::UpdateRowTexts(const std::string& table, std::uint32_t id, const ColumnTexts& changes)
{
    return UpdateLocked(table, id, changes);
}

bool DataServer::DeleteRow(const std::string& table, std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return false;
    auto it = t->rows.find(id);
    if (it == t->rows.end()) return false;
    const Row before = std::move(it->second);
    t->rows.erase(it);
    Impl::Reindex(*t, id, &before, nullptr);
    impl_->Fanout(*t, id, &before, nullptr);
    return true;
}

std::string DataServer::GetValue(const std::string& table, std::uint32_t id, const std::string& column) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return {};
    auto it = t->rows.find(id);
    const int c = t->Column(column);
    if (it == t->rows.end() || c < 0) return {};
    return ds::Decode(t->types[static_cast<std::size_t>(c)], it->second[static_cast<std::size_t>(c)]);
}

std::optional<std::int64_t> DataServer::GetUnits(const std::string& table, std::uint32_t id, const std::string& column,
                                                 int& places) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return std::nullopt;
    const int c = t->Column(column);
    const auto it = t->rows.find(id);
    if (c < 0 || it == t->rows.end()) return std::nullopt;
    const ds::ColumnType& type = t->types[static_cast<std::size_t>(c)];
    const std::string& wire = it->second[static_cast<std::size_t>(c)];
    if ((type.letter != 'd' && type.letter != 's') || type.size <= 0 || type.size > 64 || type.scale < 0 ||
        type.scale > type.size - (type.letter == 's') || static_cast<int>(wire.size()) < type.BcdBytes())
        return std::nullopt;
    // Two digits a byte, the sign digit first when signed (8: not below zero); leading zeros skipped.
    const bool isSigned = type.letter == 's';
    if (isSigned && (static_cast<unsigned char>(wire[0]) >> 4) != 8) return std::nullopt;
    std::int64_t units = 0;
    auto add = [&units](unsigned d) {
        if (d > 9 || units > (std::int64_t{1} << 58)) return false; // no digit, or too many
        units = units * 10 + static_cast<std::int64_t>(d);
        return true;
    };
    const std::size_t digits = static_cast<std::size_t>(type.size);
    for (std::size_t i = 0; i < digits; i += 2) {
        const unsigned b = static_cast<unsigned char>(wire[i / 2]);
        if (units == 0 && i > 0 && b == 0) continue;
        if (!(i == 0 && isSigned) && !add(b >> 4)) return std::nullopt;
        if (i + 1 < digits && !add(b & 0x0F)) return std::nullopt;
    }
    places = type.scale;
    return units;
}

std::vector<std::uint32_t> DataServer::FindRows(const std::string& table, const std::string& column,
                                                const std::string& value) const
{
    return FindRows(table, {{column, value}});
}

std::vector<std::uint32_t> DataServer::FindRows(const std::string& table,
                                                const std::vector<std::pair<std::string, std::string>>& equal) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    std::vector<std::uint32_t> ids;
    Table* t = impl_->FindTable(table);
    if (!t || equal.empty()) return ids;
    // Each value in wire form when it is the text form of its own wire bytes (then the wire bytes
    // compare as the texts do); otherwise the rows' values are read as texts.
    struct Wanted {
        std::size_t column;
        const std::string* text;
        std::string wire;
        bool exact;
    };
    std::vector<Wanted> wanted;
    wanted.reserve(equal.size());
    for (const auto& [name, value] : equal) {
        const int c = t->Column(name);
        if (c < 0) return ids;
        const ds::ColumnType& type = t->types[static_cast<std::size_t>(c)];
        std::string wire = ds::Encode(type, value);
        // A short text without a zero byte is its own wire form but for the end mark; anything else
        // is checked by reading its wire bytes back.
        const bool text = (type.letter == 'c' || type.letter == 'w') && value.size() <= static_cast<std::size_t>(type.size) &&
                          value.find('\0') == std::string::npos;
        const bool exact = text || ds::Decode(type, wire) == value;
        wanted.push_back({static_cast<std::size_t>(c), &value, std::move(wire), exact});
    }
    auto matches = [&](const Row& row) {
        for (const Wanted& w : wanted) {
            const std::string& cell = row[w.column];
            if (w.exact ? cell != w.wire : ds::Decode(t->types[w.column], cell) != *w.text) return false;
        }
        return true;
    };
    // Every column compared gets its index (so KeyChanges counts the changes of those columns).
    for (const Wanted& w : wanted)
        if (w.column > 0) impl_->Lookup(*t, static_cast<int>(w.column), w.wire);
    const Wanted& first = wanted.front();
    if (first.exact && first.column > 0) {
        // By the first column's index.
        if (const std::set<std::uint32_t>* found = impl_->Lookup(*t, static_cast<int>(first.column), first.wire))
            for (const std::uint32_t id : *found)
                if (matches(t->rows.at(id))) ids.push_back(id);
        return ids;
    }
    for (const auto& [id, row] : t->rows)
        if (matches(row)) ids.push_back(id);
    return ids;
}

std::string DataServer::TextForm(const std::string& table, const std::string& column, std::string_view text) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    const int c = t ? t->Column(column) : -1;
    if (c < 0) return {};
    const ds::ColumnType& type = t->types[static_cast<std::size_t>(c)];
    return ds::Decode(type, ds::Encode(type, text));
}

std::size_t DataServer::RowCount(const std::string& table) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    return t ? t->rows.size() : 0;
}

std::map<std::uint32_t, RowValues> DataServer::Select(const std::string& table, const std::string& column,
                                                      const std::string& value,
                                                      const std::vector<std::string>& columns) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    std::map<std::uint32_t, RowValues> out;
    Table* t = impl_->FindTable(table);
    if (!t) return out;
    std::vector<int> wanted;
    if (columns.empty()) {
        for (std::size_t c = 0; c < t->types.size(); ++c) wanted.push_back(static_cast<int>(c));
    } else {
        for (const std::string& name : columns) wanted.push_back(t->Column(name));
    }
    impl_->ForEachMatch(*t, column, value, [&](std::uint32_t id, const Row& row) {
        RowValues& v = out[id];
        for (int c : wanted)
            if (c >= 0)
                v[std::string(t->layout->columns[static_cast<std::size_t>(c)].name)] =
                    ds::Decode(t->types[static_cast<std::size_t>(c)], row[static_cast<std::size_t>(c)]);
    });
    return out;
}

std::vector<DataServer::Selected> DataServer::SelectRows(const std::string& table, const std::string& column,
                                                         const std::string& value,
                                                         const std::vector<std::string>& columns) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    std::vector<Selected> out;
    Table* t = impl_->FindTable(table);
    if (!t) return out;
    std::vector<int> wanted;
    for (const std::string& name : columns) wanted.push_back(t->Column(name));
    impl_->ForEachMatch(*t, column, value, [&](std::uint32_t id, const Row& row) {
        Selected& r = out.emplace_back();
        r.id = id;
        r.values.reserve(wanted.size());
        for (int c : wanted)
            r.values.push_back(c < 0 ? std::string()
                                     : ds::Decode(t->types[static_cast<std::size_t>(c)], row[static_cast<std::size_t>(c)]));
    });
    return out;
}

std::uint64_t DataServer::Changes(const std::string& table) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    return t ? t->changes : 0;
}

std::uint64_t DataServer::Changes(const std::string& table, const std::vector<std::string>& columns) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return 0;
    std::uint64_t last = t->rowsStamp;
    for (const std::string& name : columns) {
        const int c = t->Column(name);
        if (c >= 0) last = std::max(last, t->columnStamp[static_cast<std::size_t>(c)]);
    }
    return last;
}

std::uint64_t DataServer::RowChanges(const std::string& table, std::uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return 0;
    if (!t->stampRows) {
        t->stampRows = true;
        t->rowStampsSince = t->changes;
    }
    std::uint64_t last = std::max(t->rowsStamp, t->rowStampsSince);
    if (const auto found = t->rowStamp.find(id); found != t->rowStamp.end()) last = std::max(last, found->second);
    return last;
}

std::uint64_t DataServer::KeyChanges(const std::string& table) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    return t ? t->keyChanges : 0;
}

std::uint32_t DataServer::NextId(const std::string& table) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    return t ? t->nextId : 0;
}

std::int64_t DataServer::LoadedAt() const
{
    return impl_->loadedAt;
}

void DataServer::Reload(const std::string& table)
{
    std::vector<RowValues> rows;
    {
        std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
        Table* t = impl_->FindTable(table);
        if (!t || impl_->dataDir.empty()) return;
        impl_->LoadSeed(*t, impl_->dataDir + "/" + std::string(t->layout->name) + ".tsv", &rows);
    }
    Reload(table, rows);
}

void DataServer::Reload(const std::string& table, const std::vector<RowValues>& rows)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    if (!t) return;
    std::map<std::uint32_t, Row> fresh;
    std::uint32_t next = 1;
    for (const RowValues& v : rows) {
        auto given = v.find("id");
        std::uint32_t id = given != v.end() && !given->second.empty() ? static_cast<std::uint32_t>(std::stoul(given->second)) : next;
        next = std::max(next, id + 1);
        Row row = impl_->MakeRow(*t, v, id);
        auto old = t->rows.find(id);
        // A row that did not change keeps its revision; a changed one gets the next.
        if (old != t->rows.end() && v.find("rev") == v.end()) {
            row[1] = old->second[1];
            if (row != old->second) ds::Increment(t->types[1], row[1]);
        }
        fresh[id] = std::move(row);
    }
    impl_->ReplaceRows(*t, std::move(fresh));
}

void DataServer::SendError(const std::string& table, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    for (auto& [key, s] : impl_->subs) {
        if (s.table != t) continue;
        std::vector<std::uint8_t> b = IdBody(s.id);
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        impl_->Send(s.client, kError, std::move(b));
    }
}

std::size_t DataServer::SubscriptionCount(const std::string& client) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    if (client.empty()) return impl_->subs.size();
    return static_cast<std::size_t>(std::count_if(impl_->subs.begin(), impl_->subs.end(),
                                                  [&](const auto& e) { return e.first.first == client; }));
}

void DataServer::StartLoad(const std::string& table, const std::string& column, double rowsPerSecond)
{
    StopLoad();
    Table* t = nullptr;
    int c = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
        t = impl_->FindTable(table);
        c = t ? FindColumnLayout(*t->layout, column) : -1;
    }
    if (!t || c < 1 || rowsPerSecond <= 0) return;
    impl_->loadStop = false;
    impl_->loadThread = std::thread([this, t, c, rowsPerSecond] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::uint64_t done = 0;
        std::unique_lock<std::mutex> wait(impl_->loadMutex);
        while (!impl_->loadStop) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const auto due = static_cast<std::uint64_t>(elapsed * rowsPerSecond);
            {
                std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
                for (; done < due; ++done)
                    if (!impl_->BumpNext(*t, c)) break;
            }
            impl_->loadWake.wait_for(wait, std::chrono::milliseconds(5));
        }
    });
}

void DataServer::StopLoad()
{
    {
        std::lock_guard<std::mutex> lock(impl_->loadMutex);
        impl_->loadStop = true;
    }
    impl_->loadWake.notify_all();
    if (impl_->loadThread.joinable()) impl_->loadThread.join();
}

void DataServer::Burst(const std::string& table, const std::string& column, std::size_t count)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Table* t = impl_->FindTable(table);
    const int c = t ? FindColumnLayout(*t->layout, column) : -1;
    if (c < 1) return;
    for (std::size_t i = 0; i < count; ++i)
        if (!impl_->BumpNext(*t, c)) break;
}

} // namespace vorna::sim
