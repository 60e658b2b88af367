#pragma once
// The rows of the Data Server's 24 tables: each table's columns in order with the format text the
// Data-Server scheme uses for them. Both sides read these: the workstation's table codec and the
// simulated Data Server, which answers the scheme request and encodes rows from them.
//
// Format texts: a letter, then a size, and for decimals the digits after the point:
//   u1 u2 u4   unsigned integer of 1, 2, 4 bytes           wire "1" "2" "4"
//   i1         signed 8-bit integer                        wire "1"
//   cN         8-bit text, at most N printable characters  wire "c"
//   wN         8-bit text, at most N characters (code page) wire "c"
//   oN         UTF-16 text, at most N characters           wire "o"
//   a0         one printable character, blank when unset   wire "1"
//   t0         packed time                                 wire "t" (8 bytes)
//   dD.S sD.S  unsigned / signed packed decimal            wire "%" of (D + 1) / 2 bytes
#include <cstddef>
#include <string_view>
#include <vector>

struct ColumnLayout
{
    std::string_view name;
    std::string_view format;
};

struct TableLayout
{
    std::string_view name;
    std::vector<ColumnLayout> columns; // id and rev first
    std::string_view base;             // the base table of a history table, else empty
};

// The 24 tables in this order: Event, Registry, Registry_hist, Firm, Firm_hist, Workstation,
// Workstation_hist, Issue, Issue_hist, Quote, Quote_hist, SaveOrder, Trade, Trade_hist, News,
// Asset, SettlPair, AssetIO, IsCode, RightSale, Bond, Aggregate, Limit, LegalLimit.
const std::vector<TableLayout>& TableLayouts();

// The table of that name, compared ignoring ASCII case; null when there is none.
const TableLayout* FindTableLayout(std::string_view name);

// Index of the column of that name in the table, compared ignoring ASCII case; -1 when none.
int FindColumnLayout(const TableLayout& table, std::string_view column);

// Table and column names compare without regard to ASCII case.
bool SameIgnoringCase(std::string_view a, std::string_view b);
