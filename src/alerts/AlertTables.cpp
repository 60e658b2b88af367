/*
 * Turns incoming Data-Server rows into typed alert rows, keeps them in table caches and passes
 * changes to an evaluation sink. The scheme's column format texts decide how fields are read:
 * SchemeFieldType translates them, and AlertRowFormats caches the results that the row
 * constructors share. Those constructors take fields off the RowReader in sequence, so their reads
 * must match the field list their table subscribes with. SetScheme has to come before rows are
 * decoded, or prices, quantities and news texts are not read. AlertRowReader works apart from the
 * caches: SetTag, Open, WaitSynchronized, then HasRow and DataObject.
 */
#include "AlertTables.h"

#include "CodePage.h"
#include "IssueRow.h"
#include "SchemeWrapper.h"
#include "TradeSupport.h"
#include "XHandle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>

using vorna::detail::ReadNarrow;

// ---- scheme look-ups ----------------------------------------------------------------------------

SchemeFieldKind SchemeFieldType(const char* format, std::int32_t size)
{
    // Starts as type -1 with the caller's size, which is what a null, empty or unrecognised format
    // text returns.
    SchemeFieldKind kind;
    kind.size = size;
    if (!format || !*format) return kind;
    switch (format[0]) {
    case 'a':
    case 'c':
    case 'w':
        kind.type = 18;
        kind.size = 1;
        break;
    case 'o':
        kind.type = 20;
        kind.size = 2;
        break;
    case 't':
        kind.type = 14;
        kind.size = 8;
        break;
    case 'i':
    case 'u':
        kind.type = format[0] == 'i' ? 6 : 7;
        // A letter without a number gives size 0; "i4" gives type 6, size 4.
        kind.size = std::atoi(format + 1);
        break;
    case 'd':
    case 's': {
        int digits = 0;
        int decimals = 0;
        // A format without a decimal part, such as "d12", sets only digits, so decimals must start
        // at 0.
        std::sscanf(format + 1, "%d.%d", &digits, &decimals);
        // "d12.4" gives 12 << 16 | 4 = 0xC0004 with size 12; "s12.4" gives 0xC8004, as the added
        // 0x8000 lies above the decimals and below the digits.
        kind.type = static_cast<std::int32_t>((static_cast<std::uint32_t>(digits) << 16) |
                                              static_cast<std::uint32_t>(decimals));
        if (format[0] == 's') kind.type += 0x8000;
        kind.size = digits;
        break;
    }
    default:
        break;
    }
    return kind;
}

const DSSchemeTable* SchemeFindTable(const SchemeWrapper& scheme, const char* table)
{
    // The wrapper may hold no scheme yet; that and a null table name count as an unknown table.
    const DSScheme* s = scheme.GetScheme();
    return s && table ? s->FindTable(table) : nullptr;
}

std::string SchemeFieldList(const SchemeWrapper& scheme, const char* table)
{
    std::string list;
    if (const DSSchemeTable* t = SchemeFindTable(scheme, table)) {
        // AlertRowReader subscribes with this list and later decodes by walking the same columns,
        // so the order here must stay the scheme's order.
        for (const DSSchemeColumn& c : t->columns) {
            if (!list.empty()) list += ',';
            list += c.name;
        }
    }
    return list;
}

namespace {
bool SameNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The result points into the scheme table's own column list, so it must not be kept beyond the
// life of that table.
const DSSchemeColumn* FindColumn(const SchemeWrapper& scheme, const char* table, const char* column)
{
    const DSSchemeTable* t = SchemeFindTable(scheme, table);
    if (!t || !column) return nullptr;
    for (const DSSchemeColumn& c : t->columns)
        if (SameNoCase(c.name, column)) return &c;
    return nullptr;
}
} // namespace

std::int32_t SchemeColumnType(const SchemeWrapper& scheme, const char* table, const char* column)
{
    const DSSchemeColumn* c = FindColumn(scheme, table, column);
    // 0 means the column was not found, while -1 means it exists but its format letter is not
    // recognised.
    return c ? SchemeFieldType(c->format).type : 0;
}

int SchemeIsWideColumn(const SchemeWrapper& scheme, const char* table, const char* column)
{
    const DSSchemeColumn* c = FindColumn(scheme, table, column);
    return c && c->format[0] == 'o' ? 1 : 0;
}

