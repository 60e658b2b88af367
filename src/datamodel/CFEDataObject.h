#pragma once
// The universal data table: rows that travel between windows, and between running copies of the
// program, by clipboard and drag and drop. A row record exports itself into one (class tag, table
// name, named typed columns, rows of cells); the receiver reads the block back, checks the table
// name and class tag against its accept table and reads the cells it wants by column name.
//
// Block layout (every integer 32-bit little-endian, no alignment):
//   version (1); A = class tag bytes + 1; the class tag, 8-bit, with its NUL; B = table name bytes
//   + 1; the table name with its NUL; C = columns; C column records; R = rows; R x C cell records
//   row by row; 36 zero bytes.
//   Column record: name size s = 2 x (units + 1); the UTF-16 name with its 0 unit; type, digits,
//   scale, attribute 4, attribute 5.
//   Cell record: size (0 for a null cell); the value in that many bytes.
// A block is outside input: every size and count is checked against the block, and a block that is
// truncated or malformed anywhere is refused whole (the object is left empty).
//
// Type codes of a column: 0-7 a 32-bit integer; 8, 9, 15 eight raw bytes; 10 float; 11 double;
// 12 sixteen raw bytes; 13 nineteen raw bytes; 14 a PackedTime; 18, 19 8-bit text; 20, 21 UTF-16
// text; 22, 23 raw bytes of any length; above 0xFFFF a packed decimal whose format code is the type
// code. Every other code holds nothing (its cells stay null).
//
// Cell operations take a column and a row index; row -1 stands for the current row. An index
// outside the table makes the operation do nothing and return false. A value of the wrong type for
// its column is ignored.
#include "BcdNumber.h"
#include "PackedTime.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CFEDataObject {
public:
    // Type codes with a meaning of their own.
    enum : std::uint32_t {
        TypeIntLast = 7,     // 0..7: 32-bit integer (the exports use 7)
        TypeRaw8 = 8,        // 8 raw bytes
        TypeCallId = 9,      // 8 raw bytes (call identifiers)
        TypeFloat = 10,
        TypeDouble = 11,
        TypeRaw16 = 12,
        TypeRaw19 = 13,
        TypeTime = 14,
        TypeRaw8b = 15,
        TypeText8 = 18,      // and 19
        TypeText16 = 20,     // and 21
        TypeBytes = 22,      // and 23
        TypeDecimalMin = 0x10000,
    };

    // Column attributes for GetColumnAttr.
    enum ColumnAttr { AttrType = 1, AttrDigits = 2, AttrScale = 3, Attr4 = 4, Attr5 = 5 };

    // Export steps read by row records that export in parts.
    enum ExportStep { ExportAll = 0, ExportColumns = 1, ExportRow = 2, ExportValues = 3, ExportTableName = 4 };

    // Written into and read from the first four bytes of a block.
    static constexpr std::int32_t BlockVersion = 1;
    // Bytes of a block besides the column and cell records and the two header texts.
    static constexpr std::uint32_t BlockFixedSize = 58;

    CFEDataObject();
    // The empty object, then the block read into it (a refused block leaves it empty).
    explicit CFEDataObject(const std::vector<std::uint8_t>& block);
    CFEDataObject(const std::uint8_t* block, std::size_t size);
    CFEDataObject(const CFEDataObject&) = default;
    CFEDataObject& operator=(const CFEDataObject&) = default;
    virtual ~CFEDataObject();

    // A new block holding the object.
    virtual std::vector<std::uint8_t> WriteToGlobal() const;
    // Replaces the object by the content of the block. False for a block of another version (the
    // content stays, the version is kept) and for a truncated or malformed block (the object is
    // cleared).
    virtual bool ReadFromGlobal(const std::uint8_t* block, std::size_t size);
    bool ReadFromGlobal(const std::vector<std::uint8_t>& block) { return ReadFromGlobal(block.data(), block.size()); }
    virtual void RecountColumns();
    virtual void RecountRows();
    // Drops rows and columns.
    virtual void Clear();
    // Drops all rows; the current row becomes 0.
    virtual void ClearRows();
    // Bytes the column records take in a block.
    virtual std::uint32_t GetColumnsSize() const;
    // Bytes the cell records take in a block.
    virtual std::uint32_t GetRowsSize() const;

    // ---- columns -------------------------------------------------------------------------
    // Appends a column (every row is dropped); for a decimal type a digits or scale of 0 is taken
    // from the type code. Returns 1.
    int AddColumn(const QString& name, std::uint32_t type, std::int32_t digits = 0, std::int32_t scale = 0,
                  std::int32_t attr4 = 0, std::int32_t attr5 = 0);
    // The same without completing digits and scale; returns the new column's index.
    int InsertColumn(const QString& name, std::uint32_t type, std::int32_t attr4, std::int32_t attr5,
                     std::int32_t digits, std::int32_t scale);
    // Index of the first column with exactly this name (case matters), -1 if none.
    int FindColumn(const QString& name) const;
    // "" when there is no such column.
    QString GetColumnName(int column) const;
    // Attribute 1 type, 2 digits, 3 scale, 4, 5 (as 32-bit patterns); -1 when there is no such
    // column or attribute.
    std::int32_t GetColumnAttr(int column, int attr) const;
    std::uint32_t GetColumnType(int column) const;

    std::int32_t GetColumnCount() const { return columnCount_; }
    std::int32_t GetRowCount() const { return rowCount_; }
    std::int32_t GetCurrentRow() const { return currentRow_; }
    // -1 while built empty (written as 1), else the version of the block last read.
    std::int32_t GetVersion() const { return version_; }

    // ---- rows and cells --------------------------------------------------------------------
    // Appends n rows of null cells; the index of the last new row, -1 with no columns or n <= 0.
    std::int32_t AddRows(std::int32_t n);

    bool SetInt(int column, int row, std::uint32_t value);
    bool SetFloat(int column, int row, float value);
    bool SetDouble(int column, int row, double value);
    // Types 8, 9, 12, 13, 15 when the column has that type: the type's fixed number of bytes; a null
    // pointer makes the cell null.
    bool SetRaw(int column, int row, const void* bytes, std::uint32_t type);
    bool SetTime(int column, int row, const PackedTime& time);
    // Types 18, 19: 8-bit text with its NUL (wide input converted in the configured code page);
    // types 20, 21: UTF-16 with its 0 unit (8-bit input widened). A text ends at its first NUL.
    // A null pointer makes the cell null.
    bool SetString(int column, int row, const char* text);
    bool SetString(int column, int row, const char16_t* text);
    bool SetCString(int column, int row, const QString& text);
    // Stores the packed bytes when format equals the column's type and the value is not zero; a
    // zero value or a null pointer leaves the cell as it was.
    bool SetDecimal(int column, int row, const std::uint8_t* value, BcdFormat format);
    // Types 22, 23; a null pointer (or no bytes) makes the cell null.
    bool SetBytes(int column, int row, const void* bytes, std::uint32_t length);

    bool IsNull(int column, int row) const;
    // Types 0-7; 0 for a null cell (then false) or another type.
    bool GetInt(int column, int row, std::uint32_t& value) const;
    bool GetFloat(int column, int row, float& value) const;
    bool GetDouble(int column, int row, double& value) const;
    // The output is cleared to the type's size, then filled when the cell is not null and the
    // column has that type.
    bool GetRaw(int column, int row, void* out, std::uint32_t type) const;
    bool GetTime(int column, int row, PackedTime& time) const;
    // Types 22, 23: the bytes.
    bool GetBytes(int column, int row, std::vector<std::uint8_t>& bytes) const;
    // A null cell gives zero in the asked format; a cell whose column type equals the format is
    // copied; otherwise the buffer is left alone.
    bool GetDecimal(int column, int row, std::uint8_t* buffer, BcdFormat format) const;
    // The decimal cell as text with the caller's decimals and point flag; a null cell gives zero.
    bool GetDecimalText(int column, int row, QString& text, int decimals, bool forcePoint) const;
    // Any cell as text: integers signed, texts as they are, decimals with their scale and the
    // point, times as dd/mm/yyyy hh:mm:ss; the empty text for a null cell or another type.
    bool GetText(int column, int row, QString& text) const;
    // The bytes the cell takes in a block; 0 for a null cell.
    std::uint32_t GetCellSize(int column, int row) const;

    // Set by the exporting row record.
    QString classTag;
    QString tableName;
    std::int32_t exportStep = ExportAll;

