/*
 * Converts message bodies between structs, packed bytes and line-based XML, one field per visitor
 * call. A visitor keeps the first error in result, and later calls do nothing, so a body's field
 * list can run to its end without checks between calls. The index counts finished fields and
 * supplies the number for FieldError. Readers write into the target as they go, so after an error
 * the earlier fields are already filled. The free functions above the visitors handle fixed
 * arrays, escaping and time text.
 */
#include "MsgFieldCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

Result FillFixedText(char* field, std::size_t n, std::string_view text)
{
    // Zero is tested first because n - 1 would wrap to the largest size and let any text through.
    // With n = 8, 7 characters fit and 8 give R_OVERFLOW.
    if (n == 0 || text.size() > n - 1) return R_OVERFLOW;
    // An inner NUL would end the text early for whoever reads the field.
    if (text.find('\0') != std::string_view::npos) return R_BAD_VALUE;
    // Clears the whole array so that no tail of a longer earlier text remains. Both refusals come
    // before this, so they leave the field as it was.
    std::memset(field, 0, n);
    std::memcpy(field, text.data(), text.size());
    return 0;
}

Result FillFixedTextW(char16_t* field, std::size_t n, std::u16string_view text)
{
    if (n == 0 || text.size() > n - 1) return R_OVERFLOW;
    if (text.find(u'\0') != std::u16string_view::npos) return R_BAD_VALUE;
    std::memset(field, 0, n * sizeof(char16_t));
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
    return 0;
}

std::string TextTooLongMessage(std::string_view field, std::size_t maxChars)
{
    return "Text too long: " + std::string(field) + " (at most " + std::to_string(maxChars) + " characters)";
}

std::u16string FieldTextW(const char16_t* field, std::size_t n)
{
    // Bounded by n: an array without a NUL yields all n units instead of reading past its end.
    std::size_t len = 0;
    while (len < n && field[len] != 0) ++len;
    return std::u16string(field, len);
}

