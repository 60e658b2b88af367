/*
 * Packs fields into a growing message body and reads them back, guided by a string of letters that
 * gives the type of each field. One pack core and one unpack core do this work, fed by small
 * structs that take arguments either from a va_list or from a list checked beforehand. Packing
 * reserves bytes through a grow function, while unpacking goes through the bounds-checked Take
 * functions, which advance a position. The remaining functions handle fixed-size text fields,
 * 16-bit text, hashing and reallocation.
 */
#include "MsgRecord.h"

#include <bit>
#include <cstdlib>
#include <limits>
#include <new>

static_assert(std::endian::native == std::endian::little,
              "the wire is little-endian and 't' fields are copied as stored");

namespace {

using vorna::detail::FieldArg;

constexpr std::uint32_t kGrowStep = 256;
// SetBody reuses a block that is at most this many bytes larger than the new content.
constexpr std::uint32_t kKeepSlack = 1024;
constexpr char16_t kMark = 0xFFFE;        // bytes FE FF
constexpr char16_t kSwappedMark = 0xFEFF; // bytes FF FE: written in the other byte order

// Copies the two bytes instead of dereferencing a 16-bit pointer, because text inside a body can
// start at an odd address.
std::uint16_t LoadU16(const void* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Writes the lowest byte first and drops what does not fit the width: 0x1234 gives 34 12 for width
// 2 and just 34 for width 1.
void StoreLE(std::uint8_t* p, std::uint32_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t LoadLE(const std::uint8_t* p, unsigned width)
{
    std::uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// A width of 0 means the letter is not an integer field; callers use it as that test.
unsigned IntWidth(char letter)
{
    switch (letter) {
    case '1': return 1;
    case '2': return 2;
    case '4': return 4;
    default: return 0;
    }
}

std::size_t UnitCount(const char16_t* text)
{
    std::size_t n = 0;
    if (text)
        while (LoadU16(text + n) != 0) ++n;
    return n;
}

// ---- argument sources and sinks for the shared pack/unpack cores --------------------------------

struct VaPackSource
{
    // Points to the caller's list, so every fetch moves that one list forward. The 1- and 2-byte
    // integers also arrive as unsigned int, because variadic arguments are promoted.
    va_list* ap;
    std::uint32_t Int() { return va_arg(*ap, unsigned int); }
    const char* Text() { return va_arg(*ap, const char*); }
    const char16_t* TextW() { return va_arg(*ap, const char16_t*); }
    const void* Ptr() { return va_arg(*ap, const void*); }
};

struct ListPackSource
{
    const FieldArg* args;
    // Steps one argument per call without a bound check; PackArgsMatch or UnpackArgsMatch must
    // have accepted the list first.
    std::size_t i = 0;
    std::uint32_t Int() { return args[i++].value; }
    const char* Text() { return static_cast<const char*>(args[i++].cptr); }
    const char16_t* TextW() { return static_cast<const char16_t*>(args[i++].cptr); }
    const void* Ptr() { return args[i++].cptr; }
};

struct VaUnpackDest
{
    va_list* ap;
    void* Out() { return va_arg(*ap, void*); }
    std::uint32_t InLength() { return va_arg(*ap, unsigned int); }
};

struct ListUnpackDest
{
    const FieldArg* args;
    std::size_t i = 0;
    void* Out() { return args[i++].ptr; }
    std::uint32_t InLength() { return args[i++].value; }
};

// Packs the letters into the bytes handed out by grow(n) (null: out of memory).
template <class Source, class GrowFn>
Result PackCore(const char* letters, Source& src, GrowFn grow)
{
    // Letters that match no branch below are skipped and take no argument. Each field is reserved
    // in one piece and filled at once, since the next grow may move the body and leave p dangling.
    if (!letters) return R_SUCCESS;
    for (const char* l = letters; *l; ++l) {
        const char letter = *l;
        if (const unsigned w = IntWidth(letter)) {
            const std::uint32_t v = src.Int();
            std::uint8_t* p = grow(w);
            if (!p) return R_NO_MEMORY;
            StoreLE(p, v, w);
        } else if (letter == 'c') {
            const char* text = src.Text();
            const std::size_t n = text ? std::strlen(text) : 0;
            // n + 1 has to fit the 32-bit size that grow takes. A null text is packed like an
            // empty one, as a single zero byte.
            if (n >= std::numeric_limits<std::uint32_t>::max()) return R_NO_MEMORY;
            std::uint8_t* p = grow(static_cast<std::uint32_t>(n + 1));
            if (!p) return R_NO_MEMORY;
            if (n) std::memcpy(p, text, n);
            p[n] = 0;
        } else if (letter == 'o') {
            const char16_t* text = src.TextW();
            const std::size_t n = UnitCount(text);
            // Keeps 2 * n + 4 within 32 bits: the largest n let through, 2147483644, needs
            // 4294967292 bytes.
            if (n >= std::numeric_limits<std::uint32_t>::max() / 2 - 2) return R_NO_MEMORY;
            std::uint8_t* p = grow(static_cast<std::uint32_t>(2 * n + 4));
            if (!p) return R_NO_MEMORY;
            // The field is the mark, the units and a zero unit. The text "ab" takes 8 bytes: FE FF
            // 61 00 62 00 00 00.
            StoreLE(p, kMark, 2);
            for (std::size_t i = 0; i < n; ++i) StoreLE(p + 2 + 2 * i, LoadU16(text + i), 2);
            StoreLE(p + 2 + 2 * n, 0, 2);
        } else if (letter == 't') {
            const void* time = src.Ptr();
            std::uint8_t* p = grow(8);
            if (!p) return R_NO_MEMORY;
            if (time) std::memcpy(p, time, 8);
            else std::memset(p, 0, 8);
        } else if (letter == '%' || letter == 'd') {
            const void* bytes = src.Ptr();
            const std::uint32_t n = src.Int();
            // A null pointer is accepted with length 0: "%" then adds nothing and "d" writes just
            // its count of 0. On this error the fields packed earlier stay in the body.
            if (!bytes && n) return R_BAD_VALUE;
            // A "d" field is one reservation of its whole size (count and bytes), so the body grows
            // by the same steps as any other field of that size.
            const std::uint32_t head = letter == 'd' ? 4 : 0;
            if (n > std::numeric_limits<std::uint32_t>::max() - head) return R_NO_MEMORY;
            // An empty "%" field must not call grow: for a body without a block it would return
            // null, which reads as out of memory.
            if (head + n) {
                std::uint8_t* p = grow(head + n);
                if (!p) return R_NO_MEMORY;
                if (head) StoreLE(p, n, 4);
                if (n) std::memcpy(p + head, bytes, n);
            }
        }
    }
    return R_SUCCESS;
}

template <class T> void Put(void* out, T value)
{
    // A null destination skips the value, so a caller can step over a field it does not need.
    // Copying bytes also allows an unaligned destination.
    if (out) std::memcpy(out, &value, sizeof(T));
}

template <class Dest> Result UnpackCore(MsgCursor& cur, const char* letters, Dest& dst)
{
    // On a short body the outputs already written stay written, and the position stays where the
    // failing Take call began.
    if (!letters) return R_SUCCESS;
    for (const char* l = letters; *l; ++l) {
        const char letter = *l;
        if (const unsigned w = IntWidth(letter)) {
            void* out = dst.Out();
            const std::uint8_t* p = TakeBytes(cur.pos, cur.body, cur.length, w);
            if (!p) return R_BODY_TOO_SHORT;
            const std::uint32_t v = LoadLE(p, w);
            // Put writes as many bytes as the type it is given, so the value is narrowed first;
            // four bytes put into a one-byte variable would overwrite its neighbours.
            if (w == 1) Put(out, static_cast<std::uint8_t>(v));
            else if (w == 2) Put(out, static_cast<std::uint16_t>(v));
            else Put(out, v);
        } else if (letter == 'c') {
            void* out = dst.Out();
            const char* text = TakeText(cur.pos, cur.body, cur.length);
            if (!text) return R_BODY_TOO_SHORT;
            // The caller gets a pointer into the body, not a copy, so it lasts only until the body
            // is changed, moved or freed. The same holds for "o", "%" and "d".
            Put(out, text);
        } else if (letter == 'o') {
            void* out = dst.Out();
            const char16_t* text = TakeTextW(cur.pos, cur.body, cur.length);
            if (!text) return R_BODY_TOO_SHORT;
            Put(out, text);
        } else if (letter == 't') {
            void* out = dst.Out();
            const std::uint8_t* p = TakeBytes(cur.pos, cur.body, cur.length, 8);
            if (!p) return R_BODY_TOO_SHORT;
            if (out) std::memcpy(out, p, 8);
        } else if (letter == '%') {
            void* out = dst.Out();
            // The length of a "%" field is not in the body, so the caller has to supply it.
            const std::uint32_t n = dst.InLength();
            const std::uint8_t* p = TakeBytes(cur.pos, cur.body, cur.length, n);
            if (!p) return R_BODY_TOO_SHORT;
            Put(out, p);
        } else if (letter == 'd') {
            void* out = dst.Out();
            void* outLength = dst.Out();
            const std::uint8_t* q = TakeBytes(cur.pos, cur.body, cur.length, 4);
            if (!q) return R_BODY_TOO_SHORT;
            const std::uint32_t n = LoadLE(q, 4);
            // The count is handed out before the bytes are checked, so it is set even when the
            // body turns out too short for them.
            Put(outLength, n);
            const std::uint8_t* p = TakeBytes(cur.pos, cur.body, cur.length, n);
            if (!p) return R_BODY_TOO_SHORT;
            Put(out, p);
        }
    }
    return R_SUCCESS;
}

// Checks a type-checked argument list against its letters before anything is done.
bool PackArgsMatch(const char* letters, const FieldArg* a, std::size_t count)
{
    std::size_t i = 0;
    // Uses up one argument per call and fails when none is left, so the list is never read past
    // its end.
    auto next = [&](auto ok) { return i < count && ok(a[i++]); };
    for (const char* l = letters ? letters : ""; *l; ++l) {
        bool ok = true;
        switch (*l) {
        case '1': case '2': case '4':
            ok = next([](const FieldArg& f) { return f.kind == FieldArg::Int; });
            break;
        case 'c': ok = next([](const FieldArg& f) { return f.kind == FieldArg::Text; }); break;
        case 'o': ok = next([](const FieldArg& f) { return f.kind == FieldArg::TextW; }); break;
        case 't':
            ok = next([](const FieldArg& f) { return f.kind == FieldArg::Ptr && f.width == 8; });
            break;
        case '%': case 'd':
            // These letters take two arguments, the bytes and then their count, in the order
            // PackCore fetches them.
            ok = next([](const FieldArg& f) {
                     return f.kind == FieldArg::Ptr || f.kind == FieldArg::Text;
                 }) &&
                 next([](const FieldArg& f) { return f.kind == FieldArg::Int; });
            break;
        default: break;
        }
        if (!ok) return false;
    }
    // Leftover arguments are a mismatch too: "4c" needs exactly two, an integer and a text.
    return i == count;
}

bool UnpackArgsMatch(const char* letters, const FieldArg* a, std::size_t count)
{
    std::size_t i = 0;
    auto next = [&](auto ok) { return i < count && ok(a[i++]); };
    for (const char* l = letters ? letters : ""; *l; ++l) {
        bool ok = true;
        const unsigned w = IntWidth(*l);
        if (w) {
            ok = next([w](const FieldArg& f) { return f.kind == FieldArg::OutInt && f.width == w; });
        } else if (*l == 'c') {
            ok = next([](const FieldArg& f) { return f.kind == FieldArg::OutText; });
        } else if (*l == 'o') {
            ok = next([](const FieldArg& f) { return f.kind == FieldArg::OutTextW; });
        } else if (*l == 't') {
            ok = next([](const FieldArg& f) {
                return (f.kind == FieldArg::OutObj || f.kind == FieldArg::OutInt) && f.width == 8;
            });
        } else if (*l == '%' || *l == 'd') {
            ok = next([](const FieldArg& f) {
                     return f.kind == FieldArg::OutPtr || f.kind == FieldArg::OutText;
                 }) &&
                 next([l](const FieldArg& f) {
                     return *l == '%' ? f.kind == FieldArg::Int
                                      : f.kind == FieldArg::OutInt && f.width == 4;
                 });
        }
        if (!ok) return false;
    }
    return i == count;
}

} // namespace

// ---- MsgRecord ----------------------------------------------------------------------------------

MsgRecord::MsgRecord(MsgRecord&& other) noexcept
    : type(other.type), header(other.header), address(other.address), body(other.body),
      length(other.length), capacity(other.capacity), readPos(other.readPos)
{
    // Both pointers must be cleared before Init, which frees what the record still holds;
    // otherwise the blocks just taken over would be freed.
    other.address = nullptr;
    other.body = nullptr;
    other.Init();
}

MsgRecord& MsgRecord::operator=(MsgRecord&& other) noexcept
{
    // Without this test, assigning a record to itself would free its blocks before taking them
    // over.
    if (this != &other) {
        Free();
        type = other.type;
        header = other.header;
        address = other.address;
        body = other.body;
        length = other.length;
        capacity = other.capacity;
        readPos = other.readPos;
        other.address = nullptr;
        other.body = nullptr;
        other.Init();
    }
    return *this;
}

void MsgRecord::Init()
{
    Free();
}

void MsgRecord::Free()
{
    std::free(address);
    std::free(body);
    address = nullptr;
    body = nullptr;
    type = 0;
    header = 0;
    length = 0;
    capacity = 0;
    readPos = 0;
}

Result MsgRecord::SetAddress(const char* text)
{
    if (!text || !*text) {
        std::free(address);
        address = nullptr;
        return R_SUCCESS;
    }
    const std::size_t n = std::strlen(text);
    // The copy is made before the old address is freed, so the text may lie inside that address,
    // and a failed allocation leaves the old one in place.
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return R_NO_MEMORY;
    std::memcpy(copy, text, n + 1);
    std::free(address);
    address = copy;
    return R_SUCCESS;
}

Result MsgRecord::SetBody(const void* bytes, std::uint32_t count)
{
    readPos = 0;
    if (!bytes || count == 0) {
        std::free(body);
        body = nullptr;
        length = capacity = 0;
        return R_SUCCESS;
    }
    // A new block is made when there is none, when it is too small, or when too much would lie
    // idle. With capacity 2000, a count of 1000 reuses the block, but 900 leaves 1100 spare and
    // gets a new one. The size test comes before the subtraction, which would otherwise wrap.
    if (!body || capacity < count || capacity - count > kKeepSlack) {
        // Copy before freeing: the bytes may lie inside the old body.
        auto* fresh = static_cast<std::uint8_t*>(std::malloc(count));
        if (fresh) std::memcpy(fresh, bytes, count);
        std::free(body);
        body = fresh;
        // When memory runs out the old body is already gone, so the record is left empty.
        length = capacity = fresh ? count : 0;
        return fresh ? R_SUCCESS : R_NO_MEMORY;
    }
    // The source may overlap the body, which memcpy would not allow.
    std::memmove(body, bytes, count);
    length = count;
    return R_SUCCESS;
}

std::uint8_t* MsgRecord::Grow(std::uint32_t n)
{
    // Added in 64 bits so that the sum cannot wrap.
    const std::uint64_t need = static_cast<std::uint64_t>(length) + n;
    if (need > capacity) {
        // Rounds up to a multiple of 256 that is strictly above the need: 100 gives 256, and 256
        // gives 512.
        const std::uint64_t cap = (need / kGrowStep + 1) * kGrowStep;
        void* grown = cap <= std::numeric_limits<std::uint32_t>::max()
                          ? ReallocOrFree(body, static_cast<std::size_t>(cap))
                          : (std::free(body), nullptr);
        // The old block has been freed by now, so a failed growth loses everything packed so far,
        // not just the new field.
        if (!grown) {
            body = nullptr;
            length = capacity = 0;
            return nullptr;
        }
        body = static_cast<std::uint8_t*>(grown);
        capacity = static_cast<std::uint32_t>(cap);
    }
    // The new bytes are not initialised, and the pointer holds only until the body next grows.
    std::uint8_t* at = body + length;
    length = static_cast<std::uint32_t>(need);
    return at;
}

Result MsgRecord::PackV(const char* letters, va_list args)
{
    va_list ap;
    // A va_list may be an array type, which decays to a pointer when passed as a parameter; only a
    // local copy has an address of type va_list*.
    va_copy(ap, args);
    VaPackSource src{&ap};
    const Result r = PackCore(letters, src, [this](std::uint32_t n) { return Grow(n); });
    va_end(ap);
    return r;
}

Result MsgRecord::Pack(const char* letters, ...)
{
    va_list ap;
    va_start(ap, letters);
    const Result r = PackV(letters, ap);
    va_end(ap);
    return r;
}

// Returns an offset, not a pointer, because later packing may move the body. With 10 bytes packed,
// Reserve('4') returns 10, and Patch(10, '4', v) later fills bytes 10 to 13. The result is -1 for
// a letter that is no integer or when memory runs out.
std::int64_t MsgRecord::Reserve(char letter)
{
    const unsigned w = IntWidth(letter);
    if (!w) return -1;
    std::uint8_t* p = Grow(w);
    if (!p) return -1;
    return p - body;
}

void MsgRecord::Patch(std::uint32_t offset, char letter, std::uint32_t value)
{
    const unsigned w = IntWidth(letter);
    // A patch that would not lie fully inside the packed bytes is ignored. Testing offset against
    // length first keeps the subtraction from wrapping.
    if (!w || !body || offset > length || length - offset < w) return;
    StoreLE(body + offset, value, w);
}

Result MsgRecord::UnpackV(const char* letters, va_list args)
{
    MsgCursor cursor = Cursor();
    const Result r = UnpackFieldsV(cursor, letters, args);
    // The position is stored after a failure too, so a further Unpack goes on from where this one
    // stopped.
    readPos = cursor.pos;
    return r;
}

Result MsgRecord::Unpack(const char* letters, ...)
{
    va_list ap;
    va_start(ap, letters);
    const Result r = UnpackV(letters, ap);
    va_end(ap);
    return r;
}

// ---- cursor and vector forms --------------------------------------------------------------------

Result UnpackFieldsV(MsgCursor& cursor, const char* letters, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    VaUnpackDest dst{&ap};
    const Result r = UnpackCore(cursor, letters, dst);
    va_end(ap);
    return r;
}

Result UnpackFields(MsgCursor& cursor, const char* letters, ...)
{
    va_list ap;
    va_start(ap, letters);
    const Result r = UnpackFieldsV(cursor, letters, ap);
    va_end(ap);
    return r;
}

Result PackFieldsV(std::vector<std::uint8_t>& body, const char* letters, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    VaPackSource src{&ap};
    Result r = R_SUCCESS;
    // The vector reports lack of memory by throwing; catching it here turns it into a result code
    // and lets va_end run.
    try {
        r = PackCore(letters, src, [&body](std::uint32_t n) -> std::uint8_t* {
            const std::size_t at = body.size();
            if (n > std::numeric_limits<std::uint32_t>::max() - at) return nullptr;
            body.resize(at + n);
            return body.data() + at;
        });
    } catch (const std::bad_alloc&) {
        r = R_NO_MEMORY;
    }
    va_end(ap);
    // Running out of memory empties the whole vector, including what it held before the call, as
    // Grow does with a record's body.
    if (r == R_NO_MEMORY) {
        body.clear();
        body.shrink_to_fit();
    }
    return r;
}

Result PackFields(std::vector<std::uint8_t>& body, const char* letters, ...)
{
    va_list ap;
    va_start(ap, letters);
    const Result r = PackFieldsV(body, letters, ap);
    va_end(ap);
    return r;
}

namespace vorna::detail {

Result PackArgs(MsgRecord& rec, const char* letters, const FieldArg* args, std::size_t count)
{
    // Checked before any byte is packed, so a mismatched list leaves the record unchanged.
    if (!PackArgsMatch(letters, args, count)) return R_BAD_VALUE;
    ListPackSource src{args};
    return PackCore(letters, src, [&rec](std::uint32_t n) { return rec.Grow(n); });
}

Result UnpackArgs(MsgCursor& cursor, const char* letters, const FieldArg* args, std::size_t count)
{
    if (!UnpackArgsMatch(letters, args, count)) return R_BAD_VALUE;
    ListUnpackDest dst{args};
    return UnpackCore(cursor, letters, dst);
}

} // namespace vorna::detail

// ---- body readers -------------------------------------------------------------------------------

const std::uint8_t* TakeBytes(std::uint32_t& pos, const std::uint8_t* body, std::uint32_t length,
                              std::uint32_t count)
{
    // Compares with the bytes left instead of adding pos and count, a sum that could wrap.
    if (pos > length || length - pos < count) return nullptr;
    // Null means failure to the callers, so reading zero bytes from a missing body returns a
    // pointer to an empty text instead.
    if (!body) return count == 0 && pos == 0 ? reinterpret_cast<const std::uint8_t*>("") : nullptr;
    const std::uint8_t* p = body + pos;
    pos += count;
    return p;
}

const char* TakeText(std::uint32_t& pos, const std::uint8_t* body, std::uint32_t length)
{
    if (!body || pos >= length) return nullptr;
    const void* nul = std::memchr(body + pos, 0, length - pos);
    if (!nul) return nullptr;
    const char* text = reinterpret_cast<const char*>(body + pos);
    // Moves past the terminating zero: for "ab" at position 0 the zero is at 2 and the new
    // position is 3.
    pos = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - body) + 1;
    return text;
}

const char16_t* TakeTextW(std::uint32_t& pos, std::uint8_t* body, std::uint32_t length)
{
    // The shortest field is 4 bytes, a mark and a zero unit.
    if (!body || pos > length || length - pos < 4) return nullptr;
    const std::uint32_t units = (length - pos) / 2; // an odd last byte is no unit
    std::uint32_t end = 1;                           // index of the 0 unit, after the mark
    while (end < units && LoadU16(body + pos + 2 * end) != 0) ++end;
    if (end >= units) return nullptr;
    std::uint8_t* mark = body + pos;
    // Swaps the bytes in the body itself, the mark included, so a second read of the field finds
    // the normal mark and does not swap again. For FF FE 00 61 00 00, end is 2 and the body
    // becomes FE FF 61 00 00 00. Other mark values are accepted and the text is left as it is.
    if (LoadU16(mark) == kSwappedMark) {
        for (std::uint32_t i = 0; i < end; ++i) std::swap(mark[2 * i], mark[2 * i + 1]);
    }
    pos += 2 * (end + 1);
    // The result skips the mark and may be at an odd address, so its units should be read with
    // LoadU16 or the text helpers below.
    return reinterpret_cast<const char16_t*>(mark + 2);
}

// ---- fixed texts --------------------------------------------------------------------------------

void CopyFixedText(char* field, const char* text, std::size_t n)
{
    // Keeps at most n - 1 characters and zeroes the rest, so no old bytes remain: with n = 4,
    // "abcdef" becomes "abc" and a zero, and "a" is followed by three zeros.
    if (!field || n == 0) return;
    std::size_t i = 0;
    if (text)
        for (; i + 1 < n && text[i]; ++i) field[i] = text[i];
    std::memset(field + i, 0, n - i);
}

void CopyFixedTextW(char16_t* field, const char16_t* text, std::size_t n)
{
    if (!field || n == 0) return;
    std::size_t i = 0;
    if (text)
        for (; i + 1 < n; ++i) {
            const std::uint16_t u = LoadU16(text + i);
            if (!u) break;
            std::memcpy(field + i, &u, 2);
        }
    std::memset(field + i, 0, 2 * (n - i));
}

void CopyTextW(char16_t* dest, const char16_t* text)
{
    // The destination needs room for the text and one more unit. Null text gives an empty text,
    // and the two may overlap because the length is taken before the move.
    const std::size_t n = UnitCount(text);
    if (n) std::memmove(dest, text, 2 * n);
    std::memset(dest + n, 0, 2);
}

std::size_t TextLengthW(const char16_t* text)
{
    return UnitCount(text);
}

int CompareTextW(const char16_t* a, const char16_t* b)
{
    // Compares units as plain numbers without regard to locale, and null counts as empty text. The
    // closing zero is the lowest value, so "ab" comes before "abc".
    for (std::size_t i = 0;; ++i) {
        const std::uint16_t x = a ? LoadU16(a + i) : 0;
        const std::uint16_t y = b ? LoadU16(b + i) : 0;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void HashBytes(std::uint32_t& hash, const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Starts from the caller's value, so hashing a block in pieces gives the same result as in one
    // go. From 0, the bytes 1 and 2 give 1 and then 8 ^ 2 = 10.
    std::uint32_t h = hash;
    for (std::size_t i = 0; i < count; ++i) h = std::rotl(h, 3) ^ p[i];
    hash = h;
}

bool IsPrintableChar(unsigned char c)
{
    return c >= 32 && c <= 126;
}

Result ValidateFixedText(char* field, std::size_t n)
{
    if (!field || n == 0) return R_BAD_VALUE;
    void* nul = std::memchr(field, 0, n);
    if (!nul) return R_BAD_VALUE;
    const std::size_t at = static_cast<std::size_t>(static_cast<char*>(nul) - field);
    // Clears whatever follows the first zero, so fields with equal texts are also equal byte for
    // byte.
    std::memset(field + at, 0, n - at);
    return R_SUCCESS;
}

Result ValidatePrintableText(char* field, std::size_t n)
{
    // The zero must be confirmed first. A field that then fails on a character has already had its
    // tail cleared.
    const Result r = ValidateFixedText(field, n);
    if (r) return r;
    for (std::size_t i = 0; i < n && field[i]; ++i)
        if (!IsPrintableChar(static_cast<unsigned char>(field[i]))) return R_BAD_VALUE;
    return R_SUCCESS;
}

Result ValidateFixedTextW(char16_t* field, std::size_t n)
{
    if (!field || n == 0) return R_BAD_VALUE;
    std::size_t at = 0;
    while (at < n && LoadU16(field + at) != 0) ++at;
    // No zero among the n units means the text is not terminated, and the field is left untouched.
    if (at == n) return R_BAD_VALUE;
    std::memset(field + at, 0, 2 * (n - at));
    return R_SUCCESS;
}

void* ReallocOrFree(void* buf, std::size_t size)
{
    // Handled apart because what realloc does with size 0 depends on the C library.
    if (size == 0) {
        std::free(buf);
        return nullptr;
    }
    void* p = std::realloc(buf, size);
    // realloc keeps the old block when it fails, so it is freed here. After a null result the
    // caller must drop its old pointer, as Grow does.
    if (!p) std::free(buf);
    return p;
}
