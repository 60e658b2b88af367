/*
 * Holds the rules by which tab titles become stored text, labels and drag data, working on plain
 * string lists. Stored text passes through Split into PlanTabs at creation, PlanRebuild compares a
 * later choice with the tabs that exist, and Encode and Decode mirror each other.
 */
#include "TabEntry.h"

#include "FeWindow.h"

#include <QByteArray>


void SetWindowHelpId(QWidget* window, int helpId)
{
    // Going through intptr_t keeps the sign, so an id of -1 arrives as -1 at full pointer width.
    if (window)
        SendFeMessage(window, UM_SETHELPID, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(helpId)), 0);
}

namespace TabList {

QStringList Split(const QString& stored)
{
    // Splitting an empty text with KeepEmptyParts would give one empty title instead of none.
    if (stored.isEmpty())
        return {};
    return stored.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

QString Format(const QStringList& titles)
{
    if (titles.isEmpty())
        return QString();
    return QLatin1Char('\'') + titles.join(QLatin1Char(',')) + QLatin1Char('\'');
}

QString RenameOldTitles(QString stored)
{
    stored.replace(QStringLiteral("  Issues  "), QStringLiteral("  Instruments  "));
    return stored;
}

Plan PlanTabs(const QStringList& factoryTitles, const QString& stored)
{
    Plan plan;
    if (stored.isEmpty()) {
        plan.create = factoryTitles;
        plan.labels = factoryTitles;
        return plan;
    }
    for (const QString& token : Split(stored)) {
        if (plan.labels.size() >= kMaxTabLabels)
            break;
        if (factoryTitles.contains(token) && !plan.labels.contains(token))
            plan.labels.push_back(token);
    }
    // Walking the factory list puts the windows in table order: with factory A, B, C and stored
    // "C,A,X,C" the labels are C, A and the windows A, C.
    for (const QString& title : factoryTitles)
        if (plan.labels.contains(title))
            plan.create.push_back(title);
    return plan;
}

Rebuild PlanRebuild(const QStringList& factoryTitles, const QStringList& existing, const QStringList& visible)
{
    Rebuild r;
    QStringList kept;
    for (const QString& title : visible) {
        if (static_cast<int>(r.labels.size()) >= kMaxTabLabels)
            break;
        if (!factoryTitles.contains(title) || kept.contains(title))
            continue;
        kept.push_back(title);
        r.labels.push_back({title, !existing.contains(title)});
    }
    // A title cut off by the label limit never entered kept, so its existing tab is removed too.
    // With tabs A, B and visible C, A, the result creates C, keeps A and removes B.
    for (const QString& title : existing)
        if (!kept.contains(title) && !r.remove.contains(title))
            r.remove.push_back(title);
    return r;
}

} // namespace TabList

namespace TabOrderFormat {

QByteArray Encode(const QStringList& titles)
{
    QByteArray out;
    auto put = [&out](char16_t u) {
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    };
    for (const QString& title : titles) {
        for (const QChar c : title)
            put(c.unicode());
        put(0);
    }
    put(0);
    return out;
}

QStringList Decode(const QByteArray& data)
{
    QStringList titles;
    if (data.size() <= 3)
        return titles;
    const int units = static_cast<int>(data.size() / 2);
    QString current;
    // The last unit is the closing zero; it is never visited.
    for (int i = 0; i < units - 1; ++i) {
        const auto lo = static_cast<unsigned char>(data[2 * i]);
        // Without the unsigned casts a byte from 0x80 up could be sign-extended and spoil the
        // other half of the unit.
        const auto hi = static_cast<unsigned char>(data[2 * i + 1]);
        const char16_t u = static_cast<char16_t>(lo | (hi << 8));
        if (u == 0) {
            // A title is added just at its zero, so trailing text without one is dropped.
            titles.push_back(current);
            current.clear();
        } else {
            current.append(QChar(u));
        }
    }
    return titles;
}

} // namespace TabOrderFormat
