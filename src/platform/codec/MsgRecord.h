#pragma once
// The message body codec: bodies of packed binary fields built and read by a string of
// field-type letters, one letter per field, plus the fixed-text helpers that go with them.
//
// Letters and wire forms (little-endian, no alignment or padding):
//   "1"  1 byte       pack: an int (low 8 bits)          unpack: std::uint8_t*
//   "2"  2 bytes      pack: an int (low 16 bits)         unpack: std::uint16_t*
//   "4"  4 bytes      pack: a 32-bit integer             unpack: std::uint32_t*
//   "c"  bytes + NUL  pack: const char*                  unpack: const char** (into the body)
//   "o"  FE FF, UTF-16 units, 0 unit
//                     pack: const char16_t*              unpack: const char16_t** (into the body,
//                                                                 after the mark; may be unaligned)
//   "t"  8 bytes      pack: const void* to a PackedTime  unpack: void* to a PackedTime
//                     (the time's 8 bytes as stored: year LE, month, day, hour, minute, second, cs)
//   "%"  n raw bytes  pack: const void*, std::uint32_t n unpack: const std::uint8_t**, std::uint32_t n
//   "d"  u32 n, n bytes
//                     pack: const void*, std::uint32_t n unpack: const std::uint8_t**, std::uint32_t*
//   any other letter: no field and no argument.
// In the C-style forms the "%" and "d" lengths are std::uint32_t arguments (cast a size_t).
//
// Reading never goes past the body's length: a field that does not fit gives R_BODY_TOO_SHORT.
// Null output pointers are allowed when unpacking: the field is read and skipped. A null "c" or
// "o" text packs as the empty text. Pointers handed out into a body stay valid until the body is
// changed or freed. A UTF-16 text read in place may sit at an odd address: read it with
// TextLengthW / CompareTextW / CopyTextW (which load unit by unit) or copy it with memcpy.
#include "ResultCodes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A read cursor over a body: what a partial parse keeps between its pieces. The body is mutable
// because reading an "o" text written in the other byte order swaps it in place.
struct MsgCursor
{
    std::uint8_t* body = nullptr;
    std::uint32_t length = 0;
    std::uint32_t pos = 0;
};

// Reads one field per letter from the cursor onward; the cursor moves past each field read.
// 0, or R_BODY_TOO_SHORT at the first field that does not fit (outputs before it are filled, the
// cursor position is then not meaningful).
Result UnpackFieldsV(MsgCursor& cursor, const char* letters, va_list args);
Result UnpackFields(MsgCursor& cursor, const char* letters, ...);

// Appends one field per letter to a byte vector. 0, or R_NO_MEMORY (the vector is then emptied).
Result PackFieldsV(std::vector<std::uint8_t>& body, const char* letters, va_list args);
Result PackFields(std::vector<std::uint8_t>& body, const char* letters, ...);

// A plain record holding one message: its type, header byte, address and body. It owns its
// buffers; Free releases them (the destructor does too). Not copyable; movable.
struct MsgRecord
{
    std::uint16_t type = 0;
    std::uint8_t header = 0;
    char* address = nullptr;          // owned, NUL-terminated, or null
    std::uint8_t* body = nullptr;     // owned, or null
    std::uint32_t length = 0;         // bytes of the body in use
    std::uint32_t capacity = 0;       // bytes allocated for the body
    std::uint32_t readPos = 0;        // offset of the next field to read

    MsgRecord() = default;
    ~MsgRecord() { Free(); }
    MsgRecord(const MsgRecord&) = delete;
    MsgRecord& operator=(const MsgRecord&) = delete;
    MsgRecord(MsgRecord&& other) noexcept;
    MsgRecord& operator=(MsgRecord&& other) noexcept;

    // Every field zero or null (buffers the record still owns are released first).
    void Init();
    // A copy of the text becomes the address; null or empty frees it. 0 or R_NO_MEMORY (the old
    // address stays).
    Result SetAddress(const char* text);
    // A copy of the bytes becomes the body (the buffer is reused when it is large enough and no
    // more than 1024 bytes too large); read position 0. 0 or R_NO_MEMORY (no body left).
    Result SetBody(const void* bytes, std::uint32_t count);
    // Frees the address and the body and sets every field to zero.
    void Free();

