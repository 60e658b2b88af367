#include "SearchText.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// Fields up to this length are upper-cased on the stack.
constexpr qsizetype kStackField = 128;

// Writes the upper-cased ASCII text; false, with the output unfinished, at the first character
// outside ASCII.
template <class Char>
bool UpperAscii(const Char* in, qsizetype size, char16_t* out)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(in[i]));
        if (c >= 0x80) return false;
        out[i] = static_cast<char16_t>(static_cast<unsigned>(c - u'a') < 26u ? c - (u'a' - u'A') : c);
    }
    return true;
}

// Whether the non-empty token occurs in the text, unit by unit as QString::contains compares.
bool Contains(const char16_t* text, qsizetype size, QStringView token)
{
    const qsizetype length = token.size();
    const char16_t* wanted = token.utf16();
    for (qsizetype i = 0; i + length <= size; ++i)
        if (text[i] == wanted[0] && std::equal(wanted + 1, wanted + length, text + i + 1)) return true;
    return false;
}

// Reused by every match on this thread, so a field outside ASCII or longer than the stack room
// costs no allocation either.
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
    char16_t upper[kStackField];
    if (size <= kStackField && UpperAscii(text, size, upper)) return TakeUpper(upper, size);
    // QString's own rules for the rest (some letters grow); not shared, the buffer is upper-cased
    // in place and keeps its room for the next field.
    QString& wide = WideBuffer();
    wide.resize(0);
    wide.append(field);
    wide = std::move(wide).toUpper();
    return TakeUpper(QStringView(wide).utf16(), wide.size());
}

bool SearchTokens::Search::TakeUpper(const char16_t* upper, qsizetype size)
{
    for (std::uint64_t left = missing_; left != 0; left &= left - 1) {
        const int i = __builtin_ctzll(left);
        if (Contains(upper, size, tokens_[i])) missing_ &= ~(std::uint64_t{1} << i);
    }
    return missing_ == 0;
}
