/*
 * Builds and reads a table of typed cells that travels as one byte block, with a class tag and a
 * table name at its head. A writer adds its columns, then rows, then fills the cells through
 * setters that check the column's type. The cells lie row by row in one vector; an empty one is
 * null, a filled one holds the very bytes that go into the block. WriteToGlobal computes the size
 * first and writes in one pass. ReadFromGlobal checks the version and lets ReadBlock rebuild the
 * table, emptying the object if that fails.
 */
#include "CFEDataObject.h"

#include "ClipboardTarget.h"
#include "CodePage.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

bool IsIntType(std::uint32_t t) { return t <= CFEDataObject::TypeIntLast; }
bool IsRawType(std::uint32_t t)
{
    return t == CFEDataObject::TypeRaw8 || t == CFEDataObject::TypeCallId || t == CFEDataObject::TypeRaw16
        || t == CFEDataObject::TypeRaw19 || t == CFEDataObject::TypeRaw8b;
}
bool IsText8Type(std::uint32_t t) { return t == 18 || t == 19; }
bool IsText16Type(std::uint32_t t) { return t == 20 || t == 21; }
bool IsBytesType(std::uint32_t t) { return t == 22 || t == 23; }
// This is only a lower bound, so a number may pass without being a real format. ReadBlock and the
// decimal accessors therefore ask BcdFormatIsValid as well.
bool IsDecimalType(std::uint32_t t) { return t >= CFEDataObject::TypeDecimalMin; }

// Writes the low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
// Nothing is checked here; out must already have room for four more bytes, which WriteToGlobal
// ensures by sizing it beforehand.
void Put32(std::vector<std::uint8_t>& out, std::size_t& pos, std::uint32_t v)
{
    out[pos++] = static_cast<std::uint8_t>(v);
    out[pos++] = static_cast<std::uint8_t>(v >> 8);
    out[pos++] = static_cast<std::uint8_t>(v >> 16);
    out[pos++] = static_cast<std::uint8_t>(v >> 24);
}

void PutBytes(std::vector<std::uint8_t>& out, std::size_t& pos, const void* data, std::size_t n)
{
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(out.data() + pos, data, n);
    pos += n;
}

