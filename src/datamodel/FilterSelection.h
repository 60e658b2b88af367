#pragma once
// The value a filter panel hands to its list window, also the element of the instrument and firm
// groups: one name, a named group of names, or nothing. And the whole-item test over the
// ',' / ';' separated lists of instrument and firm properties.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

class FilterSelection {
public:
    enum Mode : std::int32_t {
        Single = 0, // `text` alone
        Group = 1,  // a group named `text` whose members are `items`
        None = 2,   // neither (text and items emptied)
    };

    FilterSelection() = default;
    // The default value, then Clear, then the text.
    explicit FilterSelection(const QString& name);
    FilterSelection(const FilterSelection&) = default;
    FilterSelection& operator=(const FilterSelection&) = default;
    ~FilterSelection() = default;

    // Text emptied, mode 0, every item erased.
    void Clear();

    // Whether a row whose tested field holds `value` passes the selection. Mode 0 with an empty
    // text accepts every non-empty value; mode 0 otherwise accepts the text itself; mode 1 accepts
    // any member of the list; other modes accept nothing. Exact, case-sensitive comparisons.
    bool Accepts(QStringView value) const;

    friend bool operator==(const FilterSelection&, const FilterSelection&) = default;

    QString text;
    std::int32_t mode = Single;
    QStringList items;
};

// True when `word` occurs in `list` as a whole item of a list separated by ',' or ';': the
// occurrence is followed by the end of the text, ',' or ';', and preceded by the start of the text
// or by ',' or ';' with only blanks and tabs in between. Blanks after an item are not skipped.
// An empty word is never an item.
bool IsItemInList(QStringView word, QStringView list);
