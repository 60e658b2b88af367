/*
 * Checks the record type that builds and reads binary message bodies from a string of field
 * letters, along with the free functions for text, hashing and memory that go with it. Most tests
 * pack fields or set raw bytes, then compare the whole body byte for byte, so the wire layout
 * itself is pinned and not only the round trip. Reading goes through a cursor of data, length and
 * position, which each successful field moves forward and which must never pass the length. Other
 * cases fix the buffer growth steps, the reuse of buffers, ownership after a move, and the refusal
 * of short or mismatched input.
 */
#include "MsgRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the body out, so later changes to the record do not alter the result. A null body gives
// an empty vector, which lets rows that pack nothing expect {}.
Bytes BodyOf(const MsgRecord& rec)
{
    return rec.body ? Bytes(rec.body, rec.body + rec.length) : Bytes{};
}

// An 8-byte time as the codec sees it: year LE, then month .. centisecond.
struct Time8
{
    // The year comes first so that the two-byte member sits at offset 0 and the six single bytes
    // follow without padding. In memory 2024 is 0x07E8, stored as E8 07 on a little-endian
    // machine, which is what the "t" row expects.
    std::uint16_t year;
    std::uint8_t month, day, hour, minute, second, cs;
};
// The tests hand the struct's address to the codec and compare 8 bytes with memcmp, so any padding
// would break both.
static_assert(sizeof(Time8) == 8);

// A heap copy of exactly the given bytes, so that a read past the end is caught by the
// address sanitizer when the tests are built with it.
struct ExactBody
{
    // malloc(0) may return null, so an empty body still asks for one byte and the cursor gets a
    // real pointer.
    explicit ExactBody(const Bytes& b)
        : data(static_cast<std::uint8_t*>(std::malloc(b.empty() ? 1 : b.size())), &std::free)
    {
        // The data pointer of an empty vector may be null, and memcpy must not be given null even
        // for zero bytes.
        if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
    }
    // The length is the caller's choice and may be smaller than the block, which is how the
    // truncation test cuts a body. The cursor only borrows the memory, so this object must outlive
    // it.
    MsgCursor Cursor(std::uint32_t n) { return MsgCursor{data.get(), n, 0}; }
    // The deleter is free because the block comes from malloc.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> data;
};

