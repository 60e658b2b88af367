/*
 * Turns the layout texts of the Data Server's tables into descriptors, and uses them to move
 * records between a flat byte buffer and a message body. BuildTableDescriptor gives each column an
 * offset, and the record operations walk those columns in order, picking a reader, writer, check,
 * comparison or hash by format letter. Fields hold the same bytes as the wire, so numbers and
 * times are copied and decoded only on access. Columns 0 and 1 are the keys for the two indexes,
 * and checks, deltas and resets start at column 2. TableRecord owns one such buffer and adds typed
 * and text access to it.
 */
#include "TableRecordCodec.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// Assembles the value byte by byte, low byte first, so it needs no alignment and does not depend
// on the host's byte order. Bytes 34 12 with width 2 give 0x1234. The width may be at most 4.
std::uint32_t Load(const std::uint8_t* p, unsigned width)
{
    std::uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Counterpart of Load. Bits above the width are dropped, so 0x1FF stored with width 1 leaves 0xFF.
void Store(std::uint8_t* p, std::uint32_t v, unsigned width)
{
    for (unsigned i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Unit(const std::uint8_t* p, std::size_t i)
{
    return static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
}

PackedTime TimeAt(const std::uint8_t* p)
{
    return PackedTime::FromBytes(p);
}

// The rotation makes the result depend on column order, so swapping the values of two columns
// normally changes the record hash.
std::uint32_t Rotl3Xor(std::uint32_t h, std::uint32_t v)
{
    return std::rotl(h, 3) ^ v;
}

// The record must be laid out by the same descriptor and hold at least recordSize bytes; nothing
// here checks it.
const std::uint8_t* At(const void* record, const ColumnDescriptor& c)
{
    return static_cast<const std::uint8_t*>(record) + c.offset;
}

std::uint8_t* At(void* record, const ColumnDescriptor& c)
{
    return static_cast<std::uint8_t*>(record) + c.offset;
}

// Characters of a text field before its NUL, never more than its length.
std::size_t TextChars(const std::uint8_t* f, const ColumnDescriptor& c)
{
    std::size_t n = 0;
    while (n < c.length && f[n]) ++n;
    return n;
}

// Counts units, not bytes, and stops at length even when no 0 unit is found. Reading through Unit
// keeps it independent of the field's alignment.
std::size_t TextUnits(const std::uint8_t* f, const ColumnDescriptor& c)
{
    std::size_t n = 0;
    while (n < c.length && Unit(f, n)) ++n;
    return n;
}

// Checks one field in place and reports any failure as a FieldError carrying the column index, so
// the caller learns which column was bad rather than why. The field is not const because the check
// of UTF-16 text also rewrites the bytes after the terminator. Integers accept every value.
Result CheckColumn(std::uint8_t* f, const ColumnDescriptor& c, int number)
{
    Result r = R_SUCCESS;
    switch (c.format) {
    case 'a': r = IsPrintableChar(f[0]) ? R_SUCCESS : R_BAD_VALUE; break;
    case 'c': r = ValidatePrintableText(reinterpret_cast<char*>(f), c.size); break;
    case 'w': r = ValidateFixedText(reinterpret_cast<char*>(f), c.size); break;
    case 'o': {
        // The field may sit at any even offset; check it unit by unit.
        std::size_t at = 0;
        // The field has one unit more than the longest text, and a 0 must occur among them. For o5
        // that is 6 units: five characters and a terminator pass, six nonzero units fail.
        const std::size_t units = c.length + 1;
        while (at < units && Unit(f, at)) ++at;
        if (at == units) r = R_BAD_VALUE;
        else std::memset(f + 2 * at, 0, 2 * (units - at));
        break;
    }
    case 't': r = PackedTimeValidate(TimeAt(f)); break;
    case 'd':
    case 's': r = BcdValidate(f, c.DecimalFormat()); break;
    default: break;
    }
    return r ? FieldError(static_cast<unsigned>(number)) : R_SUCCESS;
}

// Reads one column's value from the cursor into its field (no check).
Result ReadColumn(std::uint8_t* f, const ColumnDescriptor& c, MsgCursor& cur)
{
    switch (c.format) {
    case 'u':
    case 'i':
    case 'a': {
        // Only u columns carry their width in length. For a0 the length is 0, so the width of one
        // byte has to be given here.
        const unsigned w = c.format == 'u' ? c.length : 1;
        const std::uint8_t* p = TakeBytes(cur.pos, cur.body, cur.length, w);
        if (!p) return R_BODY_TOO_SHORT;
        std::memcpy(f, p, w);
        return R_SUCCESS;
    }
    case 'c':
    case 'w': {
        const char* text = TakeText(cur.pos, cur.body, cur.length);
        if (!text) return R_BODY_TOO_SHORT;
        CopyFixedText(reinterpret_cast<char*>(f), text, c.size);
        return R_SUCCESS;
    }
    case 'o': {
        // The start is kept because TakeTextW moves the position past the whole text, and the unit
        // count is worked out from the distance covered.
        const std::uint32_t start = cur.pos;
        if (!TakeTextW(cur.pos, cur.body, cur.length)) return R_BODY_TOO_SHORT;
        // Units from after the mark up to the 0 unit, cut to the field.
        const std::uint8_t* units = cur.body + start + 2;
        // The 4 bytes taken off are the 2-byte mark and the closing 0 unit. A text of 3 units
        // moves the position by 10, and (10 - 4) / 2 gives 3.
        const std::size_t count = (cur.pos - start - 4) / 2;
        const std::size_t keep = count < c.length ? count : c.length;
        std::memcpy(f, units, 2 * keep);
        // The field size is 2 * (length + 1), so at least one 0 unit is written even when the text
        // was cut to the full length.
        std::memset(f + 2 * keep, 0, c.size - 2 * keep);
        return R_SUCCESS;
    }
    case 't':
    case 'd':
    case 's': {
        const std::uint8_t* p = TakeBytes(cur.pos, cur.body, cur.length, c.size);
        if (!p) return R_BODY_TOO_SHORT;
        std::memcpy(f, p, c.size);
        return R_SUCCESS;
    }
    default: return R_SUCCESS;
    }
}

// Appends one field in the form ReadColumn takes back. Texts go out only up to their terminator,
// so their wire length varies and later columns have no fixed position in the body.
Result WriteColumn(MsgRecord& msg, const std::uint8_t* f, const ColumnDescriptor& c)
{
    std::uint8_t* p = nullptr;
    switch (c.format) {
    case 'u':
    case 'i':
    case 'a': {
        const unsigned w = c.format == 'u' ? c.length : 1;
        if (!(p = msg.Grow(w))) return R_NO_MEMORY;
        std::memcpy(p, f, w);
        return R_SUCCESS;
    }
    case 'c':
    case 'w': {
        const std::size_t n = TextChars(f, c);
        // The extra byte is for the terminator: "AB" in a c5 column takes 3 bytes on the wire,
        // although the field itself has 6.
        if (!(p = msg.Grow(static_cast<std::uint32_t>(n + 1)))) return R_NO_MEMORY;
        std::memcpy(p, f, n);
        p[n] = 0;
        return R_SUCCESS;
    }
    case 'o': {
        const std::size_t n = TextUnits(f, c);
        // Two bytes of mark, the units, and two bytes of closing 0: a text of 2 units takes 8
        // bytes.
        if (!(p = msg.Grow(static_cast<std::uint32_t>(2 * n + 4)))) return R_NO_MEMORY;
        p[0] = 0xFE;
        p[1] = 0xFF;
        std::memcpy(p + 2, f, 2 * n);
        p[2 * n + 2] = 0;
        p[2 * n + 3] = 0;
        return R_SUCCESS;
    }
    case 't':
    case 'd':
    case 's':
        if (!(p = msg.Grow(c.size))) return R_NO_MEMORY;
        std::memcpy(p, f, c.size);
        return R_SUCCESS;
    default: return R_SUCCESS;
    }
}

// Texts are equal when they match up to the terminator, whatever follows it. Times go through
// PackedTimeCompare, and integers, characters and decimals are compared byte for byte. PackDelta
// relies on this to decide which columns to send.
bool ColumnEqual(const std::uint8_t* a, const std::uint8_t* b, const ColumnDescriptor& c)
{
    switch (c.format) {
    case 'c':
    case 'w': {
        const std::size_t n = TextChars(a, c);
        return n == TextChars(b, c) && std::memcmp(a, b, n) == 0;
    }
    case 'o': {
        const std::size_t n = TextUnits(a, c);
        return n == TextUnits(b, c) && std::memcmp(a, b, 2 * n) == 0;
    }
    case 't': return PackedTimeCompare(TimeAt(a), TimeAt(b)) == 0;
    default: return std::memcmp(a, b, c.size) == 0;
    }
}

void HashColumn(std::uint32_t& h, const std::uint8_t* f, const ColumnDescriptor& c)
{
    switch (c.format) {
    case 'u': h = Rotl3Xor(h, Load(f, c.length)); break;
    case 'i':
    // The byte is widened with its sign before mixing, so 0xFF enters the hash as 0xFFFFFFFF and
    // not as 0x000000FF.
    case 'a': h = Rotl3Xor(h, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(f[0]))));
        break;
    case 't': PackedTimeHash(h, TimeAt(f)); break;
    // Texts and decimals are hashed over the full field, including what follows a terminator. The
    // text setters fill that tail with zeros, which keeps the hash in step with ColumnEqual.
    default: HashBytes(h, f, c.size); break;
    }
}

// Sets the value that ColumnIsEmpty tests for. The two must change together, or a record reset by
// InitRecord would no longer count as empty in IsEmptyRecord.
void EmptyColumn(std::uint8_t* f, const ColumnDescriptor& c)
{
    switch (c.format) {
    case 'a': f[0] = ' '; break;
    case 'd':
    case 's': BcdSetZero(f, c.DecimalFormat()); break;
    default: std::memset(f, 0, c.size); break; // integers, texts, and the empty time
    }
}

// An unset character is a blank, not a 0 byte, so a field cleared with memset does not count as
// empty for format a.
bool ColumnIsEmpty(const std::uint8_t* f, const ColumnDescriptor& c)
{
    switch (c.format) {
    case 'u':
    case 'i': return Load(f, c.format == 'u' ? c.length : 1) == 0;
    case 'a': return f[0] == ' ';
    case 'c':
    case 'w': return f[0] == 0;
    case 'o': return Unit(f, 0) == 0;
    case 't': return PackedTimeIsEmpty(TimeAt(f));
    case 'd':
    case 's': return BcdIsZero(f, c.DecimalFormat());
    default: return true;
    }
}

// The columns that a reset level of a table sets to their empty values.
std::vector<std::string_view> LevelColumns(std::string_view table, int level)
{
    using L = std::initializer_list<std::string_view>;
    // The init_ and conf_ groups mirror each other, and the Trade levels below choose parts of one
    // or both. Names missing from a table are skipped by InitRecord.
    const L tradeInit = {"init_quoteID", "init_ID", "init_name", "init_wks", "init_action",
                         "init_memo", "init_ext_id", "init_pair", "init_type_wks"};
    const L tradeConf = {"conf_quoteID", "conf_ID", "conf_name", "conf_wks", "conf_action",
                         "conf_memo", "conf_ext_id", "conf_pair", "conf_type_wks"};
    // Joins the groups into one vector in the order given. The views refer to string literals, so
    // they stay valid after the lists are gone.
    auto join = [](std::initializer_list<L> parts) {
        std::vector<std::string_view> v;
        for (const L& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Table names are compared exactly here, case included, unlike the lookups by name elsewhere.
    if (table == "Firm" && level == 1) return {"connect_addresses", "modified"};
    if (table == "Quote") {
        if (level == 1)
            return {"firmID", "firm_name", "wks", "res_qty", "memo", "ext_id", "settl_pair", "type_wks"};
        if (level == 2) return {"res_qty", "memo", "ext_id", "settl_pair", "type_wks"};
    }
    if (table == "Trade") {
        // Levels 1 and 2 reset both sides, level 2 also the price, quantity and volume. The rest
        // touch one side: 3 and 4 the memo and the three columns after it, 5 and 6 the same
        // without the memo, 7 and 8 the whole side except its action column.
        switch (level) {
        case 1: return join({tradeInit, tradeConf});
        case 2: return join({L{"price", "qty", "volume"}, tradeInit, tradeConf});
        case 3: return {"conf_memo", "conf_ext_id", "conf_pair", "conf_type_wks"};
        case 4: return {"init_memo", "init_ext_id", "init_pair", "init_type_wks"};
        case 5: return {"conf_ext_id", "conf_pair", "conf_type_wks"};
        case 6: return {"init_ext_id", "init_pair", "init_type_wks"};
        case 7: return {"conf_quoteID", "conf_ID", "conf_name", "conf_wks", "conf_memo", "conf_ext_id",
                        "conf_pair", "conf_type_wks"};
        case 8: return {"init_quoteID", "init_ID", "init_name", "init_wks", "init_memo", "init_ext_id",
                        "init_pair", "init_type_wks"};
        default: break;
        }
    }
    if (table == "News" && level == 1) return {"body"};
    // An unknown table or level gives an empty list, so InitRecord then leaves the record as it
    // was.
    return {};
}

// Integers align to their own width, UTF-16 text and times to 2, and the byte-based formats need
// none. BuildTableDescriptor derives offsets from this, so a change here moves fields in every
// record built from the layouts.
std::uint32_t ColumnAlignment(const ColumnDescriptor& c)
{
    switch (c.format) {
    case 'u': return c.length;
    case 'o':
    case 't': return 2;
    default: return 1;
    }
}

// Takes the leading digits off the text, and changes the text and the output only on success. No
// digit at all is a failure.
bool ReadNumber(std::string_view& s, std::uint32_t& out)
{
    std::size_t i = 0;
    std::uint64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        // Testing inside the loop stops a long run of digits before the sum can overflow; 65535 is
        // the largest number accepted.
        if (v > 0xFFFFu) return false;
        ++i;
    }
    if (i == 0) return false;
    out = static_cast<std::uint32_t>(v);
    s.remove_prefix(i);
    return true;
}

std::vector<TableDescriptor> BuildAll()
{
    std::vector<TableDescriptor> all;
    for (const TableLayout& layout : TableLayouts()) {
        TableDescriptor d;
        BuildTableDescriptor(layout, d);
        all.push_back(std::move(d));
    }
    return all;
}

// UTF-8 to UTF-16; false for a malformed text.
bool Utf8ToUtf16(std::string_view in, std::u16string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        std::uint32_t cp;
        std::size_t n;
        if (b < 0x80) { cp = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; n = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; n = 4; }
        else return false;
        if (i + n > in.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cb & 0x3F);
        }
        // Indexed by sequence length, this is the smallest code point that needs that many bytes.
        // It refuses overlong forms: C0 80 decodes to 0 with length 2, which is below 0x80. The
        // same test refuses encoded surrogates and values above 0x10FFFF.
        static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two units. U+1F600 leaves 0xF600,
            // whose upper ten bits are 0x3D and lower ten 0x200, giving D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

// Joins surrogate pairs into one code point and writes U+FFFD for a surrogate without its partner,
// so the result is well-formed UTF-8 for any input.
std::string Utf16ToUtf8(std::u16string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // Reverses the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The low unit is then skipped, since it has been used.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace

// ---- descriptors --------------------------------------------------------------------------------

char ColumnDescriptor::Letter() const
{
    switch (format) {
    case 'u': return length == 1 ? '1' : length == 2 ? '2' : '4';
    case 'i':
    case 'a': return '1';
    case 'c':
    case 'w': return 'c';
    case 'o': return 'o';
    case 't': return 't';
    case 'd':
    case 's': return '%';
    default: return 0;
    }
}

BcdFormat ColumnDescriptor::DecimalFormat() const
{
    return BcdMakeFormat(length, scale, format == 's');
}

// Reads a letter, a size and, for decimals, a point and a scale, and refuses anything left over.
// The column is written only after every check has passed, so a failed call leaves it unchanged.
// The name and offset are not touched.
bool ParseColumnFormat(std::string_view text, ColumnDescriptor& column)
{
    if (text.empty()) return false;
    const char letter = text[0];
    std::string_view rest = text.substr(1);
    std::uint32_t length = 0, scale = 0;
    if (!rest.empty() && !ReadNumber(rest, length)) return false;
    if (letter == 'd' || letter == 's') {
        if (rest.empty() || rest[0] != '.') return false;
        rest.remove_prefix(1);
        if (!ReadNumber(rest, scale)) return false;
    }
    if (!rest.empty()) return false;

    std::uint32_t size = 0;
    switch (letter) {
    case 'u':
        if (length != 1 && length != 2 && length != 4) return false;
        size = length;
        break;
    case 'i':
        if (length != 1) return false;
        size = 1;
        break;
    case 'c':
    case 'w':
        if (length == 0) return false;
        // One byte more than the longest text, for the terminator that the checks and the readers
        // of the field count on.
        size = length + 1;
        break;
    case 'o':
        if (length == 0) return false;
        size = 2 * (length + 1);
        break;
    case 'a':
        if (length != 0) return false;
        size = 1;
        break;
    case 't':
        if (length != 0) return false;
        size = PackedTime::kBytes;
        break;
    case 'd':
    case 's':
        if (!BcdFormatIsValid(BcdMakeFormat(length, scale, letter == 's'))) return false;
        // Two digits share a byte and an odd count is rounded up: 9 digits take 5 bytes, and so do
        // 10.
        size = (length + 1) / 2;
        break;
    default: return false;
    }
    column.format = letter;
    column.length = length;
    column.scale = scale;
    column.size = size;
    return true;
}

// Places the columns one after another with padding for alignment, and adds the id and rev
// indexes. It works on a local descriptor, so the output stays unchanged when a format text is
// refused.
bool BuildTableDescriptor(const TableLayout& layout, TableDescriptor& out)
{
    TableDescriptor d;
    d.name = layout.name;
    d.base = layout.base;
    std::uint32_t offset = 0, maxAlign = 1;
    for (const ColumnLayout& cl : layout.columns) {
        ColumnDescriptor c;
        c.name = cl.name;
        if (!ParseColumnFormat(cl.format, c)) return false;
        const std::uint32_t align = ColumnAlignment(c);
        if (align > maxAlign) maxAlign = align;
        // Rounds up to the next multiple of the alignment. After two u4 columns and a c5 column
        // the offset is 14; a following u2 stays at 14, while a u4 moves to 16.
        offset = (offset + align - 1) / align * align;
        c.offset = offset;
        offset += c.size;
        d.columns.push_back(c);
    }
    // Rounding the total to the strictest alignment keeps the fields aligned in every record when
    // records are stored back to back.
    d.recordSize = (offset + maxAlign - 1) / maxAlign * maxAlign;
    // The key functions read 4 bytes at offsets 0 and 4 without consulting the descriptor, so the
    // first two columns of each table must be u4.
    IndexDescriptor byId, byRev;
    byId.name = "IDX_ID";
    byId.keyColumns[0] = 0;
    byId.compare = &CompareIdKey;
    byId.hash = &HashIdKey;
    byRev.name = "IDX_REV";
    byRev.keyColumns[0] = 1;
    byRev.compare = &CompareRevKey;
    byRev.hash = &HashRevKey;
    d.indexes = {byId, byRev};
    out = std::move(d);
    return true;
}

// Built once on the first call and kept until the program ends, so the span and pointers taken
// from it stay valid. The tables keep the order of TableLayouts.
std::span<const TableDescriptor> TableSchemaList()
{
    static const std::vector<TableDescriptor> all = BuildAll();
    return all;
}

const TableDescriptor* FindTableDescriptor(std::string_view name)
{
    for (const TableDescriptor& d : TableSchemaList())
        if (SameIgnoringCase(d.name, name)) return &d;
    return nullptr;
}

// ---- keys ---------------------------------------------------------------------------------------

namespace {
std::uint32_t KeyAt(const void* record, unsigned column)
{
    return Load(static_cast<const std::uint8_t*>(record) + 4 * column, 4);
}
// Compares rather than subtracts, because the difference of two unsigned keys does not fit an int:
// 0xFFFFFFFF must sort after 1.
int Order(std::uint32_t a, std::uint32_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}
} // namespace

int CompareIdKey(const void* a, const void* b)
{
    return Order(KeyAt(a, 0), KeyAt(b, 0));
}

int CompareRevKey(const void* a, const void* b)
{
    return Order(KeyAt(a, 1), KeyAt(b, 1));
}

// Replaces the output instead of mixing into it. Swapping the bytes moves the low byte, which
// varies most between consecutive ids, to the top: id 0x00000102 gives 0x02010000.
void HashIdKey(std::uint32_t& out, const void* record)
{
    out = __builtin_bswap32(KeyAt(record, 0));
}

void HashRevKey(std::uint32_t& out, const void* record)
{
    out = __builtin_bswap32(KeyAt(record, 1));
}

// ---- record operations --------------------------------------------------------------------------

std::string TableDescriptor::Letters() const
{
    std::string s;
    for (const ColumnDescriptor& c : columns) s += c.Letter();
    return s;
}

// Reads through a local cursor, so a body that is too short leaves the message's read position
// where it was, though earlier columns are already in the record. Once all columns are read the
// position moves on, even when the validation that follows fails.
Result TableDescriptor::UnpackRecord(void* record, MsgRecord& msg) const
{
    MsgCursor cur = msg.Cursor();
    for (const ColumnDescriptor& c : columns)
        if (const Result r = ReadColumn(At(record, c), c, cur)) return r;
    msg.readPos = cur.pos;
    return ValidateRecord(record);
}

// Appends every column, id and rev included. When it fails part way, the columns already appended
// stay in the message.
Result TableDescriptor::PackRecord(MsgRecord& msg, const void* record) const
{
    for (const ColumnDescriptor& c : columns)
        if (const Result r = WriteColumn(msg, At(record, c), c)) return r;
    return R_SUCCESS;
}

// Hashes column by column rather than over the buffer, so padding bytes between fields have no
// influence. Id and rev take part, as they do in RecordEqual.
std::uint32_t TableDescriptor::RecordHash(const void* record) const
{
    std::uint32_t h = 0;
    for (const ColumnDescriptor& c : columns) HashColumn(h, At(record, c), c);
    return h;
}

bool TableDescriptor::RecordEqual(const void* a, const void* b) const
{
    for (const ColumnDescriptor& c : columns)
        if (!ColumnEqual(At(a, c), At(b, c), c)) return false;
    return true;
}

// Zeroes every byte, with id, rev and padding. This differs from InitRecord at level 0, which
// keeps the keys and sets a columns to a blank.
void TableDescriptor::ClearRecord(void* record) const
{
    std::memset(record, 0, recordSize);
}

// Stops at the first bad column and skips id and rev. It may rewrite the bytes after a text's
// terminator, so the record has to be writable.
Result TableDescriptor::ValidateRecord(void* record) const
{
    for (std::size_t i = 2; i < columns.size(); ++i)
        if (const Result r = CheckColumn(At(record, columns[i]), columns[i], static_cast<int>(i))) return r;
    return R_SUCCESS;
}

bool TableDescriptor::IsEmptyRecord(const void* record) const
{
    for (std::size_t i = 2; i < columns.size(); ++i)
        if (!ColumnIsEmpty(At(record, columns[i]), columns[i])) return false;
    return true;
}

// Applies changes onto a record that already holds the old values; columns whose bit is clear keep
// theirs. Id and rev are not part of a delta. On failure the read position stays, but columns read
// before the failure are already changed.
Result TableDescriptor::UnpackDelta(void* record, MsgRecord& msg) const
{
    MsgCursor cur = msg.Cursor();
    // Each mask byte covers up to 8 columns, starting at column 2, and is followed directly by the
    // values of its set bits. With 12 columns, a change of columns 3 and 10 arrives as 0x02,
    // column 3, 0x01, column 10.
    for (std::size_t group = 2; group < columns.size(); group += 8) {
        const std::uint8_t* mask = TakeBytes(cur.pos, cur.body, cur.length, 1);
        if (!mask) return R_BODY_TOO_SHORT;
        for (std::size_t k = 0; k < 8 && group + k < columns.size(); ++k) {
            if (!(*mask & (1u << k))) continue;
            const ColumnDescriptor& c = columns[group + k];
            std::uint8_t* f = At(record, c);
            if (const Result r = ReadColumn(f, c, cur)) return r;
            if (const Result r = CheckColumn(f, c, static_cast<int>(group + k))) return r;
        }
    }
    msg.readPos = cur.pos;
    return R_SUCCESS;
}

// Writes the form that UnpackDelta reads. Every group gets its mask byte even when nothing in it
// changed, because the reader expects one per group; two equal records of 12 columns give two zero
// bytes.
Result TableDescriptor::PackDelta(MsgRecord& msg, const void* newRecord, const void* oldRecord) const
{
    for (std::size_t group = 2; group < columns.size(); group += 8) {
        // The mask stands before the values but is known only after them, so its byte is reserved
        // first and patched once the group is done.
        const std::int64_t at = msg.Reserve('1');
        if (at < 0) return R_NO_MEMORY;
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < 8 && group + k < columns.size(); ++k) {
            const ColumnDescriptor& c = columns[group + k];
            if (ColumnEqual(At(newRecord, c), At(oldRecord, c), c)) continue;
            if (const Result r = WriteColumn(msg, At(newRecord, c), c)) return r;
            mask |= 1u << k;
        }
        msg.Patch(static_cast<std::uint32_t>(at), '1', mask);
    }
    return R_SUCCESS;
}

void TableDescriptor::InitRecord(void* record, int level) const
{
    // Level 0 empties everything but id and rev; any other level empties just the columns listed
    // by LevelColumns.
    if (level == 0) {
        for (std::size_t i = 2; i < columns.size(); ++i) EmptyColumn(At(record, columns[i]), columns[i]);
        return;
    }
    // A history table follows the list of its base table. The name inside the call is the table's
    // own; the loop variable comes into scope only in the body.
    for (std::string_view name : LevelColumns(base.empty() ? name : base, level)) {
        const int i = FindColumn(name);
        // The bound skips both a column the table lacks, found as -1, and the two key columns.
        if (i >= 2) EmptyColumn(At(record, columns[i]), columns[i]);
    }
}

// The list gives the wire order and carries no marks of its own, so the reader must use the same
// list in the same order. A bad index stops the call after earlier columns have been appended.
Result TableDescriptor::PackColumns(MsgRecord& msg, const void* record, std::span<const int> list) const
{
    for (const int i : list) {
        if (i < 0 || static_cast<std::size_t>(i) >= columns.size()) return R_BAD_VALUE;
        if (const Result r = WriteColumn(msg, At(record, columns[i]), columns[i])) return r;
    }
    return R_SUCCESS;
}

// Moves the caller's cursor directly and leaves the message's read position alone, unlike
// UnpackRecord. Key columns may be listed, but they are read without a check.
Result TableDescriptor::UnpackColumns(void* record, MsgCursor& cursor, std::span<const int> list) const
{
    for (const int i : list) {
        if (i < 0 || static_cast<std::size_t>(i) >= columns.size()) return R_BAD_VALUE;
        std::uint8_t* f = At(record, columns[i]);
        if (const Result r = ReadColumn(f, columns[i], cursor)) return r;
        if (i >= 2)
            if (const Result r = CheckColumn(f, columns[i], i)) return r;
    }
    return R_SUCCESS;
}

// Turns a comma-separated list into column indexes, keeping order and repeats. "price, qty" works
// with the space. A blank text succeeds with an empty list, but an empty item, as after a trailing
// comma, fails and clears the output.
Result TableDescriptor::ResolveFieldList(std::string_view fields, std::vector<int>& out) const
{
    out.clear();
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    if (trim(fields).empty()) return R_SUCCESS;
    for (;;) {
        const std::size_t comma = fields.find(',');
        const int i = FindColumn(trim(fields.substr(0, comma)));
        if (i < 0) {
            out.clear();
            return R_BAD_VALUE;
        }
        out.push_back(i);
        if (comma == std::string_view::npos) return R_SUCCESS;
        fields.remove_prefix(comma + 1);
    }
}

// Gives the first match, or -1. An empty name is refused up front, which is what makes
// ResolveFieldList reject empty items.
int TableDescriptor::FindColumn(std::string_view column) const
{
    if (column.empty()) return -1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameIgnoringCase(columns[i].name, column)) return static_cast<int>(i);
    return -1;
}

// ---- TableRecord --------------------------------------------------------------------------------

TableRecord::TableRecord(const TableDescriptor& table) : table_(&table), bytes_(table.recordSize, 0)
{
    table.InitRecord(bytes_.data(), 0);
}

// Throws std::out_of_range for a bad index; a negative one becomes a huge unsigned value and fails
// the same way. The pointer refers to the record's own buffer.
std::uint8_t* TableRecord::Field(int column)
{
    return bytes_.data() + table_->columns.at(static_cast<std::size_t>(column)).offset;
}

const std::uint8_t* TableRecord::Field(int column) const
{
    return bytes_.data() + table_->columns.at(static_cast<std::size_t>(column)).offset;
}

// Keeps only the bytes that fit the column and ignores columns of other formats. SetFromText
// checks the range before calling it.
void TableRecord::SetInt(int column, std::uint32_t value)
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format == 'u') Store(Field(column), value, c.length);
    else if (c.format == 'i' || c.format == 'a') Store(Field(column), value, 1);
}

