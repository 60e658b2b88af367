/*
 * Formats UTF-16 text in printf style and delivers it as a trace. DebugTrace and FormatWide both
 * hand their arguments to VFormat, which walks the format once, gathers flags, width, precision
 * and length prefix into a Field, and appends converted values through Pad or FormatInteger.
 * DebugTrace then cuts the text and passes it to Emit, which chooses between the installed sink
 * and standard error. A mutex guards the sink and the enabled flag is atomic, so both can change
 * while other threads trace.
 */
#include "DebugTrace.h"

#include "CodePage.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kTraceSize = 512;

std::mutex g_traceMutex;
std::function<void(std::u16string_view)> g_traceSink;

bool EnvEnabled()
{
    const char* v = std::getenv("VORNA_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// The environment is read once, at static initialization; later changes to the variable have no
// effect, only SetDebugTraceEnabled does.
std::atomic<bool> g_enabled{EnvEnabled()};

std::size_t Length16(const char16_t* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// In width and precision, -1 means "not given", which must stay distinct from an explicit
// precision of 0.
struct Field {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
};

// Width is a minimum: a longer body is never cut. Left alignment pads with blanks whatever the
// fill, since zeros after a number would change it.
void Pad(std::u16string& out, std::u16string_view body, const Field& field, char16_t fill = u' ')
{
    std::size_t w = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
    std::size_t padding = body.size() < w ? w - body.size() : 0;
    if (field.left) {
        out += body;
        out.append(padding, u' ');
    } else {
        out.append(padding, fill);
        out += body;
    }
}

// Takes sign and magnitude apart and builds the digits from the lowest up. Zeros for the zero flag
// go between prefix and digits, so 255 with "%#06x" becomes "ff", then "00ff", then "0x00ff".
void FormatInteger(std::u16string& out, const Field& field, bool negative, std::uint64_t magnitude,
                   unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string num;
    // Runs at least once, so that zero yields the digit "0".
    do {
        num.insert(num.begin(), static_cast<char16_t>(digits[magnitude % base]));
        magnitude /= base;
    } while (magnitude);
    // Precision is a minimum digit count; as in C, an explicit 0 prints no digits for the value
    // zero.
    if (field.precision >= 0) {
        if (field.precision == 0 && num == u"0")
            num.clear();
        while (num.size() < static_cast<std::size_t>(field.precision))
            num.insert(num.begin(), u'0');
    }
    std::u16string prefix;
    if (negative)
        prefix = u"-";
    else if (field.plus && base == 10)
        prefix = u"+";
    else if (field.space && base == 10)
        prefix = u" ";
    if (field.alt && base == 16 && !num.empty() && num != u"0")
        prefix += upper ? u"0X" : u"0x";
    if (field.alt && base == 8 && (num.empty() || num[0] != u'0'))
        prefix += u"0";
    // As in C, left alignment or an explicit precision switches the zero flag off.
    if (field.zero && !field.left && field.precision < 0 && field.width > 0) {
        std::size_t w = static_cast<std::size_t>(field.width);
        while (prefix.size() + num.size() < w)
            num.insert(num.begin(), u'0');
    }
    Pad(out, prefix + num, field);
}

std::u16string VFormat(const char16_t* format, va_list args)
{
    std::u16string out;
    if (!format)
        return out;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
            continue;
        }
        Field field;
        for (;; ++p) {
            if (*p == u'-') field.left = true;
            else if (*p == u'+') field.plus = true;
            else if (*p == u' ') field.space = true;
            else if (*p == u'0') field.zero = true;
            else if (*p == u'#') field.alt = true;
            else break;
        }
        if (*p == u'*') {
            field.width = va_arg(args, int);
            // A negative "*" width means left alignment: -8 acts as "-" with width 8.
            if (field.width < 0) {
                field.left = true;
                field.width = -field.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9')
                field.width = (field.width < 0 ? 0 : field.width) * 10 + (*p++ - u'0');
        }
        // A dot without digits means precision 0. A negative "*" precision counts as not given,
        // because its users test for >= 0.
        if (*p == u'.') {
            ++p;
            field.precision = 0;
            if (*p == u'*') {
                field.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    field.precision = field.precision * 10 + (*p++ - u'0');
            }
        }
        int size = 0; // -1 h, 0 int, 1 long, 2 long long, 3 size_t
        if (*p == u'h') {
            size = -1;
            ++p;
            if (*p == u'h') ++p;
        } else if (*p == u'l') {
            size = 1;
            ++p;
            if (*p == u'l') { size = 2; ++p; }
        } else if (*p == u'z') {
            size = 3;
            ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            size = 2;
            p += 3;
        }
        char16_t conv = *p;
        // The format ended inside a conversion. Leaving here drops the unfinished part and keeps
        // the loop's ++p from stepping past the terminator.
        if (conv == 0)
            break;
        switch (conv) {
        case u'd':
        case u'i': {
            // The prefix must match the type the caller passed, since va_arg reads exactly that
            // type and a mismatch is undefined behaviour.
            long long v = size == 2 ? va_arg(args, long long)
                        : size == 1 ? va_arg(args, long)
                        : size == 3 ? static_cast<long long>(va_arg(args, std::size_t))
                                    : va_arg(args, int);
            // A short arrives promoted to int, so it is narrowed again: 65535 with "%hd" prints
            // -1.
            if (size == -1) v = static_cast<short>(v);
            bool neg = v < 0;
            // Negated as unsigned, because the lowest long long has no positive counterpart.
            std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            FormatInteger(out, field, neg, mag, 10, false);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            std::uint64_t v = size == 2 ? va_arg(args, unsigned long long)
                            : size == 1 ? va_arg(args, unsigned long)
                            : size == 3 ? va_arg(args, std::size_t)
                                        : va_arg(args, unsigned);
            if (size == -1) v = static_cast<unsigned short>(v);
            unsigned base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
            FormatInteger(out, field, false, v, base, conv == u'X');
            break;
        }
        case u'p': {
            // Forces the "0x" prefix; a null pointer still prints as plain "0", since
            // FormatInteger gives zero no hex prefix.
            Field ps = field;
            ps.alt = true;
            FormatInteger(out, ps, false, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), 16, false);
            break;
        }
        case u'c': {
            char16_t c = static_cast<char16_t>(va_arg(args, int));
            Pad(out, std::u16string_view(&c, 1), field);
            break;
        }
        case u's': {
            const char16_t* s = va_arg(args, const char16_t*);
            if (!s) s = u"(null)";
            // The whole string is measured before the precision applies, so it must be terminated
            // even when only a part is printed.
            std::size_t n = Length16(s);
            if (field.precision >= 0 && static_cast<std::size_t>(field.precision) < n)
                n = static_cast<std::size_t>(field.precision);
            Pad(out, std::u16string_view(s, n), field);
            break;
        }
        case u'S': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            std::string_view sv(s);
            // Precision counts bytes before decoding, whereas the width in Pad counts UTF-16 units
            // after it.
            if (field.precision >= 0 && static_cast<std::size_t>(field.precision) < sv.size())
                sv = sv.substr(0, static_cast<std::size_t>(field.precision));
            Pad(out, NarrowToWide(sv), field);
            break;
        }
        default:
            // Unknown conversion: shown as written.
            out += u'%';
            out += conv;
            break;
        }
    }
    return out;
}