// The fields take 1 + 2 + 4 = 7 bytes with nothing between them, and 0x0102 appears as 02 01. The
// first growth already gives a buffer of 256.
TEST(MsgRecordPack, IntegersAreLittleEndianAndUnpadded)
{
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("124", 7, 0x0102, 5u), R_SUCCESS);
    EXPECT_EQ(BodyOf(rec), (Bytes{0x07, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(rec.capacity, 256u);
}

// Each row wraps its own Pack call because the number and types of the arguments depend on the
// letters. The lambdas capture nothing, so they convert to plain function pointers; the raw block
// and the time reach them as parameters. In the "1x2" row the x consumes no argument, so the value
// 2 still goes to the letter 2.
TEST(MsgRecordPack, GoldenBytesPerLetter)
{
    const std::uint8_t raw[] = {0xAA, 0xBB, 0xCC};
    const Time8 t{2024, 2, 29, 23, 59, 58, 99};
    struct Case
    {
        const char* name;
        Result (*pack)(MsgRecord&, const void*, const void*);
        Bytes expect;
    };
    const Case cases[] = {
        {"1 takes the low 8 bits", [](MsgRecord& r, const void*, const void*) { return r.Pack("1", 0x1FF); },
         {0xFF}},
        {"2 takes the low 16 bits", [](MsgRecord& r, const void*, const void*) { return r.Pack("2", 0x12345); },
         {0x45, 0x23}},
        {"4 full width", [](MsgRecord& r, const void*, const void*) { return r.Pack("4", 0xDEADBEEFu); },
         {0xEF, 0xBE, 0xAD, 0xDE}},
        {"c with NUL", [](MsgRecord& r, const void*, const void*) { return r.Pack("c", "AB"); },
         {'A', 'B', 0}},
        {"c empty", [](MsgRecord& r, const void*, const void*) { return r.Pack("c", ""); }, {0}},
        {"o with mark", [](MsgRecord& r, const void*, const void*) { return r.Pack("o", u"A\u0416"); },
         {0xFE, 0xFF, 0x41, 0x00, 0x16, 0x04, 0x00, 0x00}},
        {"o empty", [](MsgRecord& r, const void*, const void*) { return r.Pack("o", u""); },
         {0xFE, 0xFF, 0x00, 0x00}},
        {"t as stored", [](MsgRecord& r, const void*, const void* time) { return r.Pack("t", time); },
         {0xE8, 0x07, 2, 29, 23, 59, 58, 99}},
        {"% raw", [](MsgRecord& r, const void* b, const void*) { return r.Pack("%", b, 3u); },
         {0xAA, 0xBB, 0xCC}},
        {"% of length 0 adds nothing", [](MsgRecord& r, const void* b, const void*) { return r.Pack("%", b, 0u); },
         {}},
        {"d with length", [](MsgRecord& r, const void* b, const void*) { return r.Pack("d", b, 3u); },
         {0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC}},
        {"d empty", [](MsgRecord& r, const void* b, const void*) { return r.Pack("d", b, 0u); },
         {0x00, 0x00, 0x00, 0x00}},
        {"unknown letter takes no argument",
         [](MsgRecord& r, const void*, const void*) { return r.Pack("1x2", 1, 2); }, {0x01, 0x02, 0x00}},
        {"empty letters", [](MsgRecord& r, const void*, const void*) { return r.Pack(""); }, {}},
        {"%% two blocks", [](MsgRecord& r, const void* b, const void*) { return r.Pack("%%", b, 1u, b, 2u); },
         {0xAA, 0xAA, 0xBB}},
    };
    for (const Case& c : cases) {
        // A new record for each row keeps the bytes of one row out of the next.
        MsgRecord rec;
        EXPECT_EQ(c.pack(rec, raw, &t), R_SUCCESS) << c.name;
        EXPECT_EQ(BodyOf(rec), c.expect) << c.name;
    }
}

// Packs one body with every letter plus an unknown one and reads it with the same letters. The x
// must be skipped on both sides without taking an argument, or every later output would be shifted
// by one.
TEST(MsgRecordUnpack, ReadsBackEveryLetter)
{
    const std::uint8_t raw[] = {1, 2, 3, 4, 5};
    const Time8 t{1999, 12, 31, 23, 59, 59, 99};
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("124cotx%d", 0xAB, 0xBEEF, 0x01020304u, "text", u"wide", &t, raw, 2u, raw, 5u), R_SUCCESS);

    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t d = 0, blockLen = 0;
    const char* text = nullptr;
    const char16_t* wide = nullptr;
    Time8 back{};
    const std::uint8_t* raw2 = nullptr;
    const std::uint8_t* block = nullptr;
    // A "%" field stores no length, so the reader has to supply the 2 itself. A "d" field stores
    // its count, so it takes two outputs, the pointer and the count.
    ASSERT_EQ(rec.Unpack("124cotx%d", &b, &w, &d, &text, &wide, &back, &raw2, 2u, &block, &blockLen), R_SUCCESS);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(d, 0x01020304u);
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(CompareTextW(wide, u"wide"), 0);
    EXPECT_EQ(std::memcmp(&back, &t, 8), 0);
    ASSERT_NE(raw2, nullptr);
    EXPECT_EQ(raw2[0], 1);
    EXPECT_EQ(raw2[1], 2);
    EXPECT_EQ(blockLen, 5u);
    EXPECT_EQ(std::memcmp(block, raw, 5), 0);
    // The sizes add up to 1 + 2 + 4 + 5 + 12 + 8 + 2 + 9 = 43 bytes. The wide text takes 12: a
    // 2-byte mark, four units and a 0 unit.
    EXPECT_EQ(rec.readPos, rec.length);
    // Texts are read in place.
    EXPECT_GE(reinterpret_cast<const std::uint8_t*>(text), rec.body);
    // The pointer lies inside the body, so it holds only as long as that buffer is neither moved
    // nor freed.
    EXPECT_LT(reinterpret_cast<const std::uint8_t*>(text), rec.body + rec.length);
}

TEST(MsgRecordUnpack, ShortBodiesFailWithBodyTooShort)
{
    struct Case
    {
        const char* name;
        Bytes body;
        const char* letters;
    };
    // The row near 2^32 guards the bounds arithmetic: 4 + 0xFFFFFFFF wraps to 3 in 32 bits, which
    // would seem to fit in a 5-byte body. The check therefore has to compare the count with the
    // bytes that remain.
    const Case cases[] = {
        {"4 from 3 bytes", {1, 2, 3}, "4"},
        {"2 from 1 byte", {1}, "2"},
        {"1 from nothing", {}, "1"},
        {"c without NUL", {'a', 'b'}, "c"},
        {"o without 0 unit", {0xFE, 0xFF, 0x41, 0x00}, "o"},
        {"o with an odd last byte", {0xFE, 0xFF, 0x41, 0x00, 0x00}, "o"},
        {"o mark only", {0xFE, 0xFF}, "o"},
        {"t from 7 bytes", {1, 2, 3, 4, 5, 6, 7}, "t"},
        {"d length beyond the end", {4, 0, 0, 0, 1, 2, 3}, "d"},
        {"d length near 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 1}, "d"},
        {"d length field cut", {1, 0}, "d"},
        {"second field missing", {1}, "11"},
    };
    for (const Case& c : cases) {
        ExactBody body(c.body);
        MsgCursor cur = body.Cursor(static_cast<std::uint32_t>(c.body.size()));
        std::uint32_t v4 = 0;
        std::uint16_t v2 = 0;
        std::uint8_t v1 = 0;
        const char* text = nullptr;
        const char16_t* wide = nullptr;
        Time8 t{};
        const std::uint8_t* block = nullptr;
        std::uint32_t n = 0;
        // Starting from success means that a row whose letters match no branch below fails the
        // expectation.
        Result r = R_SUCCESS;
        // A std::string makes the comparisons below look at the characters and not at pointer
        // values.
        const std::string l = c.letters;
        if (l == "4") r = UnpackFields(cur, "4", &v4);
        else if (l == "2") r = UnpackFields(cur, "2", &v2);
        else if (l == "1" || l == "11") r = UnpackFields(cur, c.letters, &v1, &v1);
        else if (l == "c") r = UnpackFields(cur, "c", &text);
        else if (l == "o") r = UnpackFields(cur, "o", &wide);
        else if (l == "t") r = UnpackFields(cur, "t", &t);
        else if (l == "d") r = UnpackFields(cur, "d", &block, &n);
        EXPECT_EQ(r, R_BODY_TOO_SHORT) << c.name;
    }
}

// The body is 09 04 03, so the first two fields use it up and the 4 finds nothing left. A failing
// read does not undo earlier outputs, so callers must go by the result and not by whether a
// variable was set.
TEST(MsgRecordUnpack, FieldsBeforeTheFailureAreFilled)
{
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("12", 9, 0x0304), R_SUCCESS);
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::uint32_t c = 0;
    EXPECT_EQ(rec.Unpack("124", &a, &b, &c), R_BODY_TOO_SHORT);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 0x0304);
}