void AppendXmlEscaped(std::string& out, std::string_view text)
{
    // One pass over the input, so the ampersands it adds are not escaped again: "a<b&c" becomes
    // "a&lt;b&amp;c". Quotes may stay because values stand between tags, not in attributes.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

bool XmlUnescape(std::string_view text, std::string& out)
{
    static const struct
    {
        std::string_view entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        // A bare angle bracket or an unknown entity, numeric references included, fails. On
        // failure out holds the part decoded so far.
        if (text[i] == '<' || text[i] == '>') return false;
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool known = false;
        for (const auto& e : kEntities) {
            if (text.substr(i, e.entity.size()) == e.entity) {
                out += e.c;
                // Skips the whole entity, so its result is not decoded twice: "&amp;lt;" gives the
                // text "&lt;".
                i += e.entity.size();
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
    return true;
}

std::string XmlTimeText(const PackedTime& t)
{
    char buf[32];
    // The cap and the remainders hold each part to its width, so the text is 19 characters even
    // for an impossible time.
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", t.year > 9999 ? 9999u : unsigned(t.year),
                  t.month % 100u, t.day % 100u, t.hour % 100u, t.minute % 100u, t.second % 100u);
    return buf;
}

namespace vorna::detail {

// ---- pack ----------------------------------------------------------------------------------------

void PackVisitor::Int(char letter, std::uint32_t v, unsigned width)
{
    if (result != 0) return;
    // Low byte first: 0x01020304 with width 4 is appended as 04 03 02 01.
    for (unsigned i = 0; i < width; ++i) body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    (void)letter;
    ++index;
}

void PackVisitor::TextBytes(const char* f, std::size_t n)
{
    if (result != 0) return;
    const std::size_t len = strnlen(f, n);
    // No NUL within n bytes. Nothing of this field has been appended yet, and index still names
    // it.
    if (len == n) {
        result = FieldError(index);
        return;
    }
    body.insert(body.end(), f, f + len);
    body.push_back(0);
    ++index;
}

void PackVisitor::TextUnits(const char16_t* f, std::size_t n)
{
    if (result != 0) return;
    std::size_t len = 0;
    while (len < n && f[len] != 0) ++len;
    if (len == n) {
        result = FieldError(index);
        return;
    }
    // The mark is FE FF, while the units after it go low byte first: "A" packs as FE FF 41 00 00
    // 00.
    body.push_back(0xFE);
    body.push_back(0xFF);
    // Runs to len inclusive; the extra round writes the two-byte terminator.
    for (std::size_t i = 0; i <= len; ++i) {
        const char16_t u = i < len ? f[i] : 0;
        body.push_back(static_cast<std::uint8_t>(u & 0xFF));
        body.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    ++index;
}

void PackVisitor::Block(const std::uint8_t* p, std::size_t n)
{
    if (result != 0) return;
    body.insert(body.end(), p, p + n);
    ++index;
}

void PackVisitor::Time(const char*, const PackedTime& t)
{
    if (result != 0) return;
    std::uint8_t b[8];
    t.ToBytes(b);
    body.insert(body.end(), b, b + 8);
    ++index;
}

// ---- unpack --------------------------------------------------------------------------------------

bool UnpackVisitor::Take(char letter, void* out, std::uint32_t blockLength)
{
    if (result != 0) return false;
    // The unpacker takes a string of letters, so the single letter gets its own NUL.
    const char letters[2] = {letter, 0};
    Result r;
    switch (letter) {
    case '%': r = UnpackFields(cursor, letters, static_cast<const std::uint8_t**>(out), blockLength); break;
    case 'c': r = UnpackFields(cursor, letters, static_cast<const char**>(out)); break;
    case 'o': r = UnpackFields(cursor, letters, static_cast<const char16_t**>(out)); break;
    default: r = UnpackFields(cursor, letters, out); break;
    }
    if (r != 0) {
        result = r;
        return false;
    }
    // Integers are finished here. For text, decimals and times the caller moves index after its
    // own check, so that a failed check still names the right field.
    if (letter == '1' || letter == '2' || letter == '4') ++index;
    return true;
}

void UnpackVisitor::TextBytes(char* f, std::size_t n)
{
    const char* text = nullptr;
    if (!Take('c', &text)) return;
    const std::size_t len = std::strlen(text);
    // A wire text longer than the array is refused, not cut: 8 characters for a char[8] give
    // FieldError.
    if (len > n - 1) {
        result = FieldError(index);
        return;
    }
    std::memset(f, 0, n);
    std::memcpy(f, text, len);
    ++index;
}

void UnpackVisitor::TextUnits(char16_t* f, std::size_t n)
{
    const char16_t* text = nullptr;
    if (!Take('o', &text)) return;
    const std::size_t len = TextLengthW(text);
    if (len > n - 1) {
        result = FieldError(index);
        return;
    }
    std::memset(f, 0, n * sizeof(char16_t));
    std::memcpy(f, text, len * sizeof(char16_t)); // the text may sit at an odd address
    ++index;
}

void UnpackVisitor::Block(std::uint8_t* p, std::size_t n, BcdFormat format)
{
    const std::uint8_t* bytes = nullptr;
    if (!Take('%', &bytes, static_cast<std::uint32_t>(n))) return;
    // Copied before the check, so p holds the rejected bytes when validation fails.
    std::memcpy(p, bytes, n);
    // All-zero bytes ("no value") are accepted in signed formats too.
    bool clear = true;
    for (std::size_t i = 0; i < n; ++i) clear = clear && p[i] == 0;
    if (!clear && BcdValidate(p, format) != 0) {
        result = FieldError(index);
        return;
    }
    ++index;
}

void UnpackVisitor::Time(const char*, PackedTime& t)
{
    std::uint8_t b[8];
    if (!Take('t', b)) return;
    t = PackedTime::FromBytes(b);
    if (PackedTimeValidate(t) != 0) {
        result = FieldError(index);
        return;
    }
    ++index;
}

// ---- XML -----------------------------------------------------------------------------------------

void XmlWriteVisitor::Line(const char* name, std::string_view escapedValue)
{
    out += '<';
    out += name;
    out += '>';
    out += escapedValue;
    out += "</";
    out += name;
    out += ">\n";
}

void XmlWriteVisitor::Value(const char* name, std::string_view raw)
{
    std::string escaped;
    AppendXmlEscaped(escaped, raw);
    Line(name, escaped);
}

bool SplitXmlLines(std::string_view text, std::vector<std::string_view>& lines)
{
    lines.clear();
    // The last line must end in a line feed, which also guarantees that each find below succeeds.
    // "a\nb\n" gives "a" and "b". The views point into text, which must outlive them.
    if (text.empty() || text.back() != '\n') return false;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return true;
}

bool XmlReadVisitor::Value(const char* name, std::string& value)
{
    if (result != 0) return false;
    if (line >= lines.size()) {
        result = FieldError(index);
        return false;
    }
    const std::string_view l = lines[line];
    const std::string open = XmlTag(name), close = XmlTag(name, true);
    // The length test comes first so that the tags cannot overlap and the value length cannot
    // wrap. For "<id>7</id>" the tags take 4 + 5 of 10 characters, leaving one for the value.
    if (l.size() < open.size() + close.size() || l.substr(0, open.size()) != open ||
        l.substr(l.size() - close.size()) != close ||
        !XmlUnescape(l.substr(open.size(), l.size() - open.size() - close.size()), value)) {
        result = FieldError(index);
        return false;
    }
    // Only line moves here; the caller moves index once the value has passed its own check.
    ++line;
    return true;
}

bool XmlReadVisitor::Number(const char* name, long long lo, long long hi, long long& v)
{
    std::string text;
    if (!Value(name, text)) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise look
    // like a bad number.
    errno = 0;
    v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    // The empty test must stay first: for empty text end is still null and must not be
    // dereferenced. The *end test refuses trailing characters such as "12x".
    if (text.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) {
        result = FieldError(index);
        return false;
    }
    return true;
}

void XmlReadVisitor::Char(const char* n, char& c)
{
    std::string text;
    if (!Value(n, text)) return;
    if (text.size() != 1) {
        result = FieldError(index);
        return;
    }
    c = text[0];
    ++index;
}

void XmlReadVisitor::U8(const char* n, std::uint8_t& v)
{
    long long x;
    if (!Number(n, 0, 255, x)) return;
    v = static_cast<std::uint8_t>(x);
    ++index;
}

void XmlReadVisitor::I8(const char* n, std::int8_t& v)
{
    long long x;
    // The signed byte is read as its unsigned value: 255 becomes -1, while the text "-1" is
    // refused.
    if (!Number(n, 0, 255, x)) return;
    v = static_cast<std::int8_t>(static_cast<std::uint8_t>(x));
    ++index;
}

void XmlReadVisitor::U16(const char* n, std::uint16_t& v)
{
    long long x;
    if (!Number(n, 0, 65535, x)) return;
    v = static_cast<std::uint16_t>(x);
    ++index;
}

void XmlReadVisitor::U32(const char* n, std::uint32_t& v)
{
    long long x;
    // Accepts signed and unsigned spellings of the same 32 bits: "-1" and "4294967295" both store
    // 0xFFFFFFFF.
    if (!Number(n, -2147483648LL, 4294967295LL, x)) return;
    v = static_cast<std::uint32_t>(x);
    ++index;
}

void XmlReadVisitor::TextBytes(const char* n, char* f, std::size_t size)
{
    std::string text;
    if (!Value(n, text)) return;
    if (FillFixedText(f, size, text) != 0) {
        result = FieldError(index);
        return;
    }
    ++index;
}

void XmlReadVisitor::BcdText(const char* n, std::uint8_t* p, BcdFormat format)
{
    std::string text;
    if (!Value(n, text)) return;
    if (BcdFromText(p, format, text.c_str()) != 0) {
        result = FieldError(index);
        return;
    }
    ++index;
}

void XmlReadVisitor::Time(const char* n, PackedTime& t)
{
    std::string text;
    if (!Value(n, text)) return;
    // The text XmlTimeText gives for a cleared time, caught before the parser because month and
    // day 0 are no calendar date.
    if (text == "0000/00/00 00:00:00") {
        t = PackedTime{};
    } else if (PackedTimeParse(t, text.c_str()) != 0) {
        result = FieldError(index);
        return;
    }
    ++index;
}

} // namespace vorna::detail
