#include "ListCellText.h"

#include "ListWnd.h"
#include "TextMeasurer.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <memory>

using namespace listcells;

QString ListCellShownText(const QFontMetrics& metrics, const LogFont& font, const QString& text, int room)
{
    // The fit is decided by the measurer the column widths come from, so a text as wide as the
    // sample its column was sized by always shows whole.
    if (GetTextMeasurer().TextWidth(font, text) <= room)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
}

bool DrawListCellText(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies)
{
    // Whole or not at all: a text wider than its room is cut with an ellipsis by the caller.
    CellLine line;
    if (!line.Lay(text, painter.font(), painter.layoutDirection()) || !line.FitsIn(cell))
        return false;
    line.Draw(painter, cell, flags, copies);
    return true;
}

namespace listcells {

// The caches of the last few fonts painted. They hold font engines, so they go with the
// application object (which may be made again).
CellTextCache& CellTextCacheFor(const QFont& font, Qt::LayoutDirection direction)
{
    auto* caches = &KeptWithTheApplication<std::vector<std::unique_ptr<CellTextCache>>>();
    for (std::size_t i = 0; i < caches->size(); ++i)
        if ((*caches)[i]->IsFor(font, direction)) {
            if (i > 0) // the latest first
                std::rotate(caches->begin(), caches->begin() + static_cast<std::ptrdiff_t>(i),
                            caches->begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return *caches->front();
        }
    constexpr std::size_t kFonts = 4;
    if (caches->size() >= kFonts)
        caches->pop_back();
    caches->insert(caches->begin(), std::make_unique<CellTextCache>(font, direction));
    return *caches->front();
}

} // namespace listcells
