#pragma once
// What a window takes by paste and drop: the accept table and the steps that read a data object.
// One base for the working window, the working dialog and the tab control, which differ only in
// what they override.
class CFEDataObject;
class DataTransferObject;
class QDropEvent;
struct DropAcceptEntry;

class CFEDropTarget {
public:
    virtual ~CFEDropTarget() = default;

    // Drag over: MatchData. Drop: ReadData.
    virtual bool CanAcceptData(const DataTransferObject* source, int keyState, int x, int y);
    virtual int AcceptData(const DataTransferObject* source, int keyState, int x, int y);
    // The (table name, class tag) pairs the window takes; the base takes nothing.
    virtual const DropAcceptEntry* GetAcceptTable();
    // True when the universal block of the source (the clipboard when null) carries a pair of the
    // accept table, compared exactly.
    virtual bool MatchData(const DataTransferObject* source, int keyState, int x, int y);
    // Hands the universal block of the source (the clipboard when null) to ConsumeData; 0 when there
    // is none.
    virtual int ReadData(const DataTransferObject* source, int keyState, int x, int y);
    // Takes the rows; x, y is the drop point (0, 0 for a paste).
    virtual int ConsumeData(CFEDataObject& data, int x, int y);

protected:
    // A drag entering or moving over the window, or a drop on it: a copy while CanAcceptData takes
    // the data at the point; on a drop AcceptData gets it.
    void OfferDragEvent(QDropEvent* e);
};
