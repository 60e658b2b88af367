#pragma once
// The quote-like table the table-cache benches load and stream: its row, its cache, its fields.
#include "DSTableCache.h"

#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <cstring>

inline const char* const kQuoteFields = "issue_name,firm_name,type,price,qty,moment";
inline const char* const kQuoteKeys = "issue_name,type,price";
inline constexpr std::uint32_t kPriceFormat = 0x100005; // 16 digits, 5 after the point
inline constexpr std::uint32_t kQtyFormat = 0x100000;

// A quote-like row: instrument, firm, side, price, quantity, moment.
class QuoteRow : public RowRecord {
public:
    QuoteRow() = default;
    explicit QuoteRow(RowReader& r) : id(r.GetRowId())
    {
        CopyText(issue, sizeof issue, r.GetNextString());
        CopyText(firm, sizeof firm, r.GetNextString());
        side = r.GetNextChar();
        r.GetNextBCD(price, kPriceFormat);
        r.GetNextBCD(qty, kQtyFormat);
        r.GetNextTime(moment);
    }
    std::uint32_t id = 0;
    char issue[13] = {};
    char firm[8] = {};
    char side = 0;
    std::uint8_t price[8] = {};
    std::uint8_t qty[8] = {};
    std::uint8_t moment[8] = {};

    // The search text: the instrument and the firm.
    template <class Visit>
    bool ForEachSearchField(Visit&& visit) const
    {
        return visit(QLatin1StringView(issue)) || visit(QLatin1StringView(firm));
    }

private:
    static void CopyText(char* out, std::size_t size, const char* in)
    {
        std::strncpy(out, in ? in : "", size - 1);
        out[size - 1] = 0;
    }
};

class QuoteCache : public DSTableCache<QuoteRow, RowStorage::Pointer> {
public:
    explicit QuoteCache(DSConnectionManager& m) : DSTableCache(false, m) { SetKeyPrefix(&KeyPrefix); }
    ~QuoteCache() override { Close(); }

    // The key order: instrument, side (a char), price (bytes); its prefix holds the whole key of an
    // instrument name of up to 9 bytes and a price of up to 8 digits.
    static int Keys(const QuoteRow& a, const QuoteRow& b)
    {
        if (int c = std::strcmp(a.issue, b.issue)) return c;
        if (a.side != b.side) return a.side < b.side ? -1 : 1;
        return std::memcmp(a.price, b.price, sizeof a.price);
    }
    static vorna::detail::KeyPrefixBits KeyPrefix(const QuoteRow& r)
    {
        KeyPrefixWriter w;
        w.Text(r.issue).Char(r.side).Number(KeyPrefixWriter::BigEndian(r.price));
        return w.Take();
    }

protected:
    const char* GetTableName() const override { return "Quote"; }
    const char* GetFieldList() const override { return kQuoteFields; }
    const char* GetKeyList() const override { return kQuoteKeys; }
    int CompareKeys(const QuoteRow& a, const QuoteRow& b) const override { return Keys(a, b); }
};
