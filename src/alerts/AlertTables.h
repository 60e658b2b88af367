#pragma once
// The alert environment's own subscriptions to the Data-Server tables that alerts watch, their row
// types, the scheme look-ups the row decoders use, and the one-shot row reader of an activation.
//
// Rows are decoded on the messaging library's thread. The price and quantity formats and the
// wide-or-narrow choice of some text columns come from the scheme once (AlertRowFormats) and are
// shared by every alert table; the environment sets the scheme and forgets the formats at its end.
#include "BcdNumber.h"
#include "CFEDataObject.h"
#include "DSTableCache.h"
#include "PackedTime.h"
#include "RegistryCaches.h"
#include "RegistryItemRow.h"
#include "RowRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

class CAlertsDataEnv;
class SchemeWrapper;
struct DSSchemeTable;

// ---- scheme look-ups ----------------------------------------------------------------------------

struct SchemeFieldKind {
    std::int32_t type = -1; // 18 8-bit text, 20 UTF-16 text, 14 time, 6 signed, 7 unsigned, or a decimal format code
    std::int32_t size = 0;
};
// From the first letter of a column's format text: a, c, w 18 (size 1); o 20 (2); t 14 (8);
// i 6 and u 7 (the number after the letter); d the decimal format code (digits << 16 | decimals,
// size the digits); s the same with 0x8000; any other -1 with the size unchanged (`size` in).
SchemeFieldKind SchemeFieldType(const char* format, std::int32_t size = 0);
const DSSchemeTable* SchemeFindTable(const SchemeWrapper& scheme, const char* table);
// Column names in scheme order joined by ","; empty when the table is unknown.
std::string SchemeFieldList(const SchemeWrapper& scheme, const char* table);
// The column's type code; 0 when the table or column is unknown.
std::int32_t SchemeColumnType(const SchemeWrapper& scheme, const char* table, const char* column);
// 1 when the column's format text begins with 'o'.
int SchemeIsWideColumn(const SchemeWrapper& scheme, const char* table, const char* column);

// The formats shared by the alert rows, read from the scheme on first need.
class AlertRowFormats {
public:
    static AlertRowFormats& Instance();
    // The scheme to read from (null: none); also forgets what was read.
    void SetScheme(const SchemeWrapper* scheme);
    void Reset();

    BcdFormat PriceFormat();    // Issue "trade_price", else Quote "price"; 0 unknown
    BcdFormat QuantityFormat(); // Issue "trade_size", else Quote "qty"; 0 unknown
    bool IssueFullNameWide();
    bool FirmFullNameWide();
    std::int32_t NewsBodyType(); // 20 wide, 18 narrow, other: rows are not decoded

private:
    void Load();
    std::atomic<const SchemeWrapper*> scheme_{nullptr};
    std::atomic<bool> loaded_{false};
    std::atomic<BcdFormat> price_{0};
    std::atomic<BcdFormat> quantity_{0};
    std::atomic<bool> issueWide_{false};
    std::atomic<bool> firmWide_{false};
    std::atomic<std::int32_t> newsBody_{0};
};

// ---- rows ---------------------------------------------------------------------------------------

// One side of an instrument (bid, ask, last trade) or a quote.
struct AlertPriceSnapshot {
    BcdValue price;               // in priceFormat (zero bytes when the format is unknown)
    BcdFormat priceFormat = 0;
    QString priceCurrency;
    BcdValue quantity;
    BcdFormat quantityFormat = 0;
    QString quantityCurrency;
    PackedTime changeTime;
    char changeMark = 0; // 'U' up, 'D' down, else nothing to report
};

struct AlertIssueRow : RowRecord {
    AlertIssueRow() = default;
    explicit AlertIssueRow(RowReader& reader);

    std::uint32_t id = 0;
    QString name;
    QString fullName;
    QString listing;
    QString priceCurrency;
    AlertPriceSnapshot bid;
    AlertPriceSnapshot ask;
    AlertPriceSnapshot trade;
    std::uint32_t type = 0;
    QString properties;
    BcdValue low;
    BcdValue high;
    BcdValue previousClose;
    char deleted = 0;
    std::int32_t askQuotes = 0;
    std::int32_t bidQuotes = 0;
};

struct AlertNewsRow : RowRecord {
    AlertNewsRow() = default;
    explicit AlertNewsRow(RowReader& reader);

    std::uint32_t id = 0;
    QString sourceId;
    QString subject;
    QString body;
    std::int32_t priority = 0;
    PackedTime moment;
};

struct AlertQuoteRow : RowRecord {
    AlertQuoteRow() = default;
    explicit AlertQuoteRow(RowReader& reader);

    std::uint32_t id = 0;
    std::int32_t isAsk = 0;
    QString issueName;
    QString firmName;
    AlertPriceSnapshot quote;
    std::int32_t visible = 0;
};

struct AlertFirmRow : RowRecord {
    AlertFirmRow() = default;
    explicit AlertFirmRow(RowReader& reader);

    std::uint32_t id = 0;
    QString name;
    QString fullName;
    char deleted = 0;
};

// ---- tables -------------------------------------------------------------------------------------

// Where the feed tables send their events (the evaluation); null sends nothing.
class AlertEvaluationSink {
public:
    virtual ~AlertEvaluationSink() = default;
    virtual void OnIssueRow(const AlertIssueRow& row) = 0;
    virtual void OnNewsRow(const AlertNewsRow& row) = 0;
    // kinds: the Activity bits of the event; old: the row before an update (empty otherwise).
    virtual void OnQuoteRow(std::int32_t kinds, const AlertQuoteRow& row, const AlertQuoteRow& old) = 0;
};