// The first two bytes are a byte order mark. FE FF means the units are already in the order the
// codec writes. FF FE means each unit has its bytes exchanged, and a successful read rewrites the
// body itself, so unpacking is not a read-only operation.
TEST(MsgRecordUnpack, WideTextInEitherByteOrder)
{
    MsgRecord rec;
    const std::uint8_t asWritten[] = {0xFE, 0xFF, 0x41, 0x00, 0x00, 0x00};
    ASSERT_EQ(rec.SetBody(asWritten, sizeof asWritten), R_SUCCESS);
    const char16_t* text = nullptr;
    ASSERT_EQ(rec.Unpack("o", &text), R_SUCCESS);
    EXPECT_EQ(CompareTextW(text, u"A"), 0);
    EXPECT_EQ(BodyOf(rec), Bytes(asWritten, asWritten + 6));

    // Here the unit 00 41 becomes 41 00, which is u"A", and the mark becomes FE FF. Turning the
    // mark as well is what keeps a later read from swapping the text back.
    const std::uint8_t swapped[] = {0xFF, 0xFE, 0x00, 0x41, 0x00, 0x00};
    ASSERT_EQ(rec.SetBody(swapped, sizeof swapped), R_SUCCESS);
    ASSERT_EQ(rec.Unpack("o", &text), R_SUCCESS);
    EXPECT_EQ(CompareTextW(text, u"A"), 0);
    EXPECT_EQ(BodyOf(rec), Bytes(asWritten, asWritten + 6)); // swapped in place, mark included

    rec.readPos = 0; // a second read swaps nothing
    ASSERT_EQ(rec.Unpack("o", &text), R_SUCCESS);
    EXPECT_EQ(BodyOf(rec), Bytes(asWritten, asWritten + 6));

    // Another mark is taken as it is and skipped.
    const std::uint8_t other[] = {0x34, 0x12, 0x42, 0x00, 0x00, 0x00};
    ASSERT_EQ(rec.SetBody(other, sizeof other), R_SUCCESS);
    ASSERT_EQ(rec.Unpack("o", &text), R_SUCCESS);
    EXPECT_EQ(CompareTextW(text, u"B"), 0);
}