// For i columns this is the raw byte, so a stored -1 comes back as 255; ToText restores the sign.
std::uint32_t TableRecord::GetInt(int column) const
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format == 'u') return Load(Field(column), c.length);
    if (c.format == 'i' || c.format == 'a') return Field(column)[0];
    return 0;
}

// Cuts a text that is too long instead of refusing it, and fills the rest of the field with zeros,
// which always includes the terminator.
void TableRecord::SetText(int column, std::string_view text)
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format != 'c' && c.format != 'w') return;
    const std::size_t n = text.size() < c.length ? text.size() : c.length;
    std::uint8_t* f = Field(column);
    std::memcpy(f, text.data(), n);
    std::memset(f + n, 0, c.size - n);
}

std::string TableRecord::GetText(int column) const
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format != 'c' && c.format != 'w') return {};
    const std::uint8_t* f = Field(column);
    return std::string(reinterpret_cast<const char*>(f), TextChars(f, c));
}

void TableRecord::SetTextW(int column, std::u16string_view text)
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format != 'o') return;
    const std::size_t n = text.size() < c.length ? text.size() : c.length;
    std::uint8_t* f = Field(column);
    for (std::size_t i = 0; i < n; ++i) Store(f + 2 * i, text[i], 2);
    std::memset(f + 2 * n, 0, c.size - 2 * n);
}

