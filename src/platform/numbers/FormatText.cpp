/*
 * Formats printf-style text into a caller's buffer, with extra conversions for packed decimals,
 * packed times and byte dumps. A table-driven state machine reads the format string character by
 * character, copying ordinary characters and collecting flags, width and precision in one Field
 * until a conversion letter fetches its argument. The converted text then goes through one padding
 * step into a bounded writer that drops what does not fit. The returned count is therefore the
 * number of characters stored, not the length the full text would have had.
 */
#include "FormatText.h"

#include "BcdNumber.h"
#include "PackedTime.h"

#include <climits>
#include <cstring>

namespace {

// The values are the column indexes of kNext and must keep its order. A character that does not
// fit a specification leads back to Ordinary and is itself output, while the part already read is
// dropped: "%5q" gives "q", and "%%" gives "%" by the same route.
enum State { Ordinary, AfterPercent, Flags, Width, AfterPoint, Precision, Size, Conversion };
// Row indexes of kNext, in its order. Zero is separate from Digit because it is a flag before the
// width but a digit within it: "%05d" pads with zeros, "%10d" has width 10.
enum Class { Other, Percent, Point, Star, Zero, Digit, Flag, SizeLetter, ConversionLetter };

// The state after a character of a class (rows), by the current state (columns).
constexpr State kNext[9][8] = {
    //            Ordinary      AfterPercent  Flags       Width       AfterPoint  Precision   Size        Conversion
    /* other   */ {Ordinary, Ordinary, Ordinary, Ordinary, Ordinary, Ordinary, Ordinary, Ordinary},
    /* percent */ {AfterPercent, Ordinary, Ordinary, Ordinary, Ordinary, Ordinary, Ordinary, AfterPercent},
    /* point   */ {Ordinary, AfterPoint, AfterPoint, AfterPoint, Ordinary, Ordinary, Ordinary, Ordinary},
    /* star    */ {Ordinary, Width, Width, Ordinary, Precision, Ordinary, Ordinary, Ordinary},
    /* zero    */ {Ordinary, Flags, Flags, Width, Precision, Precision, Ordinary, Ordinary},
    /* digit   */ {Ordinary, Width, Width, Width, Precision, Precision, Ordinary, Ordinary},
    /* flag    */ {Ordinary, Flags, Flags, Ordinary, Ordinary, Ordinary, Ordinary, Ordinary},
    /* size    */ {Ordinary, Size, Size, Size, Size, Size, Size, Ordinary},
    /* conv    */ {Ordinary, Conversion, Conversion, Conversion, Conversion, Conversion, Conversion, Ordinary},
};

Class ClassOf(char c)
{
    switch (c) {
    case '%': return Percent;
    case '.': return Point;
    case '*': return Star;
    case '0': return Zero;
    case ' ':
    case '#':
    case '+':
    case '-': return Flag;
    case 'h':
    case 'l': return SizeLetter;
    // A letter listed here needs a case in Convert; without one it takes no argument, and later
    // conversions read the wrong ones.
    case 'X':
    case 'Z':
    case 'b':
    case 'c':
    case 'd':
    case 'f':
    case 'i':
    case 'o':
    case 'p':
    case 's':
    case 't':
    case 'u':
    case 'w':
    case 'x':
    case 'z': return ConversionLetter;
    default: return (c >= '1' && c <= '9') ? Digit : Other;
    }
}

constexpr int kScratch = 512;
// One below INT_MAX, so that a count at this limit plus the final NUL still fits an int.
constexpr int kMaxField = 0x7FFFFFFE;

struct Out {
    char* buf;
    int limit;
    int count = 0;
    bool Full() const { return count >= limit; }
    void Put(char c)
    {
        if (count < limit) buf[count++] = c;
    }
    void Repeat(char c, long long n)
    {
        // Stopping when full keeps a huge width cheap when the buffer is small.
        for (long long i = 0; i < n && !Full(); ++i) Put(c);
    }
};

struct Field {
    bool blank = false, plus = false, left = false, zero = false, alt = false, half = false;
    int width = 0;
    // -1 means no precision was given, which differs from 0: the value 0 prints as "0" under "%d"
    // but as nothing under "%.0d".
    int precision = -1;
};

int Accumulate(int value, char digit)
{
    // Computed in 64 bits and capped, so a long run of digits cannot overflow: 12 and '5' give
    // 125, 2147483640 and '5' give the cap.
    long long v = static_cast<long long>(value) * 10 + (digit - '0');
    return v > kMaxField ? kMaxField : static_cast<int>(v);
}

// Digits of v in the base into the end of scratch; returns their count. minDigits pads with zeros.
int PutUnsigned(char* end, unsigned long long v, unsigned base, bool upper, int minDigits)
{
    const char* letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    // Digits come out lowest first, hence the writing backwards from end. Zero yields none here;
    // its "0" comes from minDigits.
    while (v != 0) {
        *--end = letters[v % base];
        v /= base;
        ++n;
    }
    if (minDigits > kScratch - 2) minDigits = kScratch - 2;
    while (n < minDigits) {
        *--end = '0';
        ++n;
    }
    return n;
}

// A byte dump written straight to the output (its length is known beforehand).
struct Dump {
    const std::uint8_t* bytes = nullptr;
    int count = 0;
    bool hex = false;
    char base = 'a';
    // Must equal what Write produces, since Emit computes the padding from it beforehand. 16 bytes
    // in hex take 3 * 16 - 1 = 47 characters, with blanks only between bytes.
    long long Length() const { return count <= 0 ? 0 : (hex ? 3LL * count - 1 : count); }
    void Write(Out& out) const
    {
        char pair[2];
        for (int i = 0; i < count && !out.Full(); ++i) {
            if (hex) {
                if (i > 0) out.Put(' ');
                PutHexByte(pair, bytes[i], base);
                out.Put(pair[0]);
                out.Put(pair[1]);
            } else {
                out.Put(bytes[i] < 32 ? '.' : static_cast<char>(bytes[i]));
            }
        }
    }
};

// The prefix is kept apart from the text so that padding zeros land behind the sign: 42 under
// "%+06d" has pad 6 - 1 - 2 = 3 and becomes "+00042". Left alignment overrides zero padding.
void Emit(Out& out, const Field& field, const char* prefix, int prefixLen, const char* text, long long textLen,
          const Dump* dump)
{
    long long pad = static_cast<long long>(field.width) - prefixLen - textLen;
    if (pad < 0) pad = 0;
    if (!field.left && !field.zero) out.Repeat(' ', pad);
    for (int i = 0; i < prefixLen; ++i) out.Put(prefix[i]);
    if (field.zero && !field.left) out.Repeat('0', pad);
    if (dump)
        dump->Write(out);
    else
        for (long long i = 0; i < textLen && !out.Full(); ++i) out.Put(text[i]);
    if (field.left) out.Repeat(' ', pad);
}

// The year-first time text, cut after the given number of parts.
int PutTime(char* s, const PackedTime& t, bool timeOnly, int parts)
{
    char* p = s;
    if (!timeOnly) {
        if (parts > 7) parts = 7;
        unsigned year = t.year > 9999 ? 9999u : t.year;
        const unsigned fields[7] = {0, t.month, t.day, t.hour, t.minute, t.second, t.centisecond};
        const char separators[7] = {0, '/', '/', ' ', ':', ':', '.'};
        // Parts count from the year: 3 gives "2024/05/17", 6 goes on to the seconds, 7 to the
        // centiseconds, and 0 gives empty text.
        for (int i = 0; i < parts; ++i) {
            if (i == 0) {
                p = PutTwoDigits(p, year / 100);
                p = PutTwoDigits(p, year % 100);
            } else {
                *p++ = separators[i];
                p = PutTwoDigits(p, fields[i]);
            }
        }
    } else {
        if (parts > 4) parts = 4;
        const unsigned fields[4] = {t.hour, t.minute, t.second, t.centisecond};
        const char separators[4] = {0, ':', ':', '.'};
        for (int i = 0; i < parts; ++i) {
            if (i > 0) *p++ = separators[i];
            p = PutTwoDigits(p, fields[i]);
        }
    }
    return static_cast<int>(p - s);
}

// Takes args by reference so that the next conversion continues behind the arguments read here.
// The text is either built in scratch or left where the caller keeps it; Emit gets a pointer and a
// length and relies on no NUL.
void Convert(Out& out, Field& field, char letter, va_list& args)
{
    char scratch[kScratch];
    char* const end = scratch + kScratch;
    // Two characters suffice: a signed conversion adds one sign, "%#x" adds "0x", and no letter
    // does both.
    char prefix[2];
    int prefixLen = 0;
    const char* text = scratch;
    long long textLen = 0;
    Dump dump;
    bool isDump = false;

    auto signPrefix = [&](bool negative) {
        if (negative)
            prefix[prefixLen++] = '-';
        else if (field.plus)
            prefix[prefixLen++] = '+';
        else if (field.blank)
            prefix[prefixLen++] = ' ';
    };
    auto integer = [&](unsigned long long magnitude, unsigned base, bool upper) {
        int n;
        if (field.precision >= 0) {
            field.zero = false; // a precision switches off zero padding
            n = (magnitude == 0 && field.precision == 0) ? 0 : PutUnsigned(end, magnitude, base, upper, field.precision);
        } else {
            n = PutUnsigned(end, magnitude, base, upper, 1);
        }
        text = end - n;
        textLen = n;
    };

    switch (letter) {
    case 'd':
    case 'i': {
        int v = va_arg(args, int);
        // A short arrives promoted to int; cutting it back makes 65535 under "%hd" print as -1.
        if (field.half) v = static_cast<short>(v);
        bool negative = v < 0;
        // Negated in unsigned arithmetic, because -INT_MIN does not fit an int.
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(v))
                                                : static_cast<unsigned long long>(v);
        signPrefix(negative);
        integer(magnitude, 10, false);
        break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        unsigned v = va_arg(args, unsigned);
        if (field.half) v = static_cast<unsigned short>(v);
        if (field.alt && letter == 'o') prefix[prefixLen++] = '0';
        if (field.alt && (letter == 'x' || letter == 'X')) {
            prefix[prefixLen++] = '0';
            prefix[prefixLen++] = letter;
        }
        integer(v, letter == 'u' ? 10 : (letter == 'o' ? 8 : 16), letter == 'X');
        break;
    }
    case 'p': {
        // At least eight digits; a pointer above 32 bits keeps all of its digits.
        auto v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
        int n = PutUnsigned(end, v, 16, true, 8);
        text = end - n;
        textLen = n;
        break;
    }
    case 'c':
        scratch[0] = static_cast<char>(va_arg(args, int));
        textLen = 1;
        break;
    case 's':
    case 'w': {
        const char* s = va_arg(args, const char*);
        if (!s) {
            text = "(null)";
            textLen = 6;
        } else {
            text = s;
            // With a precision, no more than that many bytes are examined, so a text at least that
            // long needs no NUL.
            textLen = field.precision >= 0 ? static_cast<long long>(strnlen(s, static_cast<std::size_t>(field.precision)))
                                          : static_cast<long long>(std::strlen(s));
        }
        break;
    }
    case 'f': {
        double v = va_arg(args, double);
        // The sign goes into the prefix because the format below is unsigned. It is decided before
        // rounding, so -0.001 under "%.2f" keeps its minus.
        bool negative = v < 0;
        signPrefix(negative);
        const int decimals = field.precision < 0 ? 6 : field.precision;
        // Both sides of the point share the 64 digits: "%.2f" leaves 62 for the whole part, the
        // default 58. A larger value fails in BcdFromDouble, as NaN and infinities do, and prints
        // as "NAN".
        const unsigned own = decimals > static_cast<int>(BCD_MAX_DIGITS) ? BCD_MAX_DIGITS : static_cast<unsigned>(decimals);
        const BcdFormat format = BcdMakeFormat(BCD_MAX_DIGITS, own);
        std::uint8_t bytes[BCD_MAX_BYTES];
        if (BcdFromDouble(bytes, format, negative ? -v : v) != R_SUCCESS) {
            text = "NAN";
            textLen = 3;
        } else {
            textLen = BcdToText(scratch, kScratch, bytes, format, decimals, field.alt) - scratch;
        }
        break;
    }
    case 'b': {
        // This conversion takes two arguments, the address and the format code. Both are read
        // before the null test, so a null pointer does not shift the arguments behind it.
        const auto* bytes = va_arg(args, const std::uint8_t*);
        auto format = static_cast<BcdFormat>(va_arg(args, unsigned));
        if (!bytes) {
            text = "(null)";
            textLen = 6;
        } else {
            textLen = BcdToText(scratch, kScratch, bytes, format, field.precision, field.alt) - scratch;
        }
        break;
    }
    case 't': {
        const auto* t = va_arg(args, const PackedTime*);
        if (!t) {
            text = "(null)";
            textLen = 6;
        } else {
            int parts = field.precision >= 0 ? field.precision : (field.alt ? 3 : 6);
            textLen = PutTime(scratch, *t, field.alt, parts);
        }
        break;
    }
    case 'z':
    case 'Z': {
        const auto* bytes = va_arg(args, const std::uint8_t*);
        if (!bytes) {
            text = "(null)";
            textLen = 6;
            break;
        }
        dump.bytes = bytes;
        // The precision is a count of bytes here, and the caller must have that many readable.
        dump.count = field.precision >= 0 ? field.precision : 16;
        dump.hex = field.alt;
        dump.base = letter == 'Z' ? 'A' : 'a';
        textLen = dump.Length();
        isDump = true;
        break;
    }
    default: break;
    }
    Emit(out, field, prefix, prefixLen, text, textLen, isDump ? &dump : nullptr);
}

} // namespace

