#include "SearchText.h"

#include <algorithm>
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
    qsizetype start = -1;
    for (qsizetype i = 0; i <= upper.size(); ++i) {
        const bool separator = i == upper.size() || upper[i] == u' ' || upper[i] == u'\t';
        if (!separator && start < 0) start = i;
        if (separator && start >= 0) {
            tokens_.append(upper.mid(start, i - start).toString());
            start = -1;
        }
    }
}

SearchTokens::Search::Search(const QStringList& tokens, qsizetype from)
    : tokens_(tokens.constData() + from)
{
    const qsizetype count = std::min(tokens.size() - from, kMaxTokens);
    missing_ = count == kMaxTokens ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

bool SearchTokens::Search::Take(QStringView field) { return TakeField(field.utf16(), field.size(), field); }

bool SearchTokens::Search::Take(QLatin1StringView field) { return TakeField(field.data(), field.size(), field); }

template <class Char, class View>
bool SearchTokens::Search::TakeField(const Char* text, qsizetype size, View field)
{
    // An ASCII field is compared upper-cased in line; a token with a character outside ASCII
    // never occurs in it.
    if (IsAscii(text, size)) return TakeTokens(text, size, [](Char c) { return UpperOf(c); });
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