// The sink is copied under the lock but called outside it, so a sink that traces or installs
// another sink does not deadlock. A sink just replaced may therefore still receive a call already
// under way.
void Emit(std::u16string_view text)
{
    std::function<void(std::u16string_view)> sink;
    {
        std::lock_guard lock(g_traceMutex);
        sink = g_traceSink;
    }
    if (sink) {
        sink(text);
        return;
    }
    if (!g_enabled.load(std::memory_order_relaxed))
        return;
    // No line break is added; the caller's format has to supply it.
    std::string line = Utf16ToUtf8(text);
    std::fputs(line.c_str(), stderr);
}

} // namespace

std::u16string FormatWide(std::size_t size, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = VFormat(format, args);
    va_end(args);
    // Tested before size - 1 is computed, which would wrap around for 0. As with a C buffer, one
    // place is kept for a terminator: size 5 turns "abcdefg" into "abcd".
    if (size == 0)
        return {};
    if (text.size() > size - 1)
        text.resize(size - 1);
    return text;
}

void DebugTrace(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = VFormat(format, args);
    va_end(args);
    if (text.size() > kTraceSize - 1)
        text.resize(kTraceSize - 1);
    Emit(text);
}

void SetDebugTraceEnabled(bool enabled) { g_enabled.store(enabled); }

bool IsDebugTraceEnabled() { return g_enabled.load(); }

void SetDebugTraceSink(std::function<void(std::u16string_view)> sink)
{
    std::lock_guard lock(g_traceMutex);
    g_traceSink = std::move(sink);
}
