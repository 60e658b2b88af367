/*
 * Turns Qt drag and drop events into overridable steps: CanAcceptData asks MatchData, and
 * AcceptData goes through ReadData to ConsumeData.
 */
#include "DropTarget.h"

#include "CFEDataObject.h"
#include "CurWnd.h"
#include "DropAcceptTable.h"

#include <QDropEvent>

namespace {
const DropAcceptEntry kAcceptNothing[] = {{0, nullptr, nullptr}};
}

bool CFEDropTarget::CanAcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    return MatchData(source, keyState, x, y);
}

int CFEDropTarget::AcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    return ReadData(source, keyState, x, y);
}

const DropAcceptEntry* CFEDropTarget::GetAcceptTable() { return kAcceptNothing; }

bool CFEDropTarget::MatchData(const DataTransferObject* source, int, int, int)
{
    // Key state and point play no part here; an override of MatchData can use them.
    return DataObjectMatches(GetAcceptTable(), source);
}

int CFEDropTarget::ReadData(const DataTransferObject* source, int, int x, int y)
{
    return ConsumeDataObject(source, [&](CFEDataObject& data) { return ConsumeData(data, x, y); });
}

int CFEDropTarget::ConsumeData(CFEDataObject&, int, int) { return 0; }

void CFEDropTarget::OfferDragEvent(QDropEvent* e)
{
    const DropQuery canAccept = [this](auto... a) { return CanAcceptData(a...); };
    // Only a drop passes the reading step, so ConsumeData is not reached while the drag is still
    // moving.
    if (e->type() == QEvent::Drop)
        HandleDropTargetEvent(e, canAccept, [this](auto... a) { return AcceptData(a...); });
    else
        HandleDropTargetEvent(e, canAccept);
}
