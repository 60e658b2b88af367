#pragma once
// The search text of a row and the token filter over it.
//
// A row's search text is a list of fields, one blank between each. A row that has one lists its
// fields, in order, with
//     template <class Visit> bool ForEachSearchField(Visit&& visit) const
// calling visit(QStringView) or visit(QLatin1StringView) for each field and returning true as soon
// as a call does (the visitor has seen enough). JoinSearchFields builds the whole text from it.
//
// A filter text is upper-cased and split into tokens at blanks and tabs; a row passes when every
// token occurs in its upper-cased search text. SearchTokens finds that without building the text:
// it compares an ASCII field with the tokens upper-casing each character in line (any other field
// is upper-cased with QString's own rules, in a buffer the thread reuses) and stops at the field
// that completes the match, so a row event costs no allocation and no copy of an ASCII field. The
// result is the same as matching the joined text: a token holds no blank, so it never spans two
// fields, and upper-casing maps each character on its own.
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

template <class Row>
concept HasSearchFields = requires(const Row& row) { row.ForEachSearchField([](auto) { return false; }); };

// The row's fields joined with one blank between each.
template <HasSearchFields Row>
QString JoinSearchFields(const Row& row)
{
    QString text;
    bool first = true;
    row.ForEachSearchField([&](auto field) {
        if (!first) text += u' ';
        first = false;
        text += field;
        return false;
    });
    return text;
}

class SearchTokens {
public:
    // Splits the upper-cased filter text; runs of blanks and tabs give no empty token.
    void Set(QStringView upper);
    const QStringList& Tokens() const { return tokens_; }

    // No token passes every row.
    template <HasSearchFields Row>
    bool Matches(const Row& row) const
    {
        // The tokens are looked for in groups of up to 64, one bit each.
        for (qsizetype from = 0; from < tokens_.size(); from += Search::kMaxTokens) {
            Search search(tokens_, from);
            row.ForEachSearchField([&search](auto field) { return search.Take(field); });
            if (!search.AllFound()) return false;
        }
        return true;
    }

private:
    // One row's match against a group of tokens: which of them its fields have not shown yet.
    class Search {
    public:
        static constexpr qsizetype kMaxTokens = 64;
        Search(const QStringList& tokens, qsizetype from);
        // Marks the tokens the field holds; true once every token has been found.
        bool Take(QStringView field);
        bool Take(QLatin1StringView field);
        bool AllFound() const { return missing_ == 0; }

    private:
        template <class Char, class View>
        bool TakeField(const Char* text, qsizetype size, View field);
        // Marks the tokens the text holds, its characters upper-cased by `upper`.
        template <class Char, class Upper>
        bool TakeTokens(const Char* text, qsizetype size, Upper upper);

        const QString* tokens_;
        std::uint64_t missing_;
    };

    QStringList tokens_;
};