// ---- shared formats -----------------------------------------------------------------------------

namespace {
// Serialises SetScheme and Load, so that a scheme change cannot fall into the middle of a read of
// the old scheme.
std::mutex gFormatsMutex;
}

AlertRowFormats& AlertRowFormats::Instance()
{
    static AlertRowFormats formats;
    return formats;
}

void AlertRowFormats::SetScheme(const SchemeWrapper* scheme)
{
    // Without the lock, a Load still working on the old scheme could set loaded_ after it was
    // cleared here, and the old formats would stay in use.
    std::lock_guard<std::mutex> lock(gFormatsMutex);
    scheme_.store(scheme, std::memory_order_release);
    loaded_.store(false, std::memory_order_release);
}

void AlertRowFormats::Reset() { SetScheme(nullptr); }

void AlertRowFormats::Load()
{
    // The quick path for each decoded row: once loaded, no lock is taken. The acquire pairs with
    // the release store at the end of Load, so a thread that sees true also sees the formats
    // written before it.
    if (loaded_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(gFormatsMutex);
    // Checked again because another thread may have finished loading while this one waited for the
    // mutex.
    if (loaded_.load(std::memory_order_relaxed)) return;
    const SchemeWrapper* scheme = scheme_.load(std::memory_order_acquire);
    if (!scheme || !scheme->GetScheme()) {
        // Clears values that may remain from an earlier scheme. loaded_ stays false, so the next
        // getter call tries again.
        price_ = quantity_ = 0;
        issueWide_ = firmWide_ = false;
        newsBody_ = 0;
        return; // read again once a scheme is there
    }
    auto decimalOf = [&](const char* table, const char* column) -> BcdFormat {
        const std::int32_t t = SchemeColumnType(*scheme, table, column);
        const BcdFormat f = static_cast<BcdFormat>(t);
        // The digits sit in the upper 16 bits, so a decimal code with at least one digit exceeds
        // 0xFFFF. Plain type codes such as 18 or 6, the 0 of an unknown column and -1 all fall
        // below and become 0, which the row constructors take as "no format".
        return t > 0xFFFF && BcdFormatIsValid(f) ? f : 0;
    };
    BcdFormat price = decimalOf("Issue", "trade_price");
    if (!price) price = decimalOf("Quote", "price");
    BcdFormat quantity = decimalOf("Issue", "trade_size");
    if (!quantity) quantity = decimalOf("Quote", "qty");
    price_ = price;
    quantity_ = quantity;
    issueWide_ = SchemeIsWideColumn(*scheme, "Issue", "full_name") != 0;
    firmWide_ = SchemeIsWideColumn(*scheme, "Firm", "full_name") != 0;
    newsBody_ = SchemeColumnType(*scheme, "News", "body");
    // Must remain the last store: setting it earlier would let the quick path return formats that
    // are not filled in yet.
    loaded_.store(true, std::memory_order_release);
}

BcdFormat AlertRowFormats::PriceFormat()
{
    Load();
    return price_.load();
}
BcdFormat AlertRowFormats::QuantityFormat()
{
    Load();
    return quantity_.load();
}
bool AlertRowFormats::IssueFullNameWide()
{
    Load();
    return issueWide_.load();
}
bool AlertRowFormats::FirmFullNameWide()
{
    Load();
    return firmWide_.load();
}
std::int32_t AlertRowFormats::NewsBodyType()
{
    Load();
    return newsBody_.load();
}

// ---- rows ---------------------------------------------------------------------------------------

namespace {
QString ReadWide(RowReader& reader)
{
    const std::u16string w = reader.GetNextString16();
    // The length is passed along, so the text does not end at an embedded zero character.
    return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}

QString ReadText(RowReader& reader, bool wide) { return wide ? ReadWide(reader) : ReadNarrow(reader); }

void ReadDecimal(RowReader& reader, BcdValue& value, BcdFormat format)
{
    value.format = format;
    // Clears the bytes first, so nothing of an earlier value remains beside what the reader
    // writes.
    value.bytes.fill(0);
    reader.GetNextBCD(value.data(), format);
}

// Reads four fields in the order both field lists give them: price, size, time of change, change
// mark. The currency is not among them; the caller supplies it for price and quantity alike.
void ReadSnapshot(RowReader& reader, AlertPriceSnapshot& s, BcdFormat price, BcdFormat quantity,
                  const QString& currency)
{
    s.priceFormat = price;
    s.quantityFormat = quantity;
    s.priceCurrency = currency;
    s.quantityCurrency = currency;
    ReadDecimal(reader, s.price, price);
    ReadDecimal(reader, s.quantity, quantity);
    reader.GetNextTime(s.changeTime);
    s.changeMark = reader.GetNextChar();
}
} // namespace

// Follows AlertIssueTableBase::FieldList field by field; a column added to or moved in that list
// needs the same change here, or later fields get the wrong data.
AlertIssueRow::AlertIssueRow(RowReader& reader) : id(reader.GetRowId())
{
    AlertRowFormats& f = AlertRowFormats::Instance();
    name = ReadNarrow(reader);
    fullName = ReadText(reader, f.IssueFullNameWide());
    listing = ReadNarrow(reader);
    priceCurrency = ReadNarrow(reader);
    const BcdFormat price = f.PriceFormat();
    const BcdFormat quantity = f.QuantityFormat();
    // Either format missing ends the decoding, so type, properties and the other fields after the
    // snapshots keep their defaults too.
    if (!price || !quantity) return; // the snapshots stay zero
    ReadSnapshot(reader, bid, price, quantity, priceCurrency);
    ReadSnapshot(reader, ask, price, quantity, priceCurrency);
    ReadSnapshot(reader, trade, price, quantity, priceCurrency);
    type = reader.GetNextUint32();
    properties = ReadNarrow(reader);
    ReadDecimal(reader, low, price);
    ReadDecimal(reader, high, price);
    ReadDecimal(reader, previousClose, price);
    deleted = reader.GetNextChar();
}

AlertNewsRow::AlertNewsRow(RowReader& reader) : id(reader.GetRowId())
{
    // The body's type also decides how the subject is read; the subject's own column is not looked
    // up.
    const std::int32_t bodyType = AlertRowFormats::Instance().NewsBodyType();
    if (bodyType != 20 && bodyType != 18) return; // the row arrives empty
    sourceId = ReadNarrow(reader);
    reader.GetNextTime(moment);
    subject = ReadText(reader, bodyType == 20);
    body = ReadText(reader, bodyType == 20);
    // Reduces the priority to a flag: 1 stays 1, any other number such as 2 becomes 0.
    priority = reader.GetNextUint8() == 1 ? 1 : 0;
}

AlertQuoteRow::AlertQuoteRow(RowReader& reader) : id(reader.GetRowId())
{
    AlertRowFormats& f = AlertRowFormats::Instance();
    // The first field is the table's "type" column, where 'A' marks an ask; any other letter
    // counts as a bid.
    isAsk = reader.GetNextChar() == 'A' ? 1 : 0;
    issueName = ReadNarrow(reader);
    firmName = ReadNarrow(reader);
    const BcdFormat price = f.PriceFormat();
    const BcdFormat quantity = f.QuantityFormat();
    if (!price || !quantity) return;
    // The Quote field list has no currency column, so both currencies stay empty.
    ReadSnapshot(reader, quote, price, quantity, QString());
    visible = reader.GetNextUint8() != 0 ? 1 : 0;
}

AlertFirmRow::AlertFirmRow(RowReader& reader) : id(reader.GetRowId())
{
    name = ReadNarrow(reader);
    fullName = ReadText(reader, AlertRowFormats::Instance().FirmFullNameWide());
    deleted = reader.GetNextChar();
}

// ---- tables -------------------------------------------------------------------------------------

const char* const AlertIssueTableBase::FieldList =
    "name,full_name,lstg,price_currency,bid_inside_price,bid_inside_size,bid_changed,bid_change_alert,"
    "ask_inside_price,ask_inside_size,ask_changed,ask_change_alert,trade_price,trade_size,trade_changed,"
    "trade_change,type,properties,min_trade_price,max_trade_price,previous_close,deleted";

namespace {
// Evaluation follows a change only once the table's initial load has ended, and not while a later
// load (after a lost connection) brings the rows again: those rows are no news. An exception from
// the evaluation (a lock time-out) ends it; the row stays applied and nothing leaves the callback.
template <class Table, class Call>
void EvaluateAfterLoad(Table& table, Call call)
{
    if (!table.IsReady() || !table.WaitSynchronized(0)) return;
    try {
        call();
    } catch (const XHandle&) {
    } catch (const std::exception&) {
    }
}
} // namespace

AlertIssueTableBase::AlertIssueTableBase(DSConnectionManager& manager) : DSTableCache(true, manager) {}
AlertIssueTableBase::~AlertIssueTableBase() { Close(); }

int AlertIssueTableBase::CompareKeys(const AlertIssueRow& a, const AlertIssueRow& b) const
{
    return CompareIssueNames(a.name, b.name);
}

void AlertIssueTableBase::FormatCell(const AlertIssueRow& row, std::int32_t column, QString& text) const
{
    switch (column) {
    case 0: text = row.name; break;
    case 1: text = row.fullName; break;
    case 2: text = row.listing; break;
    // Clears the text for other columns, so the caller does not show what the string held before.
    default: text.clear(); break;
    }
}

int AlertIssueTableBase::InsertRow(AlertIssueRow& row)
{
    // Returns before the base class is called, so neither the table nor the sink sees such a row.
    if (row.name.isEmpty() || row.deleted == '*') return 0;
    // The base class takes the row by non-const reference and could change it; the copy keeps the
    // content as it arrived for the evaluation. Evaluate comes second so that the sink finds the
    // row already applied.
    const AlertIssueRow copy = row;
    const int placed = DSTableCache::InsertRow(row);
    Evaluate(copy);
    return placed;
}

int AlertIssueTableBase::UpdateRow(AlertIssueRow& row)
{
    if (row.name.isEmpty() || row.deleted == '*') return 0;
    const AlertIssueRow copy = row;
    const int placed = DSTableCache::UpdateRow(row);
    Evaluate(copy);
    return placed;
}

AlertIssueTable::AlertIssueTable(DSConnectionManager& manager, AlertEvaluationSink* sink)
    : AlertIssueTableBase(manager), sink_(sink)
{
}

void AlertIssueTable::Evaluate(const AlertIssueRow& row)
{
    if (!sink_) return;
    EvaluateAfterLoad(*this, [&] { sink_->OnIssueRow(row); });
}

// Looks up the position by key, then insists on the exact name, upper and lower case included:
// "abc" does not return a row named "ABC". The lock is held until the row has been copied out, and
// on failure the caller's row is left as it was.
bool AlertIssueTable::FindByName(const QString& name, AlertIssueRow& row)
{
    if (name.isEmpty()) return false;
    DSLockGuard lock(GetManager(), "AlertIssueTable::FindByName");
    AlertIssueRow key;
    key.name = name;
    const std::int32_t i = FindKeyIndex(key);
    if (i < 0 || RowAt(i).name != name) return false;
    row = RowAt(i);
    return true;
}

AlertPickerFirmTable::AlertPickerFirmTable(DSConnectionManager& manager) : DSTableCache(true, manager) {}
AlertPickerFirmTable::~AlertPickerFirmTable() { Close(); }

int AlertPickerFirmTable::CompareKeys(const AlertFirmRow& a, const AlertFirmRow& b) const
{
    // Compared rather than subtracted because ids are unsigned 32-bit: 0 - 3000000000 wraps to
    // 1294967296, which would sort 0 after the larger id.
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

void AlertPickerFirmTable::FormatCell(const AlertFirmRow& row, std::int32_t column, QString& text) const
{
    switch (column) {
    case 0: text = row.name; break;
    case 1: text = row.fullName; break;
    default: text.clear(); break;
    }
}

AlertNewsSourceTable::AlertNewsSourceTable(DSConnectionManager& manager)
    : RegistryCache(true, "bl_news", "bl_news", manager)
{
}
AlertNewsSourceTable::~AlertNewsSourceTable() { Close(); }

AlertNewsTable::AlertNewsTable(DSConnectionManager& manager, AlertEvaluationSink* sink)
    : DSTableCache(true, manager), sink_(sink)
{
}
AlertNewsTable::~AlertNewsTable() { Close(); }

int AlertNewsTable::CompareKeys(const AlertNewsRow& a, const AlertNewsRow& b) const
{
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

int AlertNewsTable::InsertRow(AlertNewsRow& row)
{
    const AlertNewsRow copy = row;
    const int placed = DSTableCache::InsertRow(row);
    if (sink_) EvaluateAfterLoad(*this, [&] { sink_->OnNewsRow(copy); });
    return placed;
}

// Does not call the base class, so the stored item stays as first inserted and the sink hears
// nothing.
int AlertNewsTable::UpdateRow(AlertNewsRow&) { return 0; }

AlertQuoteTable::AlertQuoteTable(DSConnectionManager& manager, AlertEvaluationSink* sink)
    : DSTableCache(true, manager), sink_(sink)
{
}
// Closes while this class's overrides are still in place; after this body, virtual calls would
// reach only the base class.
AlertQuoteTable::~AlertQuoteTable() { Close(); }

int AlertQuoteTable::CompareKeys(const AlertQuoteRow& a, const AlertQuoteRow& b) const
{
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

namespace {
// Together 0x36. An insert reports 0x1 and a delete 0x8, so the three events share no bit.
constexpr std::int32_t kQuoteUpdateKinds = 0x2 | 0x4 | 0x10 | 0x20;
}

int AlertQuoteTable::InsertRow(AlertQuoteRow& row)
{
    const AlertQuoteRow copy = row;
    const int placed = DSTableCache::InsertRow(row);
    if (sink_) EvaluateAfterLoad(*this, [&] { sink_->OnQuoteRow(0x1, copy, AlertQuoteRow()); });
    return placed;
}

int AlertQuoteTable::UpdateRow(AlertQuoteRow& row)
{
    AlertQuoteRow old;
    // The old row has to be copied before the base class applies the new one. When the id is not
    // in the table, the sink gets an empty old row.
    const std::int32_t o = FindIdIndex(row.id);
    if (o >= 0) old = RowAt(o);
    const AlertQuoteRow copy = row;
    const int placed = DSTableCache::UpdateRow(row);
    if (sink_) EvaluateAfterLoad(*this, [&] { sink_->OnQuoteRow(kQuoteUpdateKinds, copy, old); });
    return placed;
}

int AlertQuoteTable::DeleteRow(const AlertQuoteRow& row)
{
    // Falls back to the event's own row when the id is not stored; otherwise the sink gets the row
    // as the table last held it, copied before the removal.
    AlertQuoteRow gone = row;
    const std::int32_t o = FindIdIndex(row.id);
    if (o >= 0) gone = RowAt(o);
    const int removed = DSTableCache::DeleteRow(row);
    if (sink_) EvaluateAfterLoad(*this, [&] { sink_->OnQuoteRow(0x8, gone, AlertQuoteRow()); });
    return removed;
}

// ---- one-shot row reader ------------------------------------------------------------------------

AlertRowReader::AlertRowReader(DSConnectionManager& manager, const SchemeWrapper& scheme)
    : DSDataSource(manager), manager_(manager), scheme_(scheme)
{
}

AlertRowReader::~AlertRowReader() { Close(); }

// Call this before Open, since both values go into the data object when the first row arrives. A
// null tag gives an empty one, not the default "Alert".
void AlertRowReader::SetTag(const char* tag, std::int32_t value)
{
    tag_ = tag ? tag : "";
    tagValue_ = value;
}

void AlertRowReader::Open(std::int32_t kind, const char* table, const char* key, const char* low, const char* high)
{
    table_ = table ? table : "";
    fields_ = SchemeFieldList(scheme_, table_.c_str());
    // Takes back a signal left by an earlier read, which would let the next WaitSynchronized
    // return at once.
    done_.TryTake();
    DSDataSource::Open(vorna::detail::DataServerAddress().c_str(), kind, table_.c_str(), fields_.c_str(), key, low,
                       high, 0, 0);
}

int AlertRowReader::WaitSynchronized(std::int32_t ms)
{
    if (!done_.Take(ms)) return 0;
    // Puts the signal back, so the end of the read stays visible to later calls. The result 1 also
    // covers an error or an end without a row; HasRow tells these apart.
    done_.Release();
    return 1;
}

CFEDataObject AlertRowReader::DataObject() const
{
    DSLockGuard lock(manager_);
    return object_;
}

void AlertRowReader::OnAddRow(RowReader& reader)
{
    // Only the first row counts; later rows and updates are passed over.
    if (hasRow_.load(std::memory_order_acquire)) return;
    BuildDataObject(reader);
    // Set after the object is built and before the waiter is woken, so whoever sees HasRow true
    // finds the building finished.
    hasRow_.store(true, std::memory_order_release);
    done_.Release();
}

void AlertRowReader::OnUpdateRow(RowReader& reader) { OnAddRow(reader); }
void AlertRowReader::OnSynchronized() { done_.Release(); }
void AlertRowReader::OnReplEnd() { done_.Release(); }
// The activation gives up silently when nothing comes; the error ends the wait at once.
void AlertRowReader::OnError(const char*) { done_.Release(); }

void AlertRowReader::BuildDataObject(RowReader& reader)
{
    CFEDataObject object;
    object.tableName = QString::fromStdString(table_);
    object.classTag = QString::fromStdString(tag_);
    const DSSchemeTable* table = SchemeFindTable(scheme_, table_.c_str());
    if (!table) return;
    bool hasIsAsk = false;
    for (const DSSchemeColumn& c : table->columns) {
        object.AddColumn(QString::fromLatin1(c.name), static_cast<std::uint32_t>(SchemeFieldType(c.format).type));
        if (SameNoCase(c.name, "is_Ask") ||
            SameNoCase(c.name, "issue_name"))
            hasIsAsk = true;
    }
    const int ncols = static_cast<int>(table->columns.size());
    // Lands directly behind the scheme's columns, so its index is ncols: with 22 scheme columns it
    // is column 22.
    if (!hasIsAsk) object.AddColumn(QStringLiteral("is_Ask"), 7);
    object.AddColumn(QStringLiteral("issue_name"), 18);
    const int row = object.AddRows(1);
    // Filled only from the "name" column of the Issue table; for other tables it stays empty.
    QString issueName;
    const bool isIssue = QString::compare(QString::fromStdString(table_), QStringLiteral("Issue"), Qt::CaseInsensitive) == 0;
    // One index serves both sides: column i of the object is also the i-th field in the row,
    // because Open subscribed with the same column list.
    for (int i = 0; i < ncols; ++i) {
        const DSSchemeColumn& c = table->columns[static_cast<std::size_t>(i)];
        const SchemeFieldKind kind = SchemeFieldType(c.format);
        switch (c.format[0]) {
        case 'a': {
            const char text[2] = {reader.GetNextChar(), 0};
            object.SetString(i, row, text);
            break;
        }
        case 'c':
        case 'w': {
            const QString text = ReadNarrow(reader);
            object.SetCString(i, row, text);
            if (isIssue && SameNoCase(c.name, "name"))
                issueName = text;
            break;
        }
        case 'd':
        case 's': {
            const BcdFormat f = static_cast<BcdFormat>(kind.type);
            // Leaves without assigning object_, so DataObject does not return a partly decoded row
            // in this case.
            if (!BcdFormatIsValid(f)) return; // the row cannot be read further
            BcdValue v;
            ReadDecimal(reader, v, f);
            object.SetDecimal(i, row, v.data(), f);
            break;
        }
        case 'i':
        case 'u':
            if (kind.size == 1) object.SetInt(i, row, reader.GetNextUint8());
            else if (kind.size == 2) object.SetInt(i, row, reader.GetNextUint16());
            else if (kind.size == 4) object.SetInt(i, row, reader.GetNextUint32());
            break;
        case 'o': {
            const std::u16string w = reader.GetNextString16();
            object.SetString(i, row, w.c_str());
            break;
        }
        case 't': {
            PackedTime t;
            reader.GetNextTime(t);
            object.SetTime(i, row, t);
            break;
        }
        default:
            break;
        }
        // Ends the decoding once the reader has failed; the columns read so far are still
        // completed and handed over below.
        if (reader.Failed()) break;
    }
    // Bit 4 of the tag value selects the side: 6 contains it and gives 1, 3 does not and gives 0.
    if (!hasIsAsk) object.SetInt(ncols, row, (tagValue_ & 4) ? 1u : 0u);
    object.SetCString(object.FindColumn(QStringLiteral("issue_name")), row, issueName);
    object_ = object;
}