    // Appends one field per letter (see the table above). 0 or R_NO_MEMORY; on failure the body
    // is released (length and capacity 0), with the fields packed before.
    Result Pack(const char* letters, ...);
    Result PackV(const char* letters, va_list args);

    // Reserves n bytes at the end of the body and returns where they start; null when out of
    // memory (the body is then released) or when the length would overflow.
    std::uint8_t* Grow(std::uint32_t n);
    // Appends a placeholder for a "1", "2" or "4" field and returns its offset; -1 for another
    // letter or when out of memory.
    std::int64_t Reserve(char letter);
    // Writes value at offset with the width of letter "1", "2" or "4"; another letter, or a place
    // outside the body, writes nothing.
    void Patch(std::uint32_t offset, char letter, std::uint32_t value);

    // Reads one field per letter from the read position onward (see the table above).
    // 0 or R_BODY_TOO_SHORT.
    Result Unpack(const char* letters, ...);
    Result UnpackV(const char* letters, va_list args);

    // A cursor over this record's body at its read position; Unpack with it, then store its
    // position back into readPos if wanted.
    MsgCursor Cursor() { return MsgCursor{body, length, readPos}; }

    // Type-checked forms: the arguments are matched against the letters at run time before
    // anything is packed or read; a mismatch (kind, width or count) gives R_BAD_VALUE.
    template <class... Args> Result PackT(const char* letters, const Args&... args);
    template <class... Args> Result UnpackT(const char* letters, Args... outs);
};

// Pointer to the next count bytes of a body, moving pos past them; null when fewer remain.
const std::uint8_t* TakeBytes(std::uint32_t& pos, const std::uint8_t* body, std::uint32_t length,
                              std::uint32_t count);
// Pointer to the NUL-terminated 8-bit text at pos, moving pos past the NUL; null when no NUL comes
// before the end.
const char* TakeText(std::uint32_t& pos, const std::uint8_t* body, std::uint32_t length);
// Pointer to the UTF-16 text after its mark at pos, moving pos past its 0 unit; null when no 0 unit
// comes before the end. A text written in the other byte order (mark reads 0xFEFF) is swapped in
// place first, mark included.
const char16_t* TakeTextW(std::uint32_t& pos, std::uint8_t* body, std::uint32_t length);

// Copies at most n-1 bytes of text and fills the rest of the n bytes with zeros.
void CopyFixedText(char* field, const char* text, std::size_t n);
// The same in 16-bit units (n in units).
void CopyFixedTextW(char16_t* field, const char16_t* text, std::size_t n);
// Copies the text with its 0 unit.
void CopyTextW(char16_t* dest, const char16_t* text);
// Units before the 0 unit.
std::size_t TextLengthW(const char16_t* text);
// -1, 0 or 1 by unsigned 16-bit units, a shorter prefix first.
int CompareTextW(const char16_t* a, const char16_t* b);
// For each byte: hash = rotl(hash, 3) ^ byte.
void HashBytes(std::uint32_t& hash, const void* bytes, std::size_t count);
// True for 32..126.
bool IsPrintableChar(unsigned char c);
// R_BAD_VALUE when the n bytes hold no NUL (or n is 0); otherwise zeros every byte after the first
// NUL and gives 0.
Result ValidateFixedText(char* field, std::size_t n);
// As ValidateFixedText, and every byte before the first NUL must be printable.
Result ValidatePrintableText(char* field, std::size_t n);
// As ValidateFixedText on 16-bit units (n in units).
Result ValidateFixedTextW(char16_t* field, std::size_t n);
// Resizes buf (allocates when null); size 0 frees it and gives null. A failed resize frees the old
// buffer and gives null. Buffers come from std::malloc.
void* ReallocOrFree(void* buf, std::size_t size);

// ---- type-checked forms -------------------------------------------------------------------------

