// The token filter matches a row field by field; it must find exactly what matching the row's
// whole upper-cased search text finds, for every kind of row that has search fields: texts in
// QString and in Latin-1 character arrays, letters outside ASCII (some of which grow when
// upper-cased), computed fields, empty fields, fields longer than the stack buffer.
#include "FirmRow.h"
#include "IssueRow.h"
#include "SearchText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>
#include <string>

namespace {

// A row with Latin-1 character fields, as the quote-like tables keep them.
struct LatinRow {
    char issue[13] = {};
    char firm[12] = {};
    template <class Visit>
    bool ForEachSearchField(Visit&& visit) const
    {
        return visit(QLatin1StringView(issue)) || visit(QLatin1StringView(firm));
    }
};

LatinRow Latin(const char* issue, const char* firm)
{
    LatinRow row;
    std::strncpy(row.issue, issue, sizeof row.issue - 1);
    std::strncpy(row.firm, firm, sizeof row.firm - 1);
    return row;
}

FirmRow Firm()
{
    FirmRow row(QStringLiteral("Alpha"), 5);
    row.properties = QStringLiteral("MM");
    row.full_name = QStringLiteral("ООО Альфа-Банк");
    row.phone = QStringLiteral("+7 495");
    row.city = QStringLiteral("Weißenfels");
    row.connect_addresses = QString(200, u'x') + QStringLiteral("tail@*");
    row.trade_on_off = 0; // the computed mark "Off"
    return row;
}

IssueRow Issue()
{
    IssueRow row(QStringLiteral("GAZP"));
    row.full_name = QStringLiteral("ПАО Газпром");
    row.ISIN = QStringLiteral("RU0007661625");
    row.currency = QStringLiteral("RUB");
    row.registration_number = QStringLiteral("1-01-00028-A");
    row.depo_accounts = QStringLiteral("DEP");
    row.price_currency = QStringLiteral("RUB");
    row.properties = QStringLiteral("MM;FD");
    row.lstg = QStringLiteral("L1");
    return row;
}

// The filter as it was first written: the whole text upper-cased, every token looked for in it.
bool TextMatches(const QString& text, const QString& filter)
{
    const QString upper = text.toUpper();
    static const QRegularExpression separators(QStringLiteral("[ \t]"));
    for (const QString& token : filter.toUpper().split(separators, Qt::SkipEmptyParts))
        if (!upper.contains(token)) return false;
    return true;
}

template <class Row>
void ExpectMatch(const Row& row, const QString& text, const char* filter, bool expected)
{
    SCOPED_TRACE(filter);
    const QString wanted = QString::fromUtf8(filter);
    ASSERT_EQ(TextMatches(text, wanted), expected) << "the case itself is wrong";
    SearchTokens tokens;
    tokens.Set(wanted.toUpper());
    EXPECT_EQ(tokens.Matches(row), expected);
}

struct Case {
    const char* filter;
    bool matches;
};

TEST(SearchTokens, FirmRowsMatchAsTheirWholeText)
{
    const Case cases[] = {
        {"", true},
        {" \t  ", true},
        {"alpha", true},
        {"альфа-банк", true},      // lower-case Cyrillic against upper-case
        {"ооо mm +7 495", true},   // tokens in several fields
        {"weiss", true},           // ß grows to SS when upper-cased
        {"WEIßENFELS", true},
        {"ß", true},
        {"off", true},             // the computed trade mark, the last field
        {"tail@*", true},          // past the stack buffer
        {"xxxxxxxxxxxxxxxxxxxxxxtail", true},
        {"alphamm", false},        // would span two fields only without the blank
        {"a mm zz", false},        // one token missing
        {"on", false},
    };
    const FirmRow row = Firm();
    for (const Case& c : cases) ExpectMatch(row, row.GetSearchText(), c.filter, c.matches);

    // Many tokens, past one group of 64: the last one decides.
    const std::string many = [] {
        std::string text;
        for (int i = 0; i < 70; ++i) text += i % 2 ? "mm " : "alpha ";
        return text;
    }();
    ExpectMatch(row, row.GetSearchText(), many.c_str(), true);
    ExpectMatch(row, row.GetSearchText(), (many + "zz").c_str(), false);

    const FirmRow empty(QStringLiteral("x"));
    for (const Case& c : {Case{"x off", true}, Case{"x  ", true}, Case{"y", false}})
        ExpectMatch(empty, empty.GetSearchText(), c.filter, c.matches);
}

TEST(SearchTokens, InstrumentRowsMatchAsTheirWholeText)
{
    const Case cases[] = {
        {"gazp", true},
        {"газпром ru0007", true},
        {"1-01-00028-a dep", true},
        {"mm;fd\tl1", true}, // the first field and the last
        {"l1 gazp", true},
        {"rub:", false},
        {"газпромru", false},
        {"gazp usd", false},
    };
    const IssueRow row = Issue();
    for (const Case& c : cases) ExpectMatch(row, row.GetSearchText(), c.filter, c.matches);
}

TEST(SearchTokens, LatinFieldsMatchAsTheirWholeText)
{
    // Latin-1 bytes: ß (upper-cased to SS), ÿ (to Ÿ, outside Latin-1), µ (to Greek capital mu).
    const LatinRow row = Latin("Stra\xDF" "e01", "\xFFvy \xB5m");
    const QString text = JoinSearchFields(row);
    ASSERT_EQ(text, QString::fromLatin1("Stra\xDF" "e01 \xFFvy \xB5m"));
    const Case cases[] = {
        {"strasse01", true}, {"straße", true}, {"ß", true},   {"ÿvy", true},   {"Ÿ", true},
        {"µm", true},        {"Μ", true},      {"e01 vy", true}, {"01ÿ", false}, {"mu", false},
    };
    for (const Case& c : cases) ExpectMatch(row, text, c.filter, c.matches);

    // Beside the letters: ` and { stay, never turned into @ and [.
    const LatinRow ascii = Latin("ISSUE012", "f`{z");
    for (const Case& c : {Case{"issue01", true}, Case{"ISSUE01 F`{Z", true}, Case{"issue013", false},
                          Case{"@", false}, Case{"[", false}})
        ExpectMatch(ascii, JoinSearchFields(ascii), c.filter, c.matches);

    // ASCII fields are compared in place: a match that starts inside a failed one, at a field's
    // very end or filling it whole, a token longer than the field, one outside ASCII.
    const LatinRow repeats = Latin("aaab", "Zz9");
    for (const Case& c : {Case{"aab", true}, Case{"AAAB ZZ9", true}, Case{"b", true}, Case{"z9", true},
                          Case{"aaaab", false}, Case{"zz90", false}, Case{"ab zz9x", false},
                          Case{"ä", false}, Case{"bz", false}})
        ExpectMatch(repeats, JoinSearchFields(repeats), c.filter, c.matches);
}

// Rows whose fields are longer: a Latin-1 array of a few words and any QString.
struct LongRow {
    char code[40] = {};
    QString note;
    template <class Visit>
    bool ForEachSearchField(Visit&& visit) const
    {
        return visit(QLatin1StringView(code)) || visit(QStringView(note));
    }
};

TEST(SearchTokens, LongAsciiFieldsMatchAsTheirWholeText)
{
    // Every character next to a letter range, in the middle of a word and across words: only
    // a-z change, ` { @ [ stay.
    LongRow row;
    std::strncpy(row.code, "@`az{[AZ]~mixedCase09`{xyz@[", sizeof row.code - 1);
    row.note = QStringLiteral("note");
    const Case cases[] = {
        {"@`AZ{[AZ]~MIXEDCASE09`{XYZ@[", true}, {"]~mixed", true}, {"case09`{x", true}, {"xyz@[", true},
        {"@@", false}, {"AZ{[az]", true}, {"a@", false}, {"Z[", false}, {"``", false},
    };
    for (const Case& c : cases) ExpectMatch(row, JoinSearchFields(row), c.filter, c.matches);

    // Long fields, the token at the very end.
    for (const int size : {256, 257}) {
        LongRow wide;
        wide.note = QString(size - 4, u'y') + QStringLiteral("EnD!");
        for (const Case& c : {Case{"end!", true}, Case{"yend!", true}, Case{"end!x", false}, Case{"yyendz", false}})
            ExpectMatch(wide, JoinSearchFields(wide), c.filter, c.matches);
    }
}

} // namespace
