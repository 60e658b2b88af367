// The key prefixes of the caches that load in runs: each agrees with its cache's key order on rows
// made to catch an encoding's slips (empty texts, texts sharing their first bytes, bytes of 0x80
// and more, chars below 0, numbers of every length, columns the order ranks rather than compares),
// and tells apart the keys it claims to hold whole.
#include "../../bench/QuoteBenchRows.h"
#include "AssetRow.h"
#include "KeyPrefix.h"
#include "SettlPairRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using vorna::detail::KeyPrefixBits;
using vorna::detail::KeyPrefixWriter;

namespace {

template <std::size_t N>
void Put(char (&field)[N], const std::string& text)
{
    ASSERT_LT(text.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Over every pair of rows: a smaller prefix is an earlier key, equal keys have equal prefixes, and
// rows that `held(a, b)` says differ within what the prefix holds have different prefixes. The
// failures are counted (a pair of rows each), the first few shown.
template <class Row, class Compare, class Prefix, class Held>
void ExpectAgrees(const std::vector<Row>& rows, Compare compare, Prefix prefix, Held held)
{
    std::vector<KeyPrefixBits> p;
    for (const Row& r : rows) p.push_back(prefix(r));
    std::size_t wrong = 0;
    std::string shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const int c = Sign(compare(rows[i], rows[j]));
            const char* fault = nullptr;
            if (p[i] < p[j] && c >= 0) fault = "smaller prefix, key not before";
            else if (c == 0 && !(p[i] == p[j])) fault = "equal keys, different prefixes";
            else if (p[i] == p[j] && held(rows[i], rows[j])) fault = "keys the prefix holds share it";
            if (!fault) continue;
            if (++wrong <= 5) shown += std::string(fault) + ": rows " + std::to_string(i) + ", " + std::to_string(j) + "\n";
        }
    }
    EXPECT_EQ(wrong, 0u) << shown;
}

// Big-endian bytes of a number, as the rows' BCD fields hold them.
void PutNumber(std::uint8_t (&field)[8], std::uint64_t v)
{
    for (int b = 7; b >= 0; --b, v >>= 8) field[b] = static_cast<std::uint8_t>(v);
}

} // namespace

// The bench's quotes: instrument (strcmp), side (a char), price (memcmp); whole for names of up to
// 9 bytes and prices of up to 4 bytes.
TEST(KeyPrefix, QuotePrefixAgreesWithTheQuoteOrder)
{
    const std::vector<std::string> names = {"",          "A",          "ISSUE001",     "ISSUE002",     "ISSUE0010", "ISSUE00100",
                                            "ISSUE001000A", "ISSUE001000B", "ISSUE00\x80", "ISSUE00\xff", "\x7f",      "\x80"};
    const std::vector<char> sides = {0, 'A', 'B', '\x7f', '\x80', '\xff'};
    const std::vector<std::uint64_t> prices = {0,           1,          0x10,
                                               0x100,       0x99999999, 0x100000000,
                                               0x1000000000000000, 0x9999999999999999, 0xffffffffffffffff,
                                               0x80};
    std::vector<QuoteRow> rows;
    for (const std::string& name : names)
        for (char side : sides)
            for (std::uint64_t price : prices) {
                QuoteRow r;
                Put(r.issue, name);
                r.side = side;
                PutNumber(r.price, price);
                rows.push_back(r);
            }
    auto whole = [](const QuoteRow& r) { return std::strlen(r.issue) <= 9 && KeyPrefixWriter::BigEndian(r.price) <= 0xffffffff; };
    ExpectAgrees(rows, &QuoteCache::Keys, &QuoteCache::KeyPrefix,
                 [&](const QuoteRow& a, const QuoteRow& b) { return whole(a) && whole(b) && QuoteCache::Keys(a, b) != 0; });
}

// Asset rows: firm, the rank of active_type (bytes of 0x80 and more, then 0, then the others: 'M'
// and 'I' rank alike), name, code, account, instrument code. Firm, rank and name of up to 7 bytes
// each are held whole.
TEST(KeyPrefix, AssetPrefixAgreesWithTheAssetOrder)
{
    const std::vector<std::string> firms = {"", "F", "FIRM1", "FIRMABC", "FIRMAB\x80", "\xff\xff"};
    const std::vector<char> types = {0, 'M', 'I', '\x01', '\x80', '\xff'};
    const std::vector<std::string> assetNames = {"", "N", "NAMEXY", "NAMEXYZ", "\x80"};
    const std::vector<std::string> codes = {"", "C1", "CODE123"};
    const std::vector<std::pair<std::string, std::string>> accounts = {{"1", ""}, {"2", ""}, {"1", "X"}};
    std::vector<AssetRow> rows;
    for (const std::string& firm : firms)
        for (char type : types)
            for (const std::string& name : assetNames)
                for (const std::string& code : codes)
                    for (const auto& [account, instrument] : accounts) {
                        AssetRow r;
                        Put(r.firm_name, firm);
                        r.active_type = type;
                        Put(r.name, name);
                        Put(r.code, code);
                        Put(r.acct_num, account);
                        Put(r.i_code, instrument);
                        rows.push_back(r);
                    }
    auto rank = [](char type) {
        const auto b = static_cast<unsigned char>(type);
        return b >= 0x80 ? 0 : b == 0 ? 1 : 2;
    };
    ExpectAgrees(rows, &AssetRow::Compare, &AssetRow::KeyPrefix, [&](const AssetRow& a, const AssetRow& b) {
        return std::strcmp(a.firm_name, b.firm_name) != 0 || rank(a.active_type) != rank(b.active_type) ||
               std::strcmp(a.name, b.name) != 0;
    });
}

