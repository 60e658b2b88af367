#pragma once
// The machinery behind the request bodies: each body lists its fields once, in wire order, through
// a visitor (Char, U8, I8, U16, U32, Text, TextW, Bcd, Time). From that one list come its letters,
// its initialiser, its packed form, its unpacked form (the simulator's side) and its XML text.
#include "BcdNumber.h"
#include "MsgRecord.h"
#include "PackedTime.h"
#include "ResultCodes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// ---- Filling text fields ----------------------------------------------------------------------
// Copies text into an n-byte field, zero-filled. A text longer than n - 1 bytes is refused with
// R_OVERFLOW (and the field left alone) instead of being cut; a text holding a NUL with R_BAD_VALUE.
Result FillFixedText(char* field, std::size_t n, std::string_view text);
Result FillFixedTextW(char16_t* field, std::size_t n, std::u16string_view text);
template <std::size_t N> Result FillText(char (&field)[N], std::string_view text)
{
    return FillFixedText(field, N, text);
}
template <std::size_t N> Result FillText(char16_t (&field)[N], std::u16string_view text)
{
    return FillFixedTextW(field, N, text);
}
// The text to show when a field refuses a text: "Text too long: memo (at most 31 characters)".
std::string TextTooLongMessage(std::string_view field, std::size_t maxChars);

// The text of a field up to its NUL (at most n bytes).
template <std::size_t N> std::string_view FieldText(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}
std::u16string FieldTextW(const char16_t* field, std::size_t n);
template <std::size_t N> std::u16string FieldText(const char16_t (&field)[N])
{
    return FieldTextW(field, N);
}

// ---- XML text escaping --------------------------------------------------------------------------
// "&", "<" and ">" become entities, so that a value can never add or change an element.
void AppendXmlEscaped(std::string& out, std::string_view text);
// The reverse, also for "&quot;" and "&apos;"; false for any other "&" sequence.
bool XmlUnescape(std::string_view text, std::string& out);
// The year-first time form of the XML texts: "yyyy/mm/dd hh:mm:ss".
std::string XmlTimeText(const PackedTime& t);

namespace vorna::detail {

// "<name>" or "</name>", appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
// "<" + std::string&&.
inline std::string XmlTag(std::string_view name, bool closing = false)
{
    std::string tag(closing ? "</" : "<");
    tag.append(name);
    tag += '>';
    return tag;
}

// Collects the letters of a body.
struct LettersVisitor
{
    std::string letters;
    void Char(const char*, const char&) { letters += '1'; }
    void U8(const char*, const std::uint8_t&) { letters += '1'; }
    void I8(const char*, const std::int8_t&) { letters += '1'; }
    void U16(const char*, const std::uint16_t&) { letters += '2'; }
    void U32(const char*, const std::uint32_t&) { letters += '4'; }
    template <std::size_t N> void Text(const char*, const char (&)[N]) { letters += 'c'; }
    template <std::size_t N> void TextW(const char*, const char16_t (&)[N]) { letters += 'o'; }
    template <BcdFormat F> void Bcd(const char*, const BcdNumber<F>&) { letters += '%'; }
    void Time(const char*, const PackedTime&) { letters += 't'; }
};

// Sets the defaults: every byte zero, char fields a blank, signed decimals a true zero.
struct InitVisitor
{
    void Char(const char*, char& c) { c = ' '; }
    void U8(const char*, std::uint8_t& v) { v = 0; }
    void I8(const char*, std::int8_t& v) { v = 0; }
    void U16(const char*, std::uint16_t& v) { v = 0; }
    void U32(const char*, std::uint32_t& v) { v = 0; }
    template <std::size_t N> void Text(const char*, char (&f)[N]) { std::memset(f, 0, N); }
    template <std::size_t N> void TextW(const char*, char16_t (&f)[N]) { std::memset(f, 0, sizeof f); }
    template <BcdFormat F> void Bcd(const char*, BcdNumber<F>& v)
    {
        v = BcdFormatSigned(F) ? BcdNumber<F>::Zero() : BcdNumber<F>();
    }
    void Time(const char*, PackedTime& t) { t = PackedTime{}; }
};

// Appends each field to a body. A text field without its NUL gives FieldError(index).
struct PackVisitor
{
    std::vector<std::uint8_t>& body;
    Result result = 0;
    unsigned index = 0;