// The text has one unit and no 0 unit, so the read fails. The bytes must stay as they were, which
// requires the terminator to be found before anything is swapped.
TEST(MsgRecordUnpack, FailedWideTextIsNotSwapped)
{
    MsgRecord rec;
    const std::uint8_t swappedNoEnd[] = {0xFF, 0xFE, 0x00, 0x41};
    ASSERT_EQ(rec.SetBody(swappedNoEnd, sizeof swappedNoEnd), R_SUCCESS);
    const char16_t* text = nullptr;
    EXPECT_EQ(rec.Unpack("o", &text), R_BODY_TOO_SHORT);
    EXPECT_EQ(BodyOf(rec), Bytes(swappedNoEnd, swappedNoEnd + 4));
}

// A null output still moves the read position past its field: 4 bytes for the integer and 5 for
// "skip" with its NUL, so the last field is read at offset 9.
TEST(MsgRecordUnpack, NullOutputsSkipFields)
{
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("4c2", 1u, "skip", 0x0A0B), R_SUCCESS);
    std::uint16_t last = 0;
    ASSERT_EQ(rec.Unpack("4c2", nullptr, nullptr, &last), R_SUCCESS);
    EXPECT_EQ(last, 0x0A0B);
}

// The cursor keeps its position between calls, so a count read from the body can drive the loop
// that reads that many texts. After both names the 19 bytes are used up, and one more read is
// refused.
TEST(MsgRecordUnpack, PiecewiseCursorReadsLikeOneRead)
{
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("44cc", 60u, 2u, "Issue", "Firm"), R_SUCCESS);
    MsgCursor cur = rec.Cursor();
    std::uint32_t version = 0, count = 0;
    ASSERT_EQ(UnpackFields(cur, "44", &version, &count), R_SUCCESS);
    EXPECT_EQ(version, 60u);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        ASSERT_EQ(UnpackFields(cur, "c", &name), R_SUCCESS);
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Issue", "Firm"}));
    const char* more = nullptr;
    EXPECT_EQ(UnpackFields(cur, "c", &more), R_BODY_TOO_SHORT);
}

// Every cut of a body holding every letter is refused, and reading random letters over random
// bytes never reads past the end (run under the address sanitizer to see the latter).
TEST(MsgRecordUnpack, TruncatedAndRandomBodiesAreRefusedSafely)
{
    const std::uint8_t raw[] = {9, 8, 7};
    const Time8 t{2001, 1, 2, 3, 4, 5, 6};
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("124cot%d", 1, 2, 3u, "abc", u"xyz", &t, raw, 3u, raw, 3u), R_SUCCESS);
    const Bytes full = BodyOf(rec);
    for (std::uint32_t cut = 0; cut < full.size(); ++cut) {
        ExactBody body(full);
        // The block still holds all 39 bytes and only the cursor's length is cut. A reader that
        // ignored the length would find valid data and succeed, which the expectation catches even
        // without the sanitizer.
        MsgCursor cur = body.Cursor(cut);
        std::uint8_t a;
        std::uint16_t b;
        std::uint32_t c, n;
        const char* s;
        const char16_t* w;
        Time8 tt;
        const std::uint8_t *p, *q;
        EXPECT_EQ(UnpackFields(cur, "124cot%d", &a, &b, &c, &s, &w, &tt, &p, 3u, &q, &n), R_BODY_TOO_SHORT)
            << "cut at " << cut;
    }

    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    const char alphabet[] = "124cot%dx";
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(rng() % 40);
        // The extra zeros give texts a chance to find their terminator and block counts a chance
        // to be small. With evenly random bytes, reads of those letters would nearly always fail
        // at once.
        for (auto& x : bytes) x = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
        ExactBody body(bytes);
        MsgCursor cur = body.Cursor(static_cast<std::uint32_t>(bytes.size()));
        // The second element stays 0 and ends the one-letter string; sizeof minus 1 keeps the
        // alphabet's own NUL from being drawn.
        char letters[2] = {alphabet[rng() % (sizeof alphabet - 1)], 0};
        for (int field = 0; field < 8; ++field) {
            letters[0] = alphabet[rng() % (sizeof alphabet - 1)];
            // Eight bytes hold the largest value the last branch below can write, the time;
            // integers need less.
            std::uint64_t out = 0;
            const std::uint8_t* p = nullptr;
            std::uint32_t n = 0;
            Result r;
            if (letters[0] == '%') r = UnpackFields(cur, letters, &p, static_cast<std::uint32_t>(rng() % 8));
            else if (letters[0] == 'd') r = UnpackFields(cur, letters, &p, &n);
            else r = UnpackFields(cur, letters, &out);
            if (r != R_SUCCESS) {
                EXPECT_EQ(r, R_BODY_TOO_SHORT);
                // The round ends at the first refusal, since nothing more is expected of the
                // cursor after that.
                break;
            }
            EXPECT_LE(cur.pos, cur.length);
        }
    }
}

