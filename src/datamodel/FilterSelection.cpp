/*
 * Tests a row's value against one name or a group of names, and looks for a whole item in a
 * separated list.
 */
#include "FilterSelection.h"

FilterSelection::FilterSelection(const QString& name)
{
    Clear();
    text = name;
}

void FilterSelection::Clear()
{
    text.clear();
    mode = Single;
    items.clear();
}

bool FilterSelection::Accepts(QStringView value) const
{
    if (mode == Single) return text.isEmpty() ? !value.isEmpty() : value == QStringView(text);
    if (mode == Group) {
        for (const QString& item : items)
            if (value == QStringView(item)) return true;
    }
    return false;
}

bool IsItemInList(QStringView word, QStringView list)
{
    if (word.isEmpty()) return false;
    auto isSeparator = [](QChar c) { return c == u',' || c == u';'; };
    // A failed hit moves the search on by one character: for "AB" in "ABC, AB" the hit at 0 is
    // followed by C, the one at 5 ends the text and follows a comma.
    for (qsizetype at = list.indexOf(word); at >= 0; at = list.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if (end < list.size() && !isSeparator(list[end])) continue;
        qsizetype before = at - 1;
        while (before >= 0 && (list[before] == u' ' || list[before] == u'\t')) --before;
        if (before < 0 || isSeparator(list[before])) return true;
    }
    return false;
}