// Settlement pairs: pair code, then firm code, both held whole.
TEST(KeyPrefix, SettlPairPrefixAgreesWithThePairOrder)
{
    const std::vector<std::string> texts = {"", "\x01", "P", "PAIR001", "PAIR00\x80", "PAIR0011", "\xff\xff\xff\xff\xff\xff\xff"};
    std::vector<SettlPairRow> rows;
    for (const std::string& pair : texts)
        for (const std::string& firm : texts) {
            if (pair.size() > 7 || firm.size() > 7) continue; // longer than the fields
            SettlPairRow r;
            Put(r.settl_pair, pair);
            Put(r.firm_name, firm);
            rows.push_back(r);
        }
    ExpectAgrees(rows, &SettlPairRow::Compare, &SettlPairRow::KeyPrefix,
                 [](const SettlPairRow& a, const SettlPairRow& b) { return SettlPairRow::Compare(a, b) != 0; });
}

// What does not fit is cut, and a text whose field holds no 0 ends the prefix: the columns after
// it, which the order reaches only past the field, leave the prefix alone.
TEST(KeyPrefix, WriterCutsWhatDoesNotFit)
{
    struct Case {
        const char* what;
        KeyPrefixBits a, b;
        int order; // -1: a < b, 0: equal
    };
    const char full[4] = {'A', 'B', 'C', 'D'};
    const char full13a[13] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M'};
    const char full13b[13] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'N'};
    const char full8a[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', '\x80'};
    const char full8b[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', '\x7f'};
    const char shortIn13[13] = "ABCDEFGHIJ"; // the 0 in the field's last eight bytes
    const std::vector<Case> cases = {
        {"unterminated text, then different columns", KeyPrefixWriter().Text(full, 4).Text("b", 2).Take(),
         KeyPrefixWriter().Text(full, 4).Text("a", 2).Take(), 0},
        {"unterminated 13 bytes: the last counts, the next column not", KeyPrefixWriter().Text(full13a).Char('b').Take(),
         KeyPrefixWriter().Text(full13b).Char('a').Take(), -1},
        {"unterminated 8 bytes: the last counts, unsigned", KeyPrefixWriter().Text(full8b).Char('b').Take(),
         KeyPrefixWriter().Text(full8a).Char('a').Take(), -1},
        {"a 0 past the eighth byte ends the text", KeyPrefixWriter().Text(shortIn13).Char('a').Take(),
         KeyPrefixWriter().Text(shortIn13).Char('b').Take(), -1},
        {"terminated text ends below a longer one", KeyPrefixWriter().Text("AB", 3).Text("z", 2).Take(),
         KeyPrefixWriter().Text("ABC", 4).Text("a", 2).Take(), -1},
        {"a number of fewer bytes first", KeyPrefixWriter().Number(0xffffff).Take(), KeyPrefixWriter().Number(0x1000000).Take(), -1},
        {"the 128th bit decides", KeyPrefixWriter().Bits(0, 64).Bits(0, 63).Bits(0, 1).Take(),
         KeyPrefixWriter().Bits(0, 64).Bits(0, 63).Bits(1, 1).Take(), -1},
        {"bits past the 128th are cut", KeyPrefixWriter().Bits(0, 64).Bits(0, 63).Bits(2, 2).Take(),
         KeyPrefixWriter().Bits(0, 64).Bits(0, 63).Bits(3, 2).Take(), 0},
        {"a column wholly past the end", KeyPrefixWriter().Bits(~0ull, 64).Bits(~0ull, 64).Char('a').Take(),
         KeyPrefixWriter().Bits(~0ull, 64).Bits(~0ull, 64).Char('b').Take(), 0},
        {"the low word decides when the high one ties", KeyPrefixWriter().Bits(5, 64).Bits(1, 64).Take(),
         KeyPrefixWriter().Bits(5, 64).Bits(2, 64).Take(), -1},
        {"a char below 0 first", KeyPrefixWriter().Char(static_cast<char>(-1)).Take(), KeyPrefixWriter().Char(0).Take(),
         std::numeric_limits<char>::is_signed ? -1 : 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a < c.b, c.order < 0);
        EXPECT_EQ(c.b < c.a, c.order > 0);
        EXPECT_EQ(c.a == c.b, c.order == 0);
    }
}