// Growth rounds up to the next multiple of 256 strictly above the length, so 255 gives 256 but 256
// gives 512. An existing buffer is kept while the new length still fits, even exactly.
TEST(MsgRecordGrow, CapacityStepsOf256StrictlyAbove)
{
    struct Case
    {
        std::uint32_t first, second, capacity;
    };
    // The same length can end with different capacities. 256 in one step allocates 512, while 200
    // + 56 fills the 256 already there and stays; 200 + 57 = 257 no longer fits and moves to 512.
    const Case cases[] = {{1, 0, 256}, {255, 0, 256}, {256, 0, 512}, {300, 0, 512}, {200, 56, 256}, {200, 57, 512}};
    for (const Case& c : cases) {
        MsgRecord rec;
        ASSERT_NE(rec.Grow(c.first), nullptr);
        // A zero second value marks a row with a single growth step.
        if (c.second) {
            ASSERT_NE(rec.Grow(c.second), nullptr);
        }
        EXPECT_EQ(rec.capacity, c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(rec.length, c.first + c.second);
    }
}

// A field grows the body once by its whole size: a "d" field is its 4-byte count and its bytes
// together, like a "%" field of the same total size.
TEST(MsgRecordGrow, BlockFieldGrowsOnceByItsWholeSize)
{
    struct Case
    {
        const char* letters;
        std::uint32_t bytes, length, capacity;
    };
    // Growing separately for the count and the bytes would show in the first row: 4 bytes would
    // allocate 256, the next 252 would just fit, and the capacity would stay 256.
    const Case cases[] = {
        {"d", 252, 256, 512}, // 4 + 252 = 256 gives 512, as one Grow(256)
        {"d", 251, 255, 256},
        {"d", 0, 4, 256},
        {"%", 256, 256, 512},
        {"%", 255, 255, 256},
    };
    // The source must be at least as long as the largest count in the table, 256.
    const std::vector<std::uint8_t> data(300, 0x5A);
    for (const Case& c : cases) {
        MsgRecord rec;
        ASSERT_EQ(rec.Pack(c.letters, data.data(), c.bytes), R_SUCCESS);
        EXPECT_EQ(rec.length, c.length) << c.letters << " " << c.bytes;
        EXPECT_EQ(rec.capacity, c.capacity) << c.letters << " " << c.bytes;
        if (c.letters[0] == 'd') {
            // The counts here are below 256, so the first byte of the little-endian count holds
            // the whole value.
            EXPECT_EQ(BodyOf(rec)[0], static_cast<std::uint8_t>(c.bytes));
        }
    }
}

// The length is 4, and 4 + 0xFFFFFFFF would wrap to 3. Grow returns null and also drops what was
// already packed, so after a failure neither the old contents nor pointers into them can be used.
TEST(MsgRecordGrow, OverflowingLengthReleasesTheBody)
{
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("4", 1u), R_SUCCESS);
    EXPECT_EQ(rec.Grow(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(rec.body, nullptr);
    EXPECT_EQ(rec.length, 0u);
    EXPECT_EQ(rec.capacity, 0u);
}

TEST(MsgRecordReserve, PatchFillsThePlaceholderLater)
{
    MsgRecord rec;
    ASSERT_EQ(rec.Pack("1", 0xAA), R_SUCCESS);
    // Reserve returns an offset and not a pointer, so it stays valid when later packing moves the
    // buffer. The signed 64-bit type leaves room for -1 beside every 32-bit offset.
    const std::int64_t at = rec.Reserve('2');
    ASSERT_EQ(at, 1);
    ASSERT_EQ(rec.Pack("1", 0xBB), R_SUCCESS);
    rec.Patch(static_cast<std::uint32_t>(at), '2', 0x0102);
    EXPECT_EQ(BodyOf(rec), (Bytes{0xAA, 0x02, 0x01, 0xBB}));

    // Text has no fixed width to hold open, so it is refused and the length stays at 4.
    EXPECT_EQ(rec.Reserve('c'), -1);
    EXPECT_EQ(rec.length, 4u);
    rec.Patch(0, 'x', 0x55);  // another letter writes nothing
    rec.Patch(2, '4', 0x55);  // would run past the body: nothing
    rec.Patch(99, '1', 0x55); // outside the body: nothing
    EXPECT_EQ(BodyOf(rec), (Bytes{0xAA, 0x02, 0x01, 0xBB}));
}

TEST(MsgRecordSetBody, ReusesABufferNoMoreThan1024BytesTooLarge)
{
    MsgRecord rec;
    Bytes big(2000, 0x11);
    ASSERT_EQ(rec.SetBody(big.data(), 2000), R_SUCCESS);
    // SetBody allocates exactly the length given, where Grow would have rounded 2000 up to 2048.
    EXPECT_EQ(rec.capacity, 2000u);
    const std::uint8_t* buffer = rec.body;

    Bytes small(976, 0x22); // 1024 too large: kept
    ASSERT_EQ(rec.SetBody(small.data(), 976), R_SUCCESS);
    // The excess is 2000 - 976 = 1024, the largest still accepted. Only the length changes; the
    // capacity goes on describing the whole buffer.
    EXPECT_EQ(rec.body, buffer);
    EXPECT_EQ(rec.capacity, 2000u);
    EXPECT_EQ(rec.length, 976u);
    EXPECT_EQ(BodyOf(rec), small);

    Bytes smaller(975, 0x33); // 1025 too large: a new buffer of exactly the length
    ASSERT_EQ(rec.SetBody(smaller.data(), 975), R_SUCCESS);
    EXPECT_EQ(rec.capacity, 975u);
    EXPECT_EQ(BodyOf(rec), smaller);

    // A copy of a part of the body itself, into a new buffer and into the kept one.
    Bytes mixed(2000);
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(rec.SetBody(mixed.data(), 2000), R_SUCCESS);
    // The source lies in the buffer being replaced. The excess of 1990 forces a new one, so the
    // old buffer has to live until its last ten bytes are copied.
    ASSERT_EQ(rec.SetBody(rec.body + 1990, 10), R_SUCCESS);
    EXPECT_EQ(BodyOf(rec), Bytes(mixed.begin() + 1990, mixed.end()));
    // Now the capacity is 10 and the buffer is kept, so bytes 2 to 9 move to 0 to 7 within it. The
    // ranges overlap, so the copy must cope with that as memmove does.
    ASSERT_EQ(rec.SetBody(rec.body + 2, 8), R_SUCCESS);
    EXPECT_EQ(BodyOf(rec), Bytes(mixed.begin() + 1992, mixed.end()));

    // A null source counts as an empty body whatever length is passed. The read position has to be
    // reset too, or it would point past the new length of 0.
    rec.readPos = 5;
    ASSERT_EQ(rec.SetBody(nullptr, 10), R_SUCCESS);
    EXPECT_EQ(rec.body, nullptr);
    EXPECT_EQ(rec.length, 0u);
    EXPECT_EQ(rec.capacity, 0u);
    EXPECT_EQ(rec.readPos, 0u);
}

// The record keeps its own copy, so changing the caller's string afterwards has no effect. An
// empty string and null both release the address and leave it null, so readers have one form of
// "no address" to test for.
TEST(MsgRecordSetAddress, CopiesAndFrees)
{
    MsgRecord rec;
    std::string addr = "ROOT.master";
    ASSERT_EQ(rec.SetAddress(addr.c_str()), R_SUCCESS);
    addr[0] = 'X';
    EXPECT_STREQ(rec.address, "ROOT.master");
    ASSERT_EQ(rec.SetAddress(""), R_SUCCESS);
    EXPECT_EQ(rec.address, nullptr);
    // Sets an address again so that the null call has something to release.
    ASSERT_EQ(rec.SetAddress(".ds"), R_SUCCESS);
    ASSERT_EQ(rec.SetAddress(nullptr), R_SUCCESS);
    EXPECT_EQ(rec.address, nullptr);
}

TEST(MsgRecord, FreeAndMoveLeaveNoOwner)
{
    MsgRecord rec;
    rec.type = 0x8603;
    rec.header = 13;
    ASSERT_EQ(rec.SetAddress(".ds"), R_SUCCESS);
    ASSERT_EQ(rec.Pack("4", 1u), R_SUCCESS);
    // The move hands over the buffers and nulls the source's pointers, so that each allocation
    // keeps a single owner. Free then clears the plain fields as well, the type included.
    MsgRecord moved(std::move(rec));
    EXPECT_EQ(rec.body, nullptr);
    EXPECT_EQ(rec.address, nullptr);
    EXPECT_EQ(moved.type, 0x8603);
    EXPECT_STREQ(moved.address, ".ds");
    moved.Free();
    EXPECT_EQ(moved.body, nullptr);
    EXPECT_EQ(moved.address, nullptr);
    EXPECT_EQ(moved.length, 0u);
    EXPECT_EQ(moved.type, 0);
}

// The typed form accepts a std::u16string and the time struct itself where the C-style form takes
// pointers, yet both must give the same 26 bytes. PackFields writes that layout into a vector.
TEST(MsgRecordTyped, PacksLikeTheCStyleForm)
{
    const std::uint8_t raw[] = {1, 2};
    const Time8 t{2020, 5, 6, 7, 8, 9, 10};
    MsgRecord a, b;
    ASSERT_EQ(a.Pack("12cotd%", 1, 2, "x", u"y", &t, raw, 2u, raw, 1u), R_SUCCESS);
    ASSERT_EQ(b.PackT("12cotd%", 1, 2, "x", std::u16string(u"y"), t, raw, 2u, raw, 1u), R_SUCCESS);
    EXPECT_EQ(BodyOf(a), BodyOf(b));

    std::vector<std::uint8_t> v;
    ASSERT_EQ(PackFields(v, "12cotd%", 1, 2, "x", u"y", &t, raw, 2u, raw, 1u), R_SUCCESS);
    EXPECT_EQ(v, BodyOf(a));
}

// Arguments are checked against all the letters before anything is written. In the "4c" case the
// first argument is fine, but the length still ends at 0.
TEST(MsgRecordTyped, MismatchedArgumentsDoNothing)
{
    MsgRecord rec;
    EXPECT_EQ(rec.PackT("4c", 1u, 2u), R_BAD_VALUE);          // an integer for "c"
    EXPECT_EQ(rec.PackT("4", 1u, 2u), R_BAD_VALUE);           // one argument too many
    EXPECT_EQ(rec.PackT("44", 1u), R_BAD_VALUE);              // one too few
    EXPECT_EQ(rec.PackT("o", "narrow"), R_BAD_VALUE);         // narrow text for a wide field
    EXPECT_EQ(rec.length, 0u);

    ASSERT_EQ(rec.PackT("42", 7u, 8), R_SUCCESS);
    std::uint16_t wrongWidth = 0;
    std::uint32_t v = 0;
    std::uint16_t w = 0;
    // Reading a "4" through this pointer would write four bytes into a two-byte variable. The
    // refusal leaves the read position at 0, so the correct call after it starts at the first
    // field.
    EXPECT_EQ(rec.UnpackT("4", &wrongWidth), R_BAD_VALUE);
    EXPECT_EQ(rec.readPos, 0u);
    EXPECT_EQ(rec.UnpackT("42", &v, &w), R_SUCCESS);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(w, 8);
}

// These helpers take the position by reference and advance it only on success. Reading "hi" moves
// it past the NUL to 3; the lone x has no NUL, so the failed read leaves it at 3 and the next call
// can still take that byte.
TEST(TakeHelpers, StopAtTheEnd)
{
    const std::uint8_t body[] = {'h', 'i', 0, 'x'};
    std::uint32_t pos = 0;
    EXPECT_STREQ(TakeText(pos, body, 4), "hi");
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(TakeText(pos, body, 4), nullptr);
    EXPECT_NE(TakeBytes(pos, body, 4, 1), nullptr);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(TakeBytes(pos, body, 4, 1), nullptr);
    pos = 5; // a position beyond the length is refused, not wrapped
    // In unsigned arithmetic 4 - 5 becomes a huge remainder, so the position has to be compared
    // with the length first. Even a request for zero bytes is refused.
    EXPECT_EQ(TakeBytes(pos, body, 4, 0), nullptr);

    std::uint8_t wide[] = {0xFE, 0xFF, 0x41, 0x00, 0x00};
    pos = 0;
    EXPECT_EQ(TakeTextW(pos, wide, 5), nullptr); // the odd last byte is no 0 unit
    EXPECT_EQ(pos, 0u);
}

// A field of 8 keeps at most 7 characters, so the last byte is always a terminator. Shorter text
// has the rest zeroed, and filling with Z beforehand shows any byte that was left alone.
TEST(FixedText, CopyCutsAndZeroFills)
{
    char field[8];
    std::memset(field, 'Z', sizeof field);
    CopyFixedText(field, "0123456789", 8);
    // The explicit length of 8 makes the comparison include the NUL bytes, where a plain C string
    // would stop at the first one.
    EXPECT_EQ(std::string(field, 8), std::string("0123456\0", 8));
    std::memset(field, 'Z', sizeof field);
    CopyFixedText(field, "ab", 8);
    EXPECT_EQ(std::string(field, 8), std::string("ab\0\0\0\0\0\0", 8));

    char16_t wide[4];
    std::fill(std::begin(wide), std::end(wide), u'Z');
    CopyFixedTextW(wide, u"abcdef", 4);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));

    char16_t dest[8];
    // No size is passed, so the destination must have room for the text and its 0 unit. Only the
    // four units written are compared, since the rest of the array was never set.
    CopyTextW(dest, u"hey");
    EXPECT_EQ(std::u16string(dest, 4), std::u16string(u"hey\0", 4));
    EXPECT_EQ(TextLengthW(u"hey"), 3u);
    EXPECT_EQ(TextLengthW(u""), 0u);
}