// "Issue": by name (case-insensitive prefix search on the name); rows with an empty name or the
// deleted mark '*' are ignored. The feed form evaluates added and updated rows.
class AlertIssueTableBase : public DSTableCache<AlertIssueRow, RowStorage::Value> {
public:
    explicit AlertIssueTableBase(DSConnectionManager& manager);
    ~AlertIssueTableBase() override;
    int InsertRow(AlertIssueRow& row) override;
    int UpdateRow(AlertIssueRow& row) override;

    static const char* const FieldList;

protected:
    const char* GetTableName() const override { return "Issue"; }
    const char* GetFieldList() const override { return FieldList; }
    const char* GetKeyList() const override { return "name"; }
    int CompareKeys(const AlertIssueRow& a, const AlertIssueRow& b) const override;
    QStringView SearchText(const AlertIssueRow& row) const override { return row.name; }
    void FormatCell(const AlertIssueRow& row, std::int32_t column, QString& text) const override;
    // After the table applied a row (lock held).
    virtual void Evaluate(const AlertIssueRow&) {}
};

class AlertPickerIssueTable final : public AlertIssueTableBase {
public:
    using AlertIssueTableBase::AlertIssueTableBase;
};

class AlertIssueTable final : public AlertIssueTableBase {
public:
    AlertIssueTable(DSConnectionManager& manager, AlertEvaluationSink* sink);
    // Under the lock: the row of that exact name (copied), or false.
    bool FindByName(const QString& name, AlertIssueRow& row);

protected:
    void Evaluate(const AlertIssueRow& row) override;

private:
    AlertEvaluationSink* sink_;
};

// "Firm": "name,full_name,deleted", by row id.
class AlertPickerFirmTable final : public DSTableCache<AlertFirmRow, RowStorage::Value> {
public:
    explicit AlertPickerFirmTable(DSConnectionManager& manager);
    ~AlertPickerFirmTable() override;

protected:
    const char* GetTableName() const override { return "Firm"; }
    const char* GetFieldList() const override { return "name,full_name,deleted"; }
    const char* GetKeyList() const override { return "name"; }
    int CompareKeys(const AlertFirmRow& a, const AlertFirmRow& b) const override;
    QStringView SearchText(const AlertFirmRow& row) const override { return row.name; }
    void FormatCell(const AlertFirmRow& row, std::int32_t column, QString& text) const override;
};

// "Registry", section "bl_news" only.
class AlertNewsSourceTable final : public RegistryCache {
public:
    explicit AlertNewsSourceTable(DSConnectionManager& manager);
    ~AlertNewsSourceTable() override;
};

// "News": "source_id,moment,subject,body,priority", by row id; update events change nothing; added
// rows are evaluated once the load has ended.
class AlertNewsTable final : public DSTableCache<AlertNewsRow, RowStorage::Value> {
public:
    AlertNewsTable(DSConnectionManager& manager, AlertEvaluationSink* sink);
    ~AlertNewsTable() override;
    int InsertRow(AlertNewsRow& row) override;
    int UpdateRow(AlertNewsRow& row) override;

protected:
    const char* GetTableName() const override { return "News"; }
    const char* GetFieldList() const override { return "source_id,moment,subject,body,priority"; }
    const char* GetKeyList() const override { return "source_id, moment"; }
    int CompareKeys(const AlertNewsRow& a, const AlertNewsRow& b) const override;

private:
    AlertEvaluationSink* sink_;
};

// "Quote": "type,issue_name,firm_name,price,qty,moment,change,visible", key "id", by row id;
// added, updated and deleted rows are evaluated once the load has ended.
class AlertQuoteTable final : public DSTableCache<AlertQuoteRow, RowStorage::Value> {
public:
    AlertQuoteTable(DSConnectionManager& manager, AlertEvaluationSink* sink);
    ~AlertQuoteTable() override;
    int InsertRow(AlertQuoteRow& row) override;
    int UpdateRow(AlertQuoteRow& row) override;
    int DeleteRow(const AlertQuoteRow& row) override;

protected:
    const char* GetTableName() const override { return "Quote"; }
    const char* GetFieldList() const override { return "type,issue_name,firm_name,price,qty,moment,change,visible"; }
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const AlertQuoteRow& a, const AlertQuoteRow& b) const override;
    QStringView SearchText(const AlertQuoteRow& row) const override { return row.issueName; }

private:
    AlertEvaluationSink* sink_;
};

// ---- one-shot row reader of an activation -------------------------------------------------------

class AlertRowReader final : public DSDataSource {
public:
    AlertRowReader(DSConnectionManager& manager, const SchemeWrapper& scheme);
    ~AlertRowReader() override;

    void SetTag(const char* tag, std::int32_t value);
    // Subscribes with the scheme's full field list of the table; kind 2 is a one-time read.
    void Open(std::int32_t kind, const char* table, const char* key, const char* low, const char* high);
    // 1 when a row arrived or the read ended within ms milliseconds.
    int WaitSynchronized(std::int32_t ms);
    bool HasRow() const { return hasRow_.load(std::memory_order_acquire); }
    // The data object built from the first row (empty before).
    CFEDataObject DataObject() const;

    void OnBegin() override {}
    void OnAddRow(RowReader& reader) override;
    void OnUpdateRow(RowReader& reader) override;
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override;
    void OnReplEnd() override;
    void OnError(const char* text) override;

private:
    void BuildDataObject(RowReader& reader);

    DSConnectionManager& manager_;
    const SchemeWrapper& scheme_;
    std::string table_;
    std::string fields_;
    std::string tag_ = "Alert";
    std::int32_t tagValue_ = 0;
    CFEDataObject object_;
    std::atomic<bool> hasRow_{false};
    CacheSemaphore done_;
};