char* PutTwoDigits(char* pos, unsigned value)
{
    // Keeps an out-of-range value two characters wide: 123 gives "23".
    value %= 100;
    pos[0] = static_cast<char>('0' + value / 10);
    pos[1] = static_cast<char>('0' + value % 10);
    return pos + 2;
}

char* PutHexByte(char* pos, std::uint8_t byte, char letterBase)
{
    auto hex = [letterBase](unsigned v) { return static_cast<char>(v < 10 ? '0' + v : letterBase + (v - 10)); };
    pos[0] = hex(byte >> 4);
    pos[1] = hex(byte & 0x0F);
    return pos + 2;
}

// Stores up to limit characters and no NUL; the caller must keep room for it and add it.
int FormatTextCore(char* buffer, int limit, const char* format, va_list args)
{
    if (!buffer || !format || limit <= 0) return 0;
    Out out{buffer, limit};
    Field field;
    State state = Ordinary;
    va_list ap;
    // Convert needs a va_list it can advance by reference. Where va_list is an array type, the
    // parameter args is only a pointer and could not bind to that reference.
    va_copy(ap, args);
    for (const char* p = format; *p; ++p) {
        const char c = *p;
        state = kNext[ClassOf(c)][state];
        switch (state) {
        case Ordinary: out.Put(c); break;
        // Drops whatever the previous specification, finished or broken off, left in the field.
        case AfterPercent: field = Field{}; break;
        case Flags:
            if (c == ' ') field.blank = true;
            if (c == '+') field.plus = true;
            if (c == '-') field.left = true;
            if (c == '0') field.zero = true;
            if (c == '#') field.alt = true;
            break;
        case Width:
            if (c == '*') {
                int w = va_arg(ap, int);
                if (w < 0) {
                    field.left = true;
                    // A negative width means left alignment, so -8 acts like "%-8"; INT_MIN has no
                    // positive counterpart and is capped.
                    w = (w == INT_MIN) ? kMaxField : -w;
                }
                field.width = w > kMaxField ? kMaxField : w;
            } else {
                field.width = Accumulate(field.width, c);
            }
            break;
        case AfterPoint: field.precision = 0; break;
        case Precision:
            if (c == '*') {
                int pr = va_arg(ap, int);
                field.precision = pr < 0 ? -1 : pr;
            } else {
                field.precision = Accumulate(field.precision < 0 ? 0 : field.precision, c);
            }
            break;
        case Size:
            if (c == 'h') field.half = true;
            break;
        case Conversion: Convert(out, field, c, ap); break;
        }
    }
    va_end(ap);
    return out.count;
}

// The size includes the NUL: 10 leaves room for 9 characters, 1 gives an empty string. With -1
// there is no practical bound and the caller must guarantee the room. A null buffer, 0 or another
// negative size writes nothing.
int FormatTextV(char* buffer, int size, const char* format, va_list args)
{
    if (!buffer || size == 0 || size < -1) return 0;
    const int limit = size == -1 ? kMaxField : size - 1;
    int n = FormatTextCore(buffer, limit, format, args);
    buffer[n] = '\0';
    return n;
}

int FormatText(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormatTextV(buffer, size, format, args);
    va_end(args);
    return n;
}
