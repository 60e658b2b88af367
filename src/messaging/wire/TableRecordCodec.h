#pragma once
// The table record codec: one descriptor per Data-Server table (built from its layout) and the
// operations on a plain record of that table's row. The record holds one field per column in
// column order, each at its natural alignment:
//   u1 i1 a: 1 byte    u2: 2 bytes    u4: 4 bytes    t: a PackedTime (8 bytes)
//   cN wN: N + 1 bytes ending in NUL    oN: N + 1 UTF-16 units ending in 0
//   dD.S sD.S: (D + 1) / 2 bytes of packed decimal
//
// A whole row travels as its columns in order, each with its wire letter; a change message as
// groups of eight columns from column 2 on, each group a mask byte and the changed values.
// Every read checks its lengths: a body that ends early gives R_BODY_TOO_SHORT, a column that does
// not pass its check gives FieldError(column number), id being column 0.
#include "MsgRecord.h"
#include "BcdNumber.h"
#include "PackedTime.h"
#include "ResultCodes.h"
#include "TableLayouts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ColumnDescriptor
{
    std::string_view name;
    char format = 0;          // 'u' 'i' 'c' 'w' 'o' 'a' 't' 'd' 's'
    std::uint32_t length = 0; // bytes of an integer, characters of a text, digits of a decimal
    std::uint32_t scale = 0;  // digits after the point of a decimal
    std::uint32_t offset = 0; // of the field in the record
    std::uint32_t size = 0;   // of the field in bytes

    char Letter() const;                 // the wire letter: '1' '2' '4' 'c' 'o' 't' '%'
    BcdFormat DecimalFormat() const;     // for 'd' and 's' columns
};

struct IndexDescriptor
{
    std::string_view name;
    std::uint32_t keyCount = 1;
    int keyColumns[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // ended by -1
    std::uint32_t keySize = 4;
    int (*compare)(const void* a, const void* b) = nullptr;
    void (*hash)(std::uint32_t& out, const void* record) = nullptr;
};

// -1, 0 or 1 by id (rev) as unsigned 32-bit numbers.
int CompareIdKey(const void* a, const void* b);
int CompareRevKey(const void* a, const void* b);
// id (rev) with its four bytes in reverse order.
void HashIdKey(std::uint32_t& out, const void* record);
void HashRevKey(std::uint32_t& out, const void* record);

// Reads a column format text ("u4", "c31", "a0", "t0", "d16.5" ...). False for one that is not a
// known letter with a size that fits its letter.
bool ParseColumnFormat(std::string_view text, ColumnDescriptor& column);

struct TableDescriptor
{
    std::string_view name;
    std::string_view base; // the base table of a history table (its InitRecord levels), else empty
    std::uint32_t recordSize = 0;
    std::vector<ColumnDescriptor> columns;
    std::vector<IndexDescriptor> indexes; // IDX_ID, IDX_REV

    // The wire letters of a whole row ("44ttccc1cc" for Event).
    std::string Letters() const;

    // Reads a whole row into the record: 0, R_BODY_TOO_SHORT, or the check code of the first
    // failing column (the record then holds every column as read).
    Result UnpackRecord(void* record, MsgRecord& msg) const;
    // Appends a whole row. 0 or R_NO_MEMORY.
    Result PackRecord(MsgRecord& msg, const void* record) const;
    std::uint32_t RecordHash(const void* record) const;
    bool RecordEqual(const void* a, const void* b) const;
    void ClearRecord(void* record) const;
    // The check code of the first failing column from column 2 on, or 0. Clears the bytes after the
    // NUL of every text it passes.
    Result ValidateRecord(void* record) const;
    bool IsEmptyRecord(const void* record) const;
    // Applies a change message to the record holding the previous row: 0, R_BODY_TOO_SHORT or the
    // check code of the first failing column (the columns read up to it are applied).
    Result UnpackDelta(void* record, MsgRecord& msg) const;
    // Appends the change message that turns old into new. 0 or R_NO_MEMORY.
    Result PackDelta(MsgRecord& msg, const void* newRecord, const void* oldRecord) const;
    // Level 0 sets every column from column 2 on to its empty value; a level the table knows resets
    // its columns; any other level does nothing. id and rev are never touched.
    void InitRecord(void* record, int level) const;

    // The rows of a subscription: the listed columns only, in the listed order.
    Result PackColumns(MsgRecord& msg, const void* record, std::span<const int> columns) const;
    Result UnpackColumns(void* record, MsgCursor& cursor, std::span<const int> columns) const;
    // Column numbers of a comma-separated field list (names ignoring case, blanks around names
    // allowed). R_BAD_VALUE for an unknown or empty name.
    Result ResolveFieldList(std::string_view fields, std::vector<int>& columns) const;
    // Column number of a name ignoring case, or -1.
    int FindColumn(std::string_view column) const;
};

// The 24 descriptors in the order of TableLayouts().
std::span<const TableDescriptor> TableSchemaList();
// The descriptor of a table, name compared ignoring case; null when none.
const TableDescriptor* FindTableDescriptor(std::string_view name);
// A descriptor built from any layout (as the scheme describes it); false when a format is unknown.
// The descriptor refers to the layout's name texts, which must outlive it.
bool BuildTableDescriptor(const TableLayout& layout, TableDescriptor& out);

// A record of one table with typed access to its fields, for the code that fills or inspects rows
// (the simulated Data Server, tests). A new record holds the empty values of InitRecord level 0.
class TableRecord
{
public:
    explicit TableRecord(const TableDescriptor& table);

    const TableDescriptor& Table() const { return *table_; }
    void* Data() { return bytes_.data(); }
    const void* Data() const { return bytes_.data(); }

    // Integers (u, i) and "a" characters; other formats are left alone and read 0.
    void SetInt(int column, std::uint32_t value);
    std::uint32_t GetInt(int column) const;
    // 8-bit texts (c, w), cut to the column's size.
    void SetText(int column, std::string_view text);
    std::string GetText(int column) const;
    // UTF-16 texts (o), cut to the column's size.
    void SetTextW(int column, std::u16string_view text);
    std::u16string GetTextW(int column) const;
    void SetTime(int column, const PackedTime& time);
    PackedTime GetTime(int column) const;
    // Decimals (d, s): the packed bytes of the column's format.
    void SetDecimal(int column, const std::uint8_t* bytes);
    const std::uint8_t* GetDecimal(int column) const;

    // Any column from text: integers in decimal, "a" its one character (empty: blank), c/w the
    // bytes, o from UTF-8, t as "yyyy/mm/dd[ hh:mm[:ss[.cc]]]" (empty: the empty time), decimals as
    // BcdFromText reads them (empty: zero). R_BAD_VALUE when the text does not fit the column.
    Result SetFromText(int column, std::string_view text);
    // The inverse of SetFromText (o as UTF-8).
    std::string ToText(int column) const;

private:
    std::uint8_t* Field(int column);
    const std::uint8_t* Field(int column) const;

    const TableDescriptor* table_;
    std::vector<std::uint8_t> bytes_;
};