// The counterpart of Put32; the caller guarantees four readable bytes. Each byte is widened to
// unsigned before its shift, because a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
std::uint32_t Load32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Bounded reading of a block: every read checks the bytes that are left.
class BlockReader {
public:
    // The bytes are borrowed and must outlive the reader. pos_ never passes size_, so Left cannot
    // wrap below zero, and a read that fails leaves the cursor where it was.
    BlockReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Read32(std::uint32_t& v)
    {
        if (Left() < 4) return false;
        v = Load32(data_ + pos_);
        pos_ += 4;
        return true;
    }
    // n bytes at the cursor, or null when the block ends first.
    const std::uint8_t* Take(std::size_t n)
    {
        // n is compared with what is left instead of pos_ + n with size_, because that sum could
        // wrap for a huge n.
        if (Left() < n) return nullptr;
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    std::size_t Left() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// An 8-bit text in n bytes whose last byte is a NUL (the text runs to its first NUL); false otherwise.
bool ReadHeaderText(BlockReader& in, QString& text)
{
    // The size counts the ending NUL, so an empty text has size 1 and size 0 is refused. Once the
    // last byte is known to be NUL, strlen cannot run past the n bytes.
    std::uint32_t n = 0;
    if (!in.Read32(n) || n == 0) return false;
    const std::uint8_t* p = in.Take(n);
    if (!p || p[n - 1] != 0) return false;
    const char* chars = reinterpret_cast<const char*>(p);
    text = QStringView(NarrowToWide(std::string_view(chars, std::strlen(chars)))).toString();
    return true;
}

std::vector<std::uint8_t> Text8Bytes(std::string_view text)
{
    // Without a NUL, find gives npos and substr keeps the whole text. The result carries exactly
    // one NUL, at its end: "abc" becomes four bytes.
    text = text.substr(0, text.find('\0'));
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::vector<std::uint8_t> Text16Bytes(std::u16string_view text)
{
    text = text.substr(0, text.find(u'\0'));
    std::vector<std::uint8_t> bytes;
    // Two bytes for each unit and two for the ending 0 unit: "AB" takes 6. The low byte of a unit
    // goes first, as Text16Of and ReadBlock expect.
    bytes.reserve(2 * (text.size() + 1));
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::u16string_view CharsOf(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

std::u16string Text16Of(const std::vector<std::uint8_t>& bytes)
{
    std::u16string text;
    // The test on i + 1 leaves out an odd last byte instead of reading beyond the vector.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::string_view Text8Of(const std::vector<std::uint8_t>& bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.substr(0, text.find('\0'));
}

std::string ToNarrow(const QString& text)
{
    return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

} // namespace

// Gives the exact byte count of a filled cell, -1 where the length varies (texts and bytes) and 0
// for a type that holds nothing. ReadBlock depends on the three cases: it demands a positive size
// exactly, skips a cell with 0 and parses a cell with -1 by its type.
std::int64_t CFEDataCellFixedSize(std::uint32_t type)
{
    if (IsIntType(type) || type == CFEDataObject::TypeFloat) return 4;
    if (type == CFEDataObject::TypeRaw8 || type == CFEDataObject::TypeCallId || type == CFEDataObject::TypeRaw8b
        || type == CFEDataObject::TypeDouble || type == CFEDataObject::TypeTime)
        return 8;
    if (type == CFEDataObject::TypeRaw16) return 16;
    if (type == CFEDataObject::TypeRaw19) return 19;
    if (IsText8Type(type) || IsText16Type(type) || IsBytesType(type)) return -1;
    if (IsDecimalType(type)) return static_cast<std::int64_t>(BcdByteCount(type));
    return 0;
}

CFEDataObject::CFEDataObject() = default;

CFEDataObject::CFEDataObject(const std::vector<std::uint8_t>& block) : CFEDataObject(block.data(), block.size()) {}

CFEDataObject::CFEDataObject(const std::uint8_t* block, std::size_t size)
{
    ReadFromGlobal(block, size);
}

CFEDataObject::~CFEDataObject() = default;

void CFEDataObject::RecountColumns() { columnCount_ = static_cast<std::int32_t>(columns_.size()); }

void CFEDataObject::RecountRows()
{
    // The row count follows from the cells: 12 cells in 4 columns are 3 rows. The test for no
    // columns also keeps the division from having a zero divisor.
    rowCount_ = columns_.empty() ? 0 : static_cast<std::int32_t>(cells_.size() / columns_.size());
}

// Leaves classTag and tableName alone; ReadFromGlobal empties them itself when it gives up.
void CFEDataObject::Clear()
{
    ClearRows();
    columns_.clear();
    RecountColumns();
}

void CFEDataObject::ClearRows()
{
    cells_.clear();
    currentRow_ = 0;
    RecountRows();
}

// Must agree byte for byte with the column loop of WriteToGlobal. The 26 bytes are the name's size
// (4), its ending 0 unit (2) and five attributes of 4 bytes each; a column named "id" takes 30.
std::uint32_t CFEDataObject::GetColumnsSize() const
{
    std::uint64_t size = 0;
    for (const Column& c : columns_) size += 2u * static_cast<std::uint64_t>(c.name.size()) + 26u;
    return static_cast<std::uint32_t>(size);
}

std::uint32_t CFEDataObject::GetRowsSize() const
{
    // Each cell costs its 4-byte size field plus its bytes, so a null cell takes 4 and an integer
    // 8. The row count itself is not included.
    std::uint64_t size = 0;
    for (const Cell& c : cells_) size += 4u + (c ? c->size() : 0u);
    return static_cast<std::uint32_t>(size);
}

// ---- columns ---------------------------------------------------------------------------------

int CFEDataObject::AddColumn(const QString& name, std::uint32_t type, std::int32_t digits, std::int32_t scale,
                             std::int32_t attr4, std::int32_t attr5)
{
    // For a decimal column, 0 digits or 0 scale stands for the format's own figure. InsertColumn
    // takes both as given, which lets ReadBlock keep what the block says. The return value here is
    // a plain 1, not the column index that InsertColumn gives.
    if (IsDecimalType(type)) {
        if (digits == 0) digits = static_cast<std::int32_t>(BcdFormatDigits(type));
        if (scale == 0) scale = static_cast<std::int32_t>(BcdFormatDecimals(type));
    }
    InsertColumn(name, type, attr4, attr5, digits, scale);
    return 1;
}

int CFEDataObject::InsertColumn(const QString& name, std::uint32_t type, std::int32_t attr4, std::int32_t attr5,
                                std::int32_t digits, std::int32_t scale)
{
    // A cell's place is computed from the number of columns, so one more column would shift the
    // existing cells to wrong places. The rows are dropped instead, and columns have to come
    // before rows.
    ClearRows();
    // A name ends at its first 0 unit, as a block carries it.
    const qsizetype end = name.indexOf(QChar(u'\0'));
    columns_.push_back(Column{end < 0 ? name : name.left(end), type, digits, scale, attr4, attr5});
    RecountColumns();
    return columnCount_ - 1;
}

int CFEDataObject::FindColumn(const QString& name) const
{
    // The match is exact, including case. InsertColumn accepts a name that is already there, and
    // then the first such column is found.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name) return static_cast<int>(i);
    return -1;
}

QString CFEDataObject::GetColumnName(int column) const
{
    if (column < 0 || column >= columnCount_) return QString();
    return columns_[column].name;
}

std::int32_t CFEDataObject::GetColumnAttr(int column, int attr) const
{
    // -1 answers both a column out of range and an unknown attribute number, and a stored
    // attribute may be -1 too.
    if (column < 0 || column >= columnCount_) return -1;
    const Column& c = columns_[column];
    switch (attr) {
    case AttrType: return static_cast<std::int32_t>(c.type);
    case AttrDigits: return c.digits;
    case AttrScale: return c.scale;
    case Attr4: return c.attr4;
    case Attr5: return c.attr5;
    default: return -1;
    }
}

std::uint32_t CFEDataObject::GetColumnType(int column) const
{
    // The 0 for a column out of range also passes IsIntType, so SetInt and GetInt test the cell
    // before the type.
    if (column < 0 || column >= columnCount_) return 0;
    return columns_[column].type;
}

// ---- rows and cells --------------------------------------------------------------------------

std::int32_t CFEDataObject::AddRows(std::int32_t n)
{
    // New cells are null. The result is the index of the last row added: 3 rows on top of 2 give
    // 4, and a single row gives its own index. The resize may move the cells, so a pointer from
    // CellAt must not be kept across this call.
    if (columns_.empty() || n <= 0) return -1;
    cells_.resize(cells_.size() + columns_.size() * static_cast<std::size_t>(n));
    RecountRows();
    return rowCount_ - 1;
}

CFEDataObject::Cell* CFEDataObject::CellAt(int column, int row)
{
    // as_const selects the const overload; without it this method would call itself without end.
    // Casting the result back is allowed because this object is not const here.
    return const_cast<Cell*>(std::as_const(*this).CellAt(column, row));
}

const CFEDataObject::Cell* CFEDataObject::CellAt(int column, int row) const
{
    // Row -1 stands for the current row, which still has to pass the range test below, so an empty
    // table yields null. The cell index is row times columns plus column: row 2, column 1 of 4
    // columns is cell 9.
    if (row == -1) row = currentRow_;
    if (column < 0 || column >= columnCount_ || row < 0 || row >= rowCount_) return nullptr;
    return &cells_[static_cast<std::size_t>(row) * columns_.size() + static_cast<std::size_t>(column)];
}

bool CFEDataObject::Store(int column, int row, std::vector<std::uint8_t> bytes)
{
    Cell* cell = CellAt(column, row);
    if (!cell) return false;
    *cell = std::move(bytes);
    return true;
}

bool CFEDataObject::SetInt(int column, int row, std::uint32_t value)
{
    // A setter refuses a column of another type instead of converting. Together with the size
    // checks in ReadBlock this lets the getters read a filled cell without looking at its length.
    if (!CellAt(column, row) || !IsIntType(GetColumnType(column))) return false;
    std::vector<std::uint8_t> b(4);
    std::size_t pos = 0;
    Put32(b, pos, value);
    return Store(column, row, std::move(b));
}

bool CFEDataObject::SetFloat(int column, int row, float value)
{
    if (!CellAt(column, row) || GetColumnType(column) != TypeFloat) return false;
    std::vector<std::uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return Store(column, row, std::move(b));
}

bool CFEDataObject::SetDouble(int column, int row, double value)
{
    if (!CellAt(column, row) || GetColumnType(column) != TypeDouble) return false;
    std::vector<std::uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return Store(column, row, std::move(b));
}

bool CFEDataObject::SetRaw(int column, int row, const void* bytes, std::uint32_t type)
{
    Cell* cell = CellAt(column, row);
    if (!cell || !IsRawType(type) || GetColumnType(column) != type) return false;
    if (!bytes) {
        cell->reset();
        return true;
    }
    // No length comes with the pointer: the caller must supply as many bytes as the type is wide,
    // for example 19 for TypeRaw19.
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    *cell = std::vector<std::uint8_t>(p, p + CFEDataCellFixedSize(type));
    return true;
}

bool CFEDataObject::SetTime(int column, int row, const PackedTime& time)
{
    if (!CellAt(column, row) || GetColumnType(column) != TypeTime) return false;
    std::vector<std::uint8_t> b(PackedTime::kBytes);
    time.ToBytes(b.data());
    return Store(column, row, std::move(b));
}

bool CFEDataObject::SetString(int column, int row, const char* text)
{
    Cell* cell = CellAt(column, row);
    const std::uint32_t type = GetColumnType(column);
    if (!cell || !(IsText8Type(type) || IsText16Type(type))) return false;
    // A null pointer makes the cell null, while an empty text is stored as its ending NUL. GetText
    // returns an empty text for both; IsNull tells them apart.
    if (!text) {
        cell->reset();
        return true;
    }
    *cell = IsText8Type(type) ? Text8Bytes(text) : Text16Bytes(NarrowToWide(text));
    return true;
}

bool CFEDataObject::SetString(int column, int row, const char16_t* text)
{
    Cell* cell = CellAt(column, row);
    const std::uint32_t type = GetColumnType(column);
    if (!cell || !(IsText8Type(type) || IsText16Type(type))) return false;
    if (!text) {
        cell->reset();
        return true;
    }
    // For an 8-bit column the text is cut at its first 0 unit before it is narrowed; for a 16-bit
    // column Text16Bytes does the cutting.
    const std::u16string_view chars = CharsOf(text);
    *cell = IsText8Type(type) ? Text8Bytes(WideToNarrow(chars.substr(0, chars.find(u'\0')))) : Text16Bytes(chars);
    return true;
}

bool CFEDataObject::SetCString(int column, int row, const QString& text)
{
    Cell* cell = CellAt(column, row);
    const std::uint32_t type = GetColumnType(column);
    if (!cell || !(IsText8Type(type) || IsText16Type(type))) return false;
    // The view points into the text's own buffer and is used only during this call. An empty
    // QString is stored as a lone terminator, so this setter never makes a cell null.
    std::u16string_view chars(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    chars = chars.substr(0, chars.find(u'\0'));
    *cell = IsText8Type(type) ? Text8Bytes(WideToNarrow(chars)) : Text16Bytes(chars);
    return true;
}

bool CFEDataObject::SetDecimal(int column, int row, const std::uint8_t* value, BcdFormat format)
{
    Cell* cell = CellAt(column, row);
    if (!cell || !IsDecimalType(format) || GetColumnType(column) != format || !BcdFormatIsValid(format)) return false;
    // A zero is never stored: it travels as a null cell and reads back as zero.
    if (!value || BcdIsZero(value, format)) return true;
    *cell = std::vector<std::uint8_t>(value, value + BcdByteCount(format));
    return true;
}

bool CFEDataObject::SetBytes(int column, int row, const void* bytes, std::uint32_t length)
{
    Cell* cell = CellAt(column, row);
    if (!cell || !IsBytesType(GetColumnType(column))) return false;
    // The block writes a null cell as size 0, so an empty value could not be told from null after
    // a round trip; both are kept as null from the start.
    if (!bytes || length == 0) {
        cell->reset();
        return true;
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    *cell = std::vector<std::uint8_t>(p, p + length);
    return true;
}

bool CFEDataObject::IsNull(int column, int row) const
{
    const Cell* cell = CellAt(column, row);
    // False also for a cell that does not exist, so false alone does not prove that there is a
    // value.
    return cell && !*cell;
}

bool CFEDataObject::GetInt(int column, int row, std::uint32_t& value) const
{
    // The output is set before any test, so a caller that ignores the result sees 0 and not an old
    // value. The float, double and time getters do the same.
    value = 0;
    const Cell* cell = CellAt(column, row);
    if (!cell || !*cell || !IsIntType(GetColumnType(column))) return false;
    value = Load32((*cell)->data());
    return true;
}

bool CFEDataObject::GetFloat(int column, int row, float& value) const
{
    value = 0;
    const Cell* cell = CellAt(column, row);
    if (!cell || !*cell || GetColumnType(column) != TypeFloat) return false;
    std::memcpy(&value, (*cell)->data(), sizeof value);
    return true;
}

bool CFEDataObject::GetDouble(int column, int row, double& value) const
{
    value = 0;
    const Cell* cell = CellAt(column, row);
    if (!cell || !*cell || GetColumnType(column) != TypeDouble) return false;
    std::memcpy(&value, (*cell)->data(), sizeof value);
    return true;
}

bool CFEDataObject::GetRaw(int column, int row, void* out, std::uint32_t type) const
{
    if (!out || !IsRawType(type)) return false;
    // The buffer must have the full width of the type, since it is zeroed before the cell is
    // looked at. Only a type that is not raw leaves it untouched.
    std::memset(out, 0, static_cast<std::size_t>(CFEDataCellFixedSize(type)));
    const Cell* cell = CellAt(column, row);
    if (!cell || !*cell || GetColumnType(column) != type) return false;
    std::memcpy(out, (*cell)->data(), (*cell)->size());
    return true;
}

bool CFEDataObject::GetTime(int column, int row, PackedTime& time) const
{
    time = PackedTime{};
    const Cell* cell = CellAt(column, row);
    if (!cell || !*cell || GetColumnType(column) != TypeTime) return false;
    time = PackedTime::FromBytes((*cell)->data());
    return true;
}

bool CFEDataObject::GetBytes(int column, int row, std::vector<std::uint8_t>& bytes) const
{
    bytes.clear();
    const Cell* cell = CellAt(column, row);
    if (!cell || !IsBytesType(GetColumnType(column))) return false;
    // A null cell counts as success with no bytes, unlike in GetInt or GetTime, where null gives
    // false.
    if (*cell) bytes = **cell;
    return true;
}

bool CFEDataObject::GetDecimal(int column, int row, std::uint8_t* buffer, BcdFormat format) const
{
    const Cell* cell = CellAt(column, row);
    if (!cell || !buffer || !BcdFormatIsValid(format)) return false;
    // A null cell is answered before the column's type is compared and reads as zero in the format
    // the caller asks for.
    if (!*cell) return BcdSetZero(buffer, format) == R_SUCCESS;
    if (GetColumnType(column) != format) return false;
    std::memcpy(buffer, (*cell)->data(), (*cell)->size());
    return true;
}

bool CFEDataObject::GetDecimalText(int column, int row, QString& text, int decimals, bool forcePoint) const
{
    text.clear();
    const Cell* cell = CellAt(column, row);
    const std::uint32_t type = GetColumnType(column);
    if (!cell || !IsDecimalType(type) || !BcdFormatIsValid(type)) return false;
    // The buffer has the size of the largest format, so one array serves every column. A null cell
    // is formatted as zero here, whereas GetText leaves its text empty.
    std::uint8_t value[BCD_MAX_BYTES] = {};
    if (*cell) std::memcpy(value, (*cell)->data(), (*cell)->size());
    else BcdSetZero(value, type);
    text = QString::fromStdString(BcdToString(value, type, decimals, forcePoint));
    return true;
}

bool CFEDataObject::GetText(int column, int row, QString& text) const
{
    text.clear();
    const Cell* cell = CellAt(column, row);
    if (!cell) return false;
    if (!*cell) return true;
    const std::uint32_t type = GetColumnType(column);
    const std::vector<std::uint8_t>& b = **cell;
    if (IsIntType(type)) {
        // Shown as signed: a cell holding 0xFFFFFFFF gives "-1", while GetInt returns the unsigned
        // value.
        text = QString::number(static_cast<std::int32_t>(Load32(b.data())));
    } else if (IsText8Type(type)) {
        text = QStringView(NarrowToWide(Text8Of(b))).toString();
    } else if (IsText16Type(type)) {
        text = QStringView(Text16Of(b)).toString();
    } else if (IsDecimalType(type)) {
        // The scale is the count of decimals the value holds.
        text = QString::fromStdString(BcdToString(b.data(), type, static_cast<int>(BcdFormatDecimals(type)), true));
    } else if (type == TypeTime) {
        const PackedTime t = PackedTime::FromBytes(b.data());
        // An empty time gives an empty text. The types without a branch here, such as
        // floating-point, raw and byte cells, also end with an empty text and true.
        if (!PackedTimeIsEmpty(t)) text = QStringView(t.FormatDateLongTime()).toString();
    }
    return true;
}

std::uint32_t CFEDataObject::GetCellSize(int column, int row) const
{
    const Cell* cell = CellAt(column, row);
    return cell && *cell ? static_cast<std::uint32_t>((*cell)->size()) : 0;
}

// ---- the block -------------------------------------------------------------------------------

std::vector<std::uint8_t> CFEDataObject::WriteToGlobal() const
{
    const std::string tag = ToNarrow(classTag);
    const std::string table = ToNarrow(tableName);
    // The header texts stop at their first NUL, and this same count serves the total size, the
    // copy and the size field. The field adds 1 for the terminator: "Issue" is written with size
    // 6.
    const std::size_t tagBytes = tag.substr(0, tag.find('\0')).size();
    const std::size_t tableBytes = table.substr(0, table.find('\0')).size();
    // The block gets its final size here, filled with zeros, and nothing below checks the room.
    // The steps that only move pos leave such zeros behind as terminators. Apart from names and
    // cells the code writes 22 bytes: version, two text sizes, two NULs, column count and row
    // count.
    std::vector<std::uint8_t> out(GetColumnsSize() + GetRowsSize() + tagBytes + tableBytes + BlockFixedSize, 0);
    std::size_t pos = 0;
    Put32(out, pos, BlockVersion);
    Put32(out, pos, static_cast<std::uint32_t>(tagBytes + 1));
    PutBytes(out, pos, tag.data(), tagBytes);
    ++pos;
    Put32(out, pos, static_cast<std::uint32_t>(tableBytes + 1));
    PutBytes(out, pos, table.data(), tableBytes);
    ++pos;
    Put32(out, pos, static_cast<std::uint32_t>(columns_.size()));
    for (const Column& c : columns_) {
        Put32(out, pos, static_cast<std::uint32_t>(2 * (c.name.size() + 1)));
        for (QChar ch : c.name) {
            out[pos++] = static_cast<std::uint8_t>(ch.unicode());
            out[pos++] = static_cast<std::uint8_t>(ch.unicode() >> 8);
        }
        pos += 2;
        Put32(out, pos, c.type);
        Put32(out, pos, static_cast<std::uint32_t>(c.digits));
        Put32(out, pos, static_cast<std::uint32_t>(c.scale));
        Put32(out, pos, static_cast<std::uint32_t>(c.attr4));
        Put32(out, pos, static_cast<std::uint32_t>(c.attr5));
    }
    Put32(out, pos, static_cast<std::uint32_t>(rowCount_));
    // The cells go out in storage order, row by row, and carry no position; ReadBlock works out
    // row and column from the running number.
    for (const Cell& cell : cells_) {
        Put32(out, pos, cell ? static_cast<std::uint32_t>(cell->size()) : 0u);
        if (cell) PutBytes(out, pos, cell->data(), cell->size());
    }
    return out;
}

bool CFEDataObject::ReadFromGlobal(const std::uint8_t* block, std::size_t size)
{
    // Too short even for the version: the object ends up empty, as after a block that fails its
    // checks.
    if (!block || size < 4) {
        Clear();
        classTag.clear();
        tableName.clear();
        return false;
    }
    version_ = static_cast<std::int32_t>(Load32(block));
    // Another version is refused before anything is cleared, so the columns, rows and header texts
    // stay as they were; only version_ has changed.
    if (version_ != BlockVersion) return false;
    if (ReadBlock(block, size)) return true;
    Clear();
    classTag.clear();
    tableName.clear();
    return false;
}

bool CFEDataObject::ReadBlock(const std::uint8_t* block, std::size_t size)
{
    // A failure further down may leave some columns and cells in place, so the caller has to clear
    // the object when this returns false.
    Clear();
    BlockReader in(block, size);
    std::uint32_t version = 0;
    // The result needs no test, because ReadFromGlobal calls this only with four bytes or more.
    // The read moves the cursor past the version.
    in.Read32(version);
    if (!ReadHeaderText(in, classTag) || !ReadHeaderText(in, tableName)) return false;

    std::uint32_t columnCount = 0;
    if (!in.Read32(columnCount)) return false;
    // Each column record takes at least 26 bytes: nothing is reserved on a count's word alone.
    if (static_cast<std::uint64_t>(columnCount) * 26u > in.Left()) return false;
    for (std::uint32_t i = 0; i < columnCount; ++i) {
        std::uint32_t nameSize = 0;
        // The size is in bytes and includes the 0 unit, so it is even and at least 2, which is the
        // empty name. "id" comes with size 6.
        if (!in.Read32(nameSize) || nameSize < 2 || nameSize % 2 != 0) return false;
        const std::uint8_t* name = in.Take(nameSize);
        if (!name) return false;
        // The name must end in its 0 unit, and that must be its only 0 unit.
        std::u16string units;
        for (std::uint32_t k = 0; k + 2 <= nameSize; k += 2) {
            const char16_t c = static_cast<char16_t>(name[k] | (name[k + 1] << 8));
            if (c == 0) {
                if (k + 2 != nameSize) return false;
                break;
            }
            if (k + 2 == nameSize) return false;
            units.push_back(c);
        }
        std::uint32_t attrs[5];
        for (std::uint32_t& a : attrs)
            if (!in.Read32(a)) return false;
        const std::uint32_t type = attrs[0];
        // Refused at the column already, because the cell loop later asks for this format's byte
        // count.
        if (IsDecimalType(type) && !BcdFormatIsValid(type)) return false;
        // The block holds type, digits, scale, attr4, attr5, but InsertColumn takes attr4 and
        // attr5 before digits and scale, hence the indices 3, 4, 1, 2.
        InsertColumn(QStringView(units).toString(), type, static_cast<std::int32_t>(attrs[3]),
                     static_cast<std::int32_t>(attrs[4]), static_cast<std::int32_t>(attrs[1]),
                     static_cast<std::int32_t>(attrs[2]));
    }

    std::uint32_t rowCount = 0;
    if (!in.Read32(rowCount)) return false;
    if (columnCount == 0) return true; // rows need columns: nothing more to read
    // Each cell record takes at least its 4-byte size.
    const std::uint64_t cellCount = static_cast<std::uint64_t>(rowCount) * columnCount;
    // Tested before AddRows allocates: 1000 rows of 3 columns need at least 12000 bytes to be
    // left. The row limit keeps the cast to a signed count from going negative.
    if (rowCount > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) || cellCount * 4u > in.Left())
        return false;
    if (rowCount) AddRows(static_cast<std::int32_t>(rowCount));
    for (std::uint64_t i = 0; i < cellCount; ++i) {
        const int column = static_cast<int>(i % columnCount);
        const int row = static_cast<int>(i / columnCount);
        std::uint32_t cellSize = 0;
        if (!in.Read32(cellSize)) return false;
        const std::uint8_t* value = in.Take(cellSize);
        if (!value) return false;
        // Size 0 is a null cell, which AddRows has already made.
        if (cellSize == 0) continue;
        const std::uint32_t type = columns_[column].type;
        const std::int64_t fixed = CFEDataCellFixedSize(type);
        if (fixed == 0) continue; // a type that holds nothing: skipped
        if (fixed > 0) {
            // The getters copy a cell by its type or its stored size, so a value of any other
            // length must not get in.
            if (cellSize != static_cast<std::uint64_t>(fixed)) return false;
            if (IsDecimalType(type)) {
                if (BcdValidate(value, type) != R_SUCCESS) return false;
                // An explicit zero from another writer is kept as the null cell this object
                // always stores for zero, so it is written back the same way.
                if (BcdIsZero(value, type)) continue;
            }
            // The running number i is also the index into cells_, because both count row by row.
            cells_[static_cast<std::size_t>(i)] = std::vector<std::uint8_t>(value, value + cellSize);
            continue;
        }
        if (IsText8Type(type)) {
            // SetString looks for the end of the text by itself, so a NUL must be known to lie
            // within the cell. Bytes after it are dropped.
            const void* nul = std::memchr(value, 0, cellSize);
            if (!nul) return false;
            SetString(column, row, reinterpret_cast<const char*>(value));
        } else if (IsText16Type(type)) {
            // An odd size would split a unit. A 0 unit is required as well; what follows it is
            // ignored, and Text16Bytes writes a single new one.
            if (cellSize % 2 != 0) return false;
            std::u16string text;
            bool ended = false;
            for (std::uint32_t k = 0; k + 2 <= cellSize; k += 2) {
                const char16_t c = static_cast<char16_t>(value[k] | (value[k + 1] << 8));
                if (c == 0) {
                    ended = true;
                    break;
                }
                text.push_back(c);
            }
            if (!ended) return false;
            cells_[static_cast<std::size_t>(i)] = Text16Bytes(text);
        } else {
            // Only the byte types are left here, and they take any length as it comes.
            SetBytes(column, row, value, cellSize);
        }
    }
    return true;
}

// Packs the name into a table of one column and one row and hands the finished block to the
// clipboard target as a drag. Without a target nothing happens.
void StartIssueNameDrag(const QString& issueName)
{
    CFEDataObject object;
    object.classTag = QStringLiteral("ONLY_ISSUE");
    object.tableName = QStringLiteral("Issue");
    object.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    const std::int32_t row = object.AddRows(1);
    object.SetCString(0, row, issueName);
    if (ClipboardTarget* target = GetClipboardTarget()) {
        ClipboardContent content;
        content.universal = object.WriteToGlobal();
        target->StartDrag(content);
    }
}
