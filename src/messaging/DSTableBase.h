#pragma once
// The list-model interface of a table: what list windows, combo boxes, dialogs and alerts read and
// call. The table caches implement it; the operations with a body here are the defaults a table
// need not override. The order of the operations is the contract of the interface.
#include "DSObservableSource.h"
#include "TableRegistry.h"

#include <QString>
#include <cstdint>

class CFEDataObject;
class CurRate;
class DataTransferObject;

// One entry of the pairs (table name, class tag) that a table accepts when data is pasted or
// dropped on it; a list of them ends with an entry whose `valid` is 0. An empty class tag matches
// a block with an empty class tag.
struct DropAcceptEntry {
    std::int32_t valid;
    const char* tableName;
    const char* classTag;
};

class DSTableBase : public DSObservableSource, public TableRegistryEntry {
public:
    explicit DSTableBase(DSConnectionManager& manager) : DSObservableSource(manager) {}
    ~DSTableBase() override;

    virtual bool SetRowChecked(std::int32_t row, bool checked);
    virtual void Open(std::int32_t kind) = 0;
    virtual void OpenDynamic() = 0;
    virtual void OpenStatic() = 0;
    virtual int WaitSynchronized(std::int32_t timeoutMs) = 0;
    virtual std::int32_t GetRowCount() = 0;
    virtual int SelectRow(std::int32_t index) = 0;
    virtual std::int32_t IndexOfId(std::uint32_t rowId) = 0;
    virtual std::int32_t FindPrefix(const QString& text, std::int32_t start);
    virtual std::int32_t FindExact(const QString& text, std::int32_t start);
    virtual std::uint32_t GetRowId(std::int32_t index) = 0;
    virtual std::int32_t GetCurrentId() = 0;
    // The current row's text of a column; GetCellText without a view rate, GetListCellText with
    // the window's view rate (the text lists paint, print and export).
    virtual void GetCellText(std::int32_t column, QString& text, const CurRate* viewRate) = 0;
    virtual void GetListCellText(std::int32_t column, QString& text, const CurRate* viewRate) = 0;
    virtual int IsCellEmphasized(std::int32_t column) = 0;
    virtual std::int32_t GetRowColor(std::int32_t index);
    virtual int IsRowMarked(std::int32_t index);
    virtual int DrawCell(void* painter, const void* rect, std::int32_t column);
    virtual int OnCellClick(std::int32_t index, std::int32_t column);
    virtual int OnCellDblClick(std::int32_t index, std::int32_t column);
    virtual void CutRow(std::int32_t index);
    virtual void ExportCurrentRow(CFEDataObject& object, void* context) = 0;
    virtual int CopyRowToClipboard(std::int32_t index, void* context) = 0;
    virtual int StartRowDrag(std::int32_t index, void* context) = 0;
    // The pairs this table accepts; the base accepts nothing.
    virtual const DropAcceptEntry* GetAcceptTable();
    // Whether the universal block in the data object (the clipboard when null) carries a table
    // name and class tag of the accept table (exact, case-sensitive).
    virtual bool CanAcceptData(const DataTransferObject* source, std::intptr_t a, std::intptr_t b, std::intptr_t c);
    // Hands the block's table to ConsumeData; 0 when there is no block. Callers ask first.
    virtual int AcceptData(const DataTransferObject* source, std::intptr_t unused, std::intptr_t first,
                           std::intptr_t second);
    virtual int ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t second);
    virtual bool CanPaste(const DataTransferObject* source, std::intptr_t a, std::intptr_t b, std::intptr_t c);
    virtual int Paste(const DataTransferObject* source, std::intptr_t a, std::intptr_t b, std::intptr_t c);
    virtual int PasteFromClipboard(std::intptr_t unused) = 0;
    virtual bool CanPasteFromClipboard() = 0;
    virtual void RemoveRow(std::int32_t index);
    virtual int CanCut();
    virtual bool HasRows();
    virtual int CanRemove();
    // The command a double-clicked row starts; 0 for none.
    virtual int GetRowCommand(std::int32_t index);
    virtual void GetTitle(QString& title);
    virtual std::int32_t GetColorGroup() = 0;
    virtual void RefreshColors() = 0;
    virtual std::uint32_t GetCellTextColor(std::int32_t column) = 0;
    virtual bool IsRowChecked(std::int32_t row, bool& checked);
    virtual std::int32_t MapIndex(std::int32_t index);
    virtual void SetAllChecked(bool checked);

    // TableRegistryEntry: the base does nothing; the caches open their table again.
    void Reopen() override;
};
