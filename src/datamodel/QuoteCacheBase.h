#pragma once
// The table cache of one cell of the aggregated-orders window: quotes or aggregated quotes held as
// AggQuoteItem rows, ordered by instrument, side, price and moment. The market views derive the
// cell's cache from it and subscribe through their own opening.
#include "DSTableCache.h"
#include "QuoteItem.h"

#include <QString>

#include <cstdint>

class IssueRow;

// A quote as a row of an aggregated-orders cell: the quote, then the cell that shows it, its side
// letter, its instrument and one text (empty when read from the server).
class AggQuoteItem : public CQuoteItem {
public:
    AggQuoteItem() = default;
    // The quote's reading, then an empty text; no cell, side or instrument yet.
    explicit AggQuoteItem(RowReader& reader) : CQuoteItem(reader) {}
    AggQuoteItem(const AggQuoteItem&) = default;
    AggQuoteItem& operator=(const AggQuoteItem&) = default;

    // Instrument (by the identity of its row), side, price, moment: -1, 0 or 1. Rows equal in all
    // four have no order of their own (the caches add the row id).
    static int Compare(const AggQuoteItem& a, const AggQuoteItem& b);
    static bool IsBefore(const AggQuoteItem& a, const AggQuoteItem& b) { return Compare(a, b) < 0; }

    std::uint32_t cell = 0;
    char side = 0;
    const IssueRow* issue = nullptr;
    QString text;
};

class QuoteCacheBase : public DSTableCache<AggQuoteItem, RowStorage::Value> {
public:
    // Does not open; loads the quote colours.
    explicit QuoteCacheBase(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~QuoteCacheBase() override;

    // Opens with an empty table, field list and key list (a derived cache opens its real table
    // through its own opening).
    void Open(std::int32_t kind) override;
    // Reopen-all sends the subscription the cache holds again, with every stored parameter, so a
    // derived cache keeps its real table; a cache that subscribed to nothing is left alone.
    void Reopen() override;

    void RefreshColors() override { CQuoteItem::LoadColors(); }
    // White for every cell.
    std::uint32_t GetCellTextColor(std::int32_t) override { return 0xFFFFFF; }

protected:
    const char* GetTableName() const override { return ""; }
    const char* GetFieldList() const override { return ""; }
    const char* GetKeyList() const override { return ""; }
    int CompareKeys(const AggQuoteItem& a, const AggQuoteItem& b) const override { return AggQuoteItem::Compare(a, b); }
    QStringView SearchText(const AggQuoteItem& row) const override { return row.issue_name; }
};
