/*
 * Converts text between UTF-16 and either a configurable 8-bit code page, through iconv, or UTF-8,
 * through its own decoder and encoder. The page name is shared by the process under a mutex, while
 * the iconv descriptors are cached per thread. The short overloads take a copy of the current page
 * name and pass it to the explicit ones. Bad input does not stop a conversion: a replacement is
 * written and work goes on behind it, and only DecodeUtf8 also reports it.
 */
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex g_pageMutex;
std::string g_page = "CP1251";

constexpr char16_t kReplacement = 0xFFFD;

// iconv descriptors are not shareable between threads: each thread keeps its own, per direction
// and code page, closed when the thread ends.
class IconvCache {
public:
    ~IconvCache()
    {
        for (auto& [key, cd] : cds_)
            if (cd != Invalid())
                iconv_close(cd);
    }
    // iconv_open reports failure with this value, not with null.
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

    // to/from pair as iconv_open takes them; Invalid() for an unknown page.
    iconv_t Get(const std::string& to, const std::string& from)
    {
        auto key = std::make_pair(to, from);
        auto it = cds_.find(key);
        // A failed open is stored as well, so an unknown page is tried once per thread and
        // direction and not on each conversion.
        if (it == cds_.end())
            it = cds_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        else if (it->second != Invalid())
            iconv(it->second, nullptr, nullptr, nullptr, nullptr); // reset shift state
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> cds_;
};

// Being thread_local, the cache needs no lock, and the descriptor it returns must not be handed to
// another thread.
IconvCache& Cache()
{
    thread_local IconvCache cache;
    return cache;
}

// Fallback for an unknown page: each byte becomes the character of the same number, so no input is
// lost.
std::u16string DecodeLatin1(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        out += static_cast<char16_t>(c);
    return out;
}

} // namespace

bool SetCodePage(const std::string& name)
{
    // Opened only to test the name; an unknown one returns false and leaves the current page in
    // place.
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == IconvCache::Invalid())
        return false;
    iconv_close(cd);
    std::lock_guard lock(g_pageMutex);
    g_page = name;
    return true;
}

std::string GetCodePage()
{
    std::lock_guard lock(g_pageMutex);
    return g_page;
}

std::string CodePageName(unsigned codePage)
{
    // 0 stands for the configured page, and other numbers are put into iconv's naming: 1251 gives
    // "CP1251".
    if (codePage == 0)
        return GetCodePage();
    if (codePage == 65001)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

std::u16string NarrowToWide(std::string_view bytes) { return NarrowToWide(bytes, GetCodePage()); }

std::string WideToNarrow(std::u16string_view text) { return WideToNarrow(text, GetCodePage()); }

std::u16string NarrowToWide(std::string_view bytes, const std::string& codePage)
{
    if (bytes.empty())
        return {};
    // Naming the byte order keeps iconv from writing a byte order mark and lets flush join the
    // bytes the same way on any host.
    iconv_t cd = Cache().Get("UTF-16LE", codePage);
    if (cd == IconvCache::Invalid())
        return DecodeLatin1(bytes);

    std::u16string out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buf[4096];
    auto flush = [&](char* end) {
        for (char* p = buf; p + 1 < end; p += 2)
            out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                         (static_cast<unsigned char>(p[1]) << 8));
    };
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        // iconv moves in and inLeft past what it converted, so each pass resumes where the last
        // one stopped. Output made before an error is still in buf and is flushed before the
        // result is examined.
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        flush(o);
        if (r != static_cast<std::size_t>(-1))
            break;
        // Only the output buffer was full; the next pass starts with it empty.
        if (errno == E2BIG)
            continue;
        // EILSEQ: a byte the page does not define; EINVAL: an incomplete sequence at the end.
        out += kReplacement;
        if (errno == EINVAL)
            break;
        // Skips just the offending byte and resets the descriptor, so decoding restarts cleanly at
        // the next one.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string WideToNarrow(std::u16string_view text, const std::string& codePage)
{
    if (text.empty())
        return {};
    iconv_t cd = Cache().Get(codePage, "UTF-16LE");
    if (cd == IconvCache::Invalid()) {
        // For an unknown page only ASCII survives. This counts 16-bit units, so a surrogate pair
        // gives two question marks here, unlike the single one in the loop below.
        std::string out;
        for (char16_t c : text)
            out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }

    // The bytes are laid out by hand to match "UTF-16LE" regardless of the host's byte order.
    std::string le;
    le.reserve(text.size() * 2);
    for (char16_t c : text) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
    }
    std::string out;
    char* in = le.data();
    std::size_t inLeft = le.size();
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, o);
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // A character the page lacks, a lone surrogate or a cut pair: one '?' per character.
        out += '?';
        // One unit is 2 bytes, but a complete surrogate pair has to be skipped as 4, or its second
        // half would fail again and add another '?'. D83D DE00 therefore gives one '?'.
        std::size_t skip = 2;
        if (inLeft >= 4) {
            unsigned hi = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
            unsigned lo = static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
            if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000)
                skip = 4;
        }
        // inLeft is unsigned; taking off more than is left would wrap it and keep the loop
        // running.
        if (skip > inLeft)
            skip = inLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state of stateful encodings.
    char* o = buf;
    // Encodings with shift states may need closing bytes after the last character; a call without
    // input makes iconv write them.
    std::size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, o);
    return out;
}

namespace {

// Decodes UTF-8; returns false when some sequence was bad (replaced by U+FFFD).
bool DecodeUtf8(std::string_view s, std::u16string& out)
{
    bool ok = true;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        unsigned c = byte(i);
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        // The smallest code point that needs this length. It exposes overlong forms: E0 80 AF
        // decodes to 2F, which is below 800 hex, and becomes one U+FFFD.
        char32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            // Stray continuation bytes and the lead bytes C0, C1 and F5 to FF cannot start a
            // character; each is replaced singly.
            out += kReplacement;
            ok = false;
            ++i;
            continue;
        }
        // Stops at the first byte that is not a continuation, which is then decoded on its own: E2
        // 82 41 gives U+FFFD followed by 'A'.
        std::size_t k = 1;
        for (; k < len && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out += kReplacement;
            ok = false;
            i += k; // skip the lead byte and the continuation bytes that belonged to it
            continue;
        }
        // Above FFFF a character needs two units. U+1F600 leaves F600 after the subtraction: the
        // upper bits 3D give D83D, the lower ten bits 200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return ok;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // The result is ignored on purpose of this interface: bad sequences show up only as U+FFFD in
    // the text.
    DecodeUtf8(s, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high half directly followed by a low half is joined, and the index moves past both. A
        // half without its partner becomes U+FFFD, because UTF-8 has no form for lone surrogates.
        if (c >= 0xD800 && c < 0xE000) {
            if (c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            else
                c = kReplacement;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view s)
{
    // The decoded text is thrown away; only the flag counts. Looking for U+FFFD instead would
    // reject text that properly contains that character. Empty input is valid.
    std::u16string scratch;
    return DecodeUtf8(s, scratch);
}