    void Int(char letter, std::uint32_t v, unsigned width);
    void Char(const char*, const char& c) { Int('1', static_cast<std::uint8_t>(c), 1); }
    void U8(const char*, const std::uint8_t& v) { Int('1', v, 1); }
    void I8(const char*, const std::int8_t& v) { Int('1', static_cast<std::uint8_t>(v), 1); }
    void U16(const char*, const std::uint16_t& v) { Int('2', v, 2); }
    void U32(const char*, const std::uint32_t& v) { Int('4', v, 4); }
    void TextBytes(const char* f, std::size_t n);
    void TextUnits(const char16_t* f, std::size_t n);
    template <std::size_t N> void Text(const char*, const char (&f)[N]) { TextBytes(f, N); }
    template <std::size_t N> void TextW(const char*, const char16_t (&f)[N]) { TextUnits(f, N); }
    void Block(const std::uint8_t* p, std::size_t n);
    template <BcdFormat F> void Bcd(const char*, const BcdNumber<F>& v) { Block(v.data(), v.size()); }
    void Time(const char*, const PackedTime& t);
};

// Reads each field from a received body, checking it: a text longer than its field, a decimal with
// a bad digit or an impossible time gives FieldError(index); a short body R_BODY_TOO_SHORT.
struct UnpackVisitor
{
    MsgCursor cursor;
    Result result = 0;
    unsigned index = 0;

    bool Take(char letter, void* out, std::uint32_t blockLength = 0);
    void Int(char letter, void* out) { Take(letter, out); }
    void Char(const char*, char& c) { Int('1', &c); }
    void U8(const char*, std::uint8_t& v) { Int('1', &v); }
    void I8(const char*, std::int8_t& v) { Int('1', &v); }
    void U16(const char*, std::uint16_t& v) { Int('2', &v); }
    void U32(const char*, std::uint32_t& v) { Int('4', &v); }
    void TextBytes(char* f, std::size_t n);
    void TextUnits(char16_t* f, std::size_t n);
    template <std::size_t N> void Text(const char*, char (&f)[N]) { TextBytes(f, N); }
    template <std::size_t N> void TextW(const char*, char16_t (&f)[N]) { TextUnits(f, N); }
    void Block(std::uint8_t* p, std::size_t n, BcdFormat format);
    template <BcdFormat F> void Bcd(const char*, BcdNumber<F>& v) { Block(v.data(), v.size(), F); }
    void Time(const char*, PackedTime& t);
};

// Writes "<name>value</name>" and a line feed per field ("%c" a byte 0 as a blank, "%d" integers as
// signed decimals with 8- and 16-bit fields widened without sign, "%s" texts, "%b" decimals in their
// own format, "%t" times), values escaped.
struct XmlWriteVisitor
{
    std::string out;
    void Line(const char* name, std::string_view escapedValue);
    void Value(const char* name, std::string_view raw);
    void Char(const char* n, const char& c) { const char b = c ? c : ' '; Value(n, std::string_view(&b, 1)); }
    void U8(const char* n, const std::uint8_t& v) { Line(n, std::to_string(v)); }
    void I8(const char* n, const std::int8_t& v) { Line(n, std::to_string(static_cast<std::uint8_t>(v))); }
    void U16(const char* n, const std::uint16_t& v) { Line(n, std::to_string(v)); }
    void U32(const char* n, const std::uint32_t& v) { Line(n, std::to_string(static_cast<std::int32_t>(v))); }
    template <std::size_t N> void Text(const char* n, const char (&f)[N]) { Value(n, FieldText(f)); }
    template <std::size_t N> void TextW(const char* n, const char16_t (&)[N]) { Line(n, ""); }
    template <BcdFormat F> void Bcd(const char* n, const BcdNumber<F>& v) { Line(n, v.ToText()); }
    void Time(const char* n, const PackedTime& t) { Line(n, XmlTimeText(t)); }
};

// Reads the lines an XmlWriteVisitor wrote, in the same order (the simulator's side).
struct XmlReadVisitor
{
    std::vector<std::string_view> lines;
    std::size_t line = 1; // after the opening element
    Result result = 0;
    unsigned index = 0;