namespace vorna::detail {

// One argument of a type-checked pack or unpack, tagged with what it is.
struct FieldArg
{
    enum Kind : std::uint8_t { Int, Text, TextW, Ptr, OutInt, OutText, OutTextW, OutPtr, OutObj };
    Kind kind;
    std::uint8_t width = 0;     // Int/OutInt: bytes of the integer; Ptr/OutObj: 8 when 8-byte object
    std::uint32_t value = 0;    // Int
    const void* cptr = nullptr; // Text, TextW, Ptr
    void* ptr = nullptr;        // Out*
};

Result PackArgs(MsgRecord& rec, const char* letters, const FieldArg* args, std::size_t count);
Result UnpackArgs(MsgCursor& cursor, const char* letters, const FieldArg* args, std::size_t count);

template <class T> FieldArg MakePackArg(const T& v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
        return FieldArg{FieldArg::Int, sizeof(D), static_cast<std::uint32_t>(v), nullptr, nullptr};
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return FieldArg{FieldArg::Text, 0, 0, v, nullptr};
    else if constexpr (std::is_same_v<D, std::string>)
        return FieldArg{FieldArg::Text, 0, 0, v.c_str(), nullptr};
    else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>)
        return FieldArg{FieldArg::TextW, 0, 0, v, nullptr};
    else if constexpr (std::is_same_v<D, std::u16string>)
        return FieldArg{FieldArg::TextW, 0, 0, v.c_str(), nullptr};
    else if constexpr (std::is_pointer_v<D>) {
        using P = std::remove_cv_t<std::remove_pointer_t<D>>;
        std::uint8_t w = 0;
        if constexpr (!std::is_void_v<P>) w = sizeof(P) == 8 ? 8 : 0;
        return FieldArg{FieldArg::Ptr, w, 0, v, nullptr};
    } else {
        static_assert(std::is_trivially_copyable_v<D> && sizeof(D) == 8,
                      "only integers, texts, pointers and 8-byte times can be packed");
        return FieldArg{FieldArg::Ptr, 8, 0, &v, nullptr};
    }
}

template <class T> FieldArg MakeUnpackArg(T out)
{
    if constexpr (std::is_integral_v<T>) // the input length of "%"
        return FieldArg{FieldArg::Int, sizeof(T), static_cast<std::uint32_t>(out), nullptr, nullptr};
    else {
        static_assert(std::is_pointer_v<T>, "unpack outputs are pointers");
        using P = std::remove_pointer_t<T>;
        static_assert(!std::is_const_v<P>, "unpack outputs must be writable");
        if constexpr (std::is_same_v<P, const char*> || std::is_same_v<P, char*>)
            return FieldArg{FieldArg::OutText, 0, 0, nullptr, out};
        else if constexpr (std::is_same_v<P, const char16_t*> || std::is_same_v<P, char16_t*>)
            return FieldArg{FieldArg::OutTextW, 0, 0, nullptr, out};
        else if constexpr (std::is_pointer_v<P>)
            return FieldArg{FieldArg::OutPtr, 0, 0, nullptr, out};
        else if constexpr (std::is_integral_v<P>)
            return FieldArg{FieldArg::OutInt, sizeof(P), 0, nullptr, out};
        else {
            static_assert(std::is_trivially_copyable_v<P> && sizeof(P) == 8,
                          "unpack outputs: integers, text and block pointers, 8-byte times");
            return FieldArg{FieldArg::OutObj, 8, 0, nullptr, out};
        }
    }
}

} // namespace vorna::detail

template <class... Args> Result MsgRecord::PackT(const char* letters, const Args&... args)
{
    const vorna::detail::FieldArg list[] = {vorna::detail::MakePackArg(args)...,
                                            vorna::detail::FieldArg{vorna::detail::FieldArg::Int}};
    return vorna::detail::PackArgs(*this, letters, list, sizeof...(Args));
}

template <class... Args> Result MsgRecord::UnpackT(const char* letters, Args... outs)
{
    const vorna::detail::FieldArg list[] = {vorna::detail::MakeUnpackArg(outs)...,
                                            vorna::detail::FieldArg{vorna::detail::FieldArg::Int}};
    MsgCursor cursor = Cursor();
    const Result r = vorna::detail::UnpackArgs(cursor, letters, list, sizeof...(Args));
    readPos = cursor.pos;
    return r;
}
