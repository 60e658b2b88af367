#include "SearchText.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Whether every character of the text is ASCII.
template <class Char>
bool IsAscii(const Char* text, qsizetype size)
{
    unsigned all = 0;
    for (qsizetype i = 0; i < size; ++i) all |= static_cast<std::make_unsigned_t<Char>>(text[i]);
    return all < 0x80;
}

// An ASCII character upper-cased, as QString::toUpper does it.
template <class Char>
char16_t UpperOf(Char c)
{
    const auto u = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return static_cast<unsigned>(u - u'a') < 26u ? static_cast<char16_t>(u - (u'a' - u'A')) : u;
}

// Whether the non-empty upper-cased token occurs in the text, each of the text's characters taken
// through `upper` (in line: no copy of the text), unit by unit as QString::contains compares.
template <class Char, class Upper>
bool Contains(const Char* text, qsizetype size, QStringView token, Upper upper)
{
    const qsizetype length = token.size();
    const char16_t* wanted = token.utf16();
    for (qsizetype i = 0; i + length <= size; ++i) {
        if (upper(text[i]) != wanted[0]) continue;
        qsizetype j = 1;
        while (j < length && upper(text[i + j]) == wanted[j]) ++j;
        if (j == length) return true;
    }
    return false;
}

// Upper-cases an ASCII field into `out` (room for `size` bytes); false when a character lies
// outside ASCII. Eight bytes at a time: in a word whose bytes are all below 0x80, adding 0x1F sets
// the high bit of the bytes from 'a' on, adding 0x05 that of the bytes past 'z', and no addition
// carries into the next byte.
template <class Char>
bool FoldAscii(const Char* text, qsizetype size, char* out)
{
    qsizetype i = 0;
    if constexpr (sizeof(Char) == 1) {
        constexpr std::uint64_t high = 0x8080808080808080ull;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text + i, 8);
            if (w & high) return false;
            const std::uint64_t lower = (w + 0x1F1F1F1F1F1F1F1Full) & ~(w + 0x0505050505050505ull) & high;
            w -= lower >> 2;
            std::memcpy(out + i, &w, 8);
        }
    }
    unsigned all = 0;
    for (; i < size; ++i) {
        const auto c = static_cast<std::make_unsigned_t<Char>>(text[i]);
        all |= c;
        out[i] = static_cast<char>(UpperOf(c));
    }
    return all < 0x80;
}

// Reused by every match on this thread, so a field outside ASCII costs no allocation either.
QString& WideBuffer()
{
    thread_local QString buffer;
    return buffer;
}

} // namespace

void SearchTokens::Set(QStringView upper)
{
    tokens_.clear();
    bytes_.clear();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= upper.size(); ++i) {
        const bool separator = i == upper.size() || upper[i] == u' ' || upper[i] == u'\t';
        if (!separator && start < 0) start = i;
        if (separator && start >= 0) {
            tokens_.append(upper.mid(start, i - start).toString());
            const QString& token = tokens_.back();
            Bytes bytes;
            bytes.text.assign(static_cast<std::size_t>(token.size()), '\0');
            if (FoldAscii(token.utf16(), token.size(), bytes.text.data())) {
                const std::size_t head = std::min<std::size_t>(bytes.text.size(), 8);
                std::memcpy(&bytes.head, bytes.text.data(), head);
                unsigned char ones[8] = {};
                std::memset(ones, 0xFF, head);
                std::memcpy(&bytes.mask, ones, 8);
            } else {
                bytes.text.clear();
            }
            bytes_.push_back(std::move(bytes));
            start = -1;
        }
    }
}

SearchTokens::Search::Search(const SearchTokens& tokens, qsizetype from)
    : tokens_(tokens.tokens_.constData() + from), bytes_(tokens.bytes_.data() + from)
{
    const qsizetype count = std::min(tokens.tokens_.size() - from, kMaxTokens);
    missing_ = count == kMaxTokens ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

bool SearchTokens::Search::Take(QStringView field) { return TakeField(field.utf16(), field.size(), field); }

bool SearchTokens::Search::Take(QLatin1StringView field) { return TakeField(field.data(), field.size(), field); }

template <class Char, class View>
bool SearchTokens::Search::TakeField(const Char* text, qsizetype size, View field)
{
    // An ASCII field is upper-cased on the stack and searched byte by byte; a token with a
    // character outside ASCII never occurs in it. A longer one is compared upper-cased in line.
    constexpr qsizetype kFoldMax = 256;
    char folded[kFoldMax + 8];
    if (size <= kFoldMax) {
        if (FoldAscii(text, size, folded)) {
            std::memset(folded + size, 0, 8);
            return TakeBytes(folded, size);
        }
    } else if (IsAscii(text, size)) {
        return TakeTokens(text, size, [](Char c) { return UpperOf(c); });
    }
    // QString's own rules for the rest (some letters grow); not shared, the buffer is upper-cased
    // in place and keeps its room for the next field.
    QString& wide = WideBuffer();
    wide.resize(0);
    wide.append(field);
    wide = std::move(wide).toUpper();
    return TakeTokens(QStringView(wide).utf16(), wide.size(), [](char16_t c) { return c; }); // upper-cased already
}

template <class Char, class Upper>
bool SearchTokens::Search::TakeTokens(const Char* text, qsizetype size, Upper upper)
{
    for (std::uint64_t left = missing_; left != 0; left &= left - 1) {
        const int i = __builtin_ctzll(left);
        if (Contains(text, size, tokens_[i], upper)) missing_ &= ~(std::uint64_t{1} << i);
    }
    return missing_ == 0;
}

bool SearchTokens::Search::TakeBytes(const char* upper, qsizetype size)
{
    for (std::uint64_t left = missing_; left != 0; left &= left - 1) {
        const int i = __builtin_ctzll(left);
        const Bytes& token = bytes_[i];
        const auto length = static_cast<qsizetype>(token.text.size());
        if (length == 0 || length > size) continue; // outside ASCII, or longer than the field
        // The first eight bytes compared as one word at each place, the rest only where they agree.
        for (qsizetype at = 0; at + length <= size; ++at) {
            std::uint64_t w;
            std::memcpy(&w, upper + at, 8);
            if (((w ^ token.head) & token.mask) == 0 &&
                (length <= 8 ||
                 std::memcmp(upper + at + 8, token.text.data() + 8, static_cast<std::size_t>(length - 8)) == 0)) {
                missing_ &= ~(std::uint64_t{1} << i);
                break;
            }
        }
    }
    return missing_ == 0;
}