std::u16string TableRecord::GetTextW(int column) const
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format != 'o') return {};
    const std::uint8_t* f = Field(column);
    std::u16string s;
    for (std::size_t i = 0, n = TextUnits(f, c); i < n; ++i) s.push_back(static_cast<char16_t>(Unit(f, i)));
    return s;
}

void TableRecord::SetTime(int column, const PackedTime& time)
{
    if (table_->columns.at(static_cast<std::size_t>(column)).format == 't') time.ToBytes(Field(column));
}

PackedTime TableRecord::GetTime(int column) const
{
    if (table_->columns.at(static_cast<std::size_t>(column)).format != 't') return {};
    return TimeAt(Field(column));
}

// Copies the full field size without a check, so the bytes must already be in the column's decimal
// format and there must be enough of them.
void TableRecord::SetDecimal(int column, const std::uint8_t* bytes)
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    if (c.format == 'd' || c.format == 's') std::memcpy(Field(column), bytes, c.size);
}

const std::uint8_t* TableRecord::GetDecimal(int column) const
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    return c.format == 'd' || c.format == 's' ? Field(column) : nullptr;
}

// Parses and checks the text before storing anything, so a refused text leaves the field
// unchanged. Unlike the plain setters it refuses long texts rather than cutting them. An empty
// text gives the empty value, except for integers, where it is an error.
Result TableRecord::SetFromText(int column, std::string_view text)
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    switch (c.format) {
    case 'u':
    case 'i': {
        long long v = 0;
        const char* end = text.data() + text.size();
        const auto res = std::from_chars(text.data(), end, v);
        // The second test requires the whole text to be used up, so "12x" is refused. from_chars
        // also takes no leading blank or plus sign.
        if (res.ec != std::errc() || res.ptr != end) return R_BAD_VALUE;
        const long long lo = c.format == 'i' ? -128 : 0;
        // The range follows the width: 255 for u1, 65535 for u2 and 0xFFFFFFFF for u4. A long long
        // holds all of these as well as the negative limit of i1.
        const long long hi = c.format == 'i' ? 127 : c.length == 4 ? 0xFFFFFFFFLL : (1LL << (8 * c.length)) - 1;
        if (v < lo || v > hi) return R_BAD_VALUE;
        SetInt(column, static_cast<std::uint32_t>(v));
        return R_SUCCESS;
    }
    case 'a':
        if (text.size() > 1) return R_BAD_VALUE;
        SetInt(column, text.empty() ? ' ' : static_cast<unsigned char>(text[0]));
        return R_SUCCESS;
    case 'c':
    case 'w':
        if (text.size() > c.length || text.find('\0') != std::string_view::npos) return R_BAD_VALUE;
        SetText(column, text);
        return R_SUCCESS;
    case 'o': {
        std::u16string wide;
        // The limit counts UTF-16 units, so a character outside the basic plane uses two of them.
        // An embedded 0 is refused because it would end the text early when read back.
        if (!Utf8ToUtf16(text, wide) || wide.size() > c.length || wide.find(u'\0') != std::u16string::npos)
            return R_BAD_VALUE;
        SetTextW(column, wide);
        return R_SUCCESS;
    }
    case 't': {
        PackedTime t;
        // The parser takes a C string and a string_view need not end in a NUL, hence the copy. An
        // empty text skips parsing and stores a default PackedTime.
        if (!text.empty() && PackedTimeParse(t, std::string(text).c_str())) return R_BAD_VALUE;
        SetTime(column, t);
        return R_SUCCESS;
    }
    case 'd':
    case 's': {
        std::uint8_t buf[BCD_MAX_BYTES] = {};
        const Result r = text.empty() ? BcdSetZero(buf, c.DecimalFormat())
                                      : BcdFromText(buf, c.DecimalFormat(), std::string(text).c_str());
        if (r) return R_BAD_VALUE;
        SetDecimal(column, buf);
        return R_SUCCESS;
    }
    default: return R_BAD_VALUE;
    }
}

// Gives text in the forms SetFromText takes, with UTF-16 columns converted to UTF-8.
std::string TableRecord::ToText(int column) const
{
    const ColumnDescriptor& c = table_->columns.at(static_cast<std::size_t>(column));
    switch (c.format) {
    case 'u': return std::to_string(GetInt(column));
    case 'i': return std::to_string(static_cast<int>(static_cast<std::int8_t>(GetInt(column))));
    case 'a': {
        const char ch = static_cast<char>(GetInt(column));
        return ch ? std::string(1, ch) : std::string();
    }
    case 'c':
    case 'w': return GetText(column);
    case 'o': return Utf16ToUtf8(GetTextW(column));
    case 't': {
        const PackedTime t = GetTime(column);
        // The empty time becomes an empty text rather than a row of zeros, matching what
        // SetFromText accepts for it.
        if (PackedTimeIsEmpty(t)) return {};
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u.%02u", unsigned(t.year), unsigned(t.month),
                      unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second),
                      unsigned(t.centisecond));
        return buf;
    }
    case 'd':
    case 's': return BcdToString(GetDecimal(column), c.DecimalFormat());
    default: return {};
    }
}