    bool Value(const char* name, std::string& value);
    bool Number(const char* name, long long lo, long long hi, long long& v);
    void Char(const char* n, char& c);
    void U8(const char* n, std::uint8_t& v);
    void I8(const char* n, std::int8_t& v);
    void U16(const char* n, std::uint16_t& v);
    void U32(const char* n, std::uint32_t& v);
    void TextBytes(const char* n, char* f, std::size_t size);
    template <std::size_t N> void Text(const char* n, char (&f)[N]) { TextBytes(n, f, N); }
    template <std::size_t N> void TextW(const char* n, char16_t (&)[N]) { std::string v; Value(n, v); }
    void BcdText(const char* n, std::uint8_t* p, BcdFormat format);
    template <BcdFormat F> void Bcd(const char* n, BcdNumber<F>& v) { BcdText(n, v.data(), F); }
    void Time(const char* n, PackedTime& t);
};

// Splits an XML text at line feeds; false unless every line ends with one and the text holds no
// NUL before its end.
bool SplitXmlLines(std::string_view text, std::vector<std::string_view>& lines);

} // namespace vorna::detail

// ---- Generic operations over a body type (each body defines static Fields(self, visitor)) ----------

template <class Body> std::string BodyLetters()
{
    Body b{};
    vorna::detail::LettersVisitor v;
    Body::Fields(b, v);
    return v.letters;
}

template <class Body> void InitBody(Body& b)
{
    vorna::detail::InitVisitor v;
    Body::Fields(b, v);
}

// Appends the packed body to the record. 0, R_NO_MEMORY (the body released) or FieldError(n) for
// a text field without its NUL (nothing appended).
template <class Body> Result PackBody(MsgRecord& rec, const Body& b)
{
    std::vector<std::uint8_t> bytes;
    vorna::detail::PackVisitor v{bytes};
    Body::Fields(b, v);
    if (v.result != 0) return v.result;
    std::uint8_t* at = rec.Grow(static_cast<std::uint32_t>(bytes.size()));
    if (!at && !bytes.empty()) return R_NO_MEMORY;
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return 0;
}

// Reads a body from the record's read position on (the read position moves past it).
template <class Body> Result UnpackBody(MsgRecord& rec, Body& b)
{
    vorna::detail::UnpackVisitor v{rec.Cursor()};
    Body::Fields(b, v);
    rec.readPos = v.cursor.pos;
    return v.result;
}

// The XML text of a body: "<Root>" line, one line per field, "</Root>" line, each ending in a line
// feed. Never cut.
template <class Body> std::string BodyXml(const Body& b)
{
    vorna::detail::XmlWriteVisitor v;
    v.out = vorna::detail::XmlTag(Body::kXmlRoot) + "\n";
    Body::Fields(b, v);
    v.out += vorna::detail::XmlTag(Body::kXmlRoot, true) + "\n";
    return v.out;
}

// The same into a buffer of size bytes with its NUL; returns the length, or -1 (and an empty
// buffer) when the whole text does not fit: a request is never sent cut.
template <class Body> int FormatBodyXml(char* buffer, std::size_t size, const Body& b)
{
    const std::string text = BodyXml(b);
    if (!buffer || size == 0) return -1;
    if (text.size() + 1 > size) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// Reads a body back from its XML text (the text up to its NUL, if any). 0, R_BAD_VALUE for a text
// of another shape, or FieldError(n) for a field whose element or value is wrong.
template <class Body> Result ParseBodyXml(std::string_view text, Body& b)
{
    InitBody(b);
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    vorna::detail::XmlReadVisitor v;
    if (!vorna::detail::SplitXmlLines(text, v.lines) || v.lines.size() < 2) return R_BAD_VALUE;
    if (v.lines.front() != vorna::detail::XmlTag(Body::kXmlRoot)) return R_BAD_VALUE;
    Body::Fields(b, v);
    if (v.result != 0) return v.result;
    if (v.line + 1 != v.lines.size() || v.lines[v.line] != vorna::detail::XmlTag(Body::kXmlRoot, true))
        return R_BAD_VALUE;
    return 0;
}