// A field passes only with a NUL inside its size, and a pass also zeroes everything after the
// first NUL: "AB\0C" loses its C. The printable form additionally refuses control characters such
// as tab and 0x7F before the NUL.
TEST(FixedText, Validation)
{
    struct Case
    {
        std::string bytes;
        Result fixed, printable;
        std::string after; // contents after a passing validation
    };
    const Case cases[] = {
        {std::string("ABCDEFGH", 8), R_BAD_VALUE, R_BAD_VALUE, ""},
        {std::string("AB\0C\0\0\0\0", 8), R_SUCCESS, R_SUCCESS, std::string("AB\0\0\0\0\0\0", 8)},
        {std::string("A\tB\0\0\0\0\0", 8), R_SUCCESS, R_BAD_VALUE, std::string("A\tB\0\0\0\0\0", 8)},
        {std::string("A\x7F\0\0", 4), R_SUCCESS, R_BAD_VALUE, std::string("A\x7F\0\0", 4)},
        {std::string("~ \0x", 4), R_SUCCESS, R_SUCCESS, std::string("~ \0\0", 4)},
        {std::string("\0xyz", 4), R_SUCCESS, R_SUCCESS, std::string("\0\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        // Validation writes into its buffer, so each function gets its own copy.
        std::string a = c.bytes, b = c.bytes;
        EXPECT_EQ(ValidateFixedText(a.data(), a.size()), c.fixed) << c.bytes;
        EXPECT_EQ(ValidatePrintableText(b.data(), b.size()), c.printable) << c.bytes;
        if (c.fixed == R_SUCCESS) {
            EXPECT_EQ(a, c.after);
        }
    }
    // A field of size 0 has no room for a terminator and is refused without looking at the byte.
    char none[1] = {'x'};
    EXPECT_EQ(ValidateFixedText(none, 0), R_BAD_VALUE);

    char16_t w1[4] = {u'A', u'B', 0, u'C'};
    EXPECT_EQ(ValidateFixedTextW(w1, 4), R_SUCCESS);
    EXPECT_EQ(w1[3], 0);
    char16_t w2[2] = {u'A', u'B'};
    EXPECT_EQ(ValidateFixedTextW(w2, 2), R_BAD_VALUE);
}

TEST(TextHelpers, CompareHashPrintable)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int expect;
    };
    // The result is exactly -1, 0 or 1, and a prefix sorts before the longer text. The order is by
    // code unit and not alphabetical, so B (66) comes before a (97). Compared as signed values,
    // 0xFFFF would be -1 and sort first.
    const Case cases[] = {
        {u"abc", u"abc", 0}, {u"ab", u"abc", -1}, {u"abc", u"ab", 1}, {u"", u"", 0},
        {u"\uFFFF", u"a", 1}, // unsigned units
        {u"B", u"a", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareTextW(c.a, c.b), c.expect);

    // The hash is carried in the caller's variable, so the starting value is part of the result
    // and further calls continue from it.
    std::uint32_t h = 0;
    const std::uint8_t bytes[] = {1, 2};
    HashBytes(h, bytes, 2);
    EXPECT_EQ(h, 10u); // rotl(0)^1 = 1; rotl(1,3)^2 = 10
    h = 0x80000000u;
    const std::uint8_t zero = 0;
    HashBytes(h, &zero, 1);
    // Bit 31 rotated left by 3 lands on bit 34 - 32 = 2, which is 4; a plain shift would lose it
    // and give 0.
    EXPECT_EQ(h, 4u); // the rotation wraps the top bit

    EXPECT_FALSE(IsPrintableChar(31));
    EXPECT_TRUE(IsPrintableChar(32));
    EXPECT_TRUE(IsPrintableChar(126));
    EXPECT_FALSE(IsPrintableChar(127));
    EXPECT_FALSE(IsPrintableChar(0xE0));
}

// One function covers the whole life of a block: a null pointer allocates, another size resizes,
// and size 0 frees and returns null.
TEST(ReallocOrFree, AllocatesResizesFrees)
{
    void* p = ReallocOrFree(nullptr, 16);
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 16);
    p = ReallocOrFree(p, 4096);
    ASSERT_NE(p, nullptr);
    // Byte 15 is the last of the original 16, so this shows that the old contents survive the
    // resize.
    EXPECT_EQ(static_cast<std::uint8_t*>(p)[15], 7);
    // This call is also the test's cleanup, and p must not be used after it.
    EXPECT_EQ(ReallocOrFree(p, 0), nullptr);
}

} // namespace
