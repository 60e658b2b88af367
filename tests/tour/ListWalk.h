#pragma once
// A row of a long list brought into view the way a user does it: a click on a row shown, then the
// arrow and page keys until the row wanted is the current one. The lists move while the market
// runs (rows come in above), so the row is looked up again before every key.
#include "DSTableBase.h"
#include "ListWnd.h"
#include "UserInput.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <optional>

namespace tour {

// `indexOf` answers the row's index in the list's model now (-1: not listed). Returns where a click
// lands on the row once it is current and shown, or nothing when the keys do not get there.
inline std::optional<QPoint> WalkToRow(CFEListWnd* list, const std::function<std::int32_t()>& indexOf)
{
    if (!list || list->GetRowCount() <= 0)
        return std::nullopt;
    const int height = list->GetRowHeight();
    // A click on the first row shown gives the list the keyboard.
    hands::Click(list, QPoint(20, height / 2));
    hands::SettleUntil([&] { return list->hasFocus(); }, 2000);
    for (int keys = 0; keys < 400; ++keys) {
        const std::int32_t target = indexOf();
        if (target < 0)
            return std::nullopt;
        const std::int32_t current = list->GetCurrentRow();
        const std::int32_t first = list->GetFirstRow();
        const std::int32_t shown = list->GetVisibleRows();
        if (current == target && target >= first && target < first + std::max(shown, 1))
            return QPoint(20, (target - first) * height + height / 2);
        const std::int32_t delta = target - current;
        if (std::abs(delta) >= shown && shown >= 2)
            hands::Key(delta > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);
        else
            hands::Key(delta > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    return std::nullopt;
}

// The middle of the part of `w` a user sees (its parents clip it: a page in a scrolled pane), in
// w's own coordinates; (-1, -1) when none of it shows.
inline QPoint VisibleCentre(QWidget* w)
{
    if (!w || !w->isVisible())
        return QPoint(-1, -1);
    QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    if (shown.isEmpty())
        return QPoint(-1, -1);
    return w->mapFromGlobal(shown.center());
}

} // namespace tour