private:
    struct Column {
        QString name;
        std::uint32_t type = 0;
        std::int32_t digits = 0;
        std::int32_t scale = 0;
        std::int32_t attr4 = 0;
        std::int32_t attr5 = 0;
    };
    using Cell = std::optional<std::vector<std::uint8_t>>;

    // The cell, or null for an index outside the table.
    Cell* CellAt(int column, int row);
    const Cell* CellAt(int column, int row) const;
    bool Store(int column, int row, std::vector<std::uint8_t> bytes);
    bool ReadBlock(const std::uint8_t* block, std::size_t size);

    std::vector<Column> columns_;
    std::vector<Cell> cells_; // row by row, columns_.size() cells each
    std::int32_t columnCount_ = 0;
    std::int32_t rowCount_ = 0;
    std::int32_t currentRow_ = 0;
    std::int32_t version_ = -1;
};

// Bytes a cell of the type takes in a block when the size is fixed by the type: 4, 8, 16, 19 or
// (digits + 1) / 2; 0 for a type that holds nothing, -1 for the variable-length types 18-23.
std::int64_t CFEDataCellFixedSize(std::uint32_t type);

// Starts dragging one instrument by name as an "ONLY_ISSUE" table of the Issue rows, the form every
// window that takes an instrument accepts.
void StartIssueNameDrag(const QString& issueName);
