/*
 * Carries the steps of pasting and dropping on a table, beside neutral answers for the optional
 * operations. CanPaste goes through CanAcceptData, which compares the block's header with the
 * accept table; Paste goes through AcceptData, which hands the block's table to ConsumeData. These
 * are virtual calls, so a table that overrides GetAcceptTable and ConsumeData changes both paths.
 * AcceptData does not consult the accept table itself.
 */
#include "DSTableBase.h"

#include "DSDataTransfer.h"

namespace {

// The list is its end entry alone, so the walk in CanAcceptData stops before comparing anything.
const DropAcceptEntry kAcceptNothing[] = {{0, nullptr, nullptr}};

bool SameText(const std::u16string& wide, const char* narrow)
{
    // Accept tables hold ASCII names and tags; compare unit by unit.
    std::size_t i = 0;
    for (; narrow[i]; ++i)
        if (i >= wide.size() || wide[i] != static_cast<char16_t>(static_cast<unsigned char>(narrow[i]))) return false;
    // Rejects a wide text that is longer: "abc" against a narrow "ab" leaves the loop with i at 2
    // while the size is 3.
    return i == wide.size();
}

} // namespace

DSTableBase::~DSTableBase() = default;

bool DSTableBase::SetRowChecked(std::int32_t, bool) { return false; }
std::int32_t DSTableBase::FindPrefix(const QString&, std::int32_t) { return -1; }
std::int32_t DSTableBase::FindExact(const QString&, std::int32_t) { return -1; }
std::int32_t DSTableBase::GetRowColor(std::int32_t) { return -1; }
int DSTableBase::IsRowMarked(std::int32_t) { return 0; }
int DSTableBase::DrawCell(void*, const void*, std::int32_t) { return 0; }
int DSTableBase::OnCellClick(std::int32_t, std::int32_t) { return 0; }
int DSTableBase::OnCellDblClick(std::int32_t, std::int32_t) { return 0; }
void DSTableBase::CutRow(std::int32_t) {}
const DropAcceptEntry* DSTableBase::GetAcceptTable() { return kAcceptNothing; }

bool DSTableBase::CanAcceptData(const DataTransferObject* source, std::intptr_t, std::intptr_t, std::intptr_t)
{
    const DropAcceptEntry* table = GetAcceptTable();
    DSDataTransfer* transfer = GetDSDataTransfer();
    if (!table || !transfer) return false;
    std::u16string tableName, classTag;
    if (!transfer->ReadHeader(source, tableName, classTag)) return false;
    // A null name or tag counts as empty text. A block whose version is not 1 yields two empty
    // texts, so it matches only an entry with both empty.
    for (const DropAcceptEntry* e = table; e->valid; ++e)
        if (SameText(tableName, e->tableName ? e->tableName : "") && SameText(classTag, e->classTag ? e->classTag : ""))
            return true;
    return false;
}

int DSTableBase::AcceptData(const DataTransferObject* source, std::intptr_t, std::intptr_t first, std::intptr_t second)
{
    DSDataTransfer* transfer = GetDSDataTransfer();
    if (!transfer) return 0;
    // The second parameter is dropped here, so of Paste's three numbers only b and c reach
    // ConsumeData, as first and second.
    return transfer->ConsumeTable(source, [&](CFEDataObject& table) { return ConsumeData(table, first, second); });
}

int DSTableBase::ConsumeData(CFEDataObject&, std::intptr_t, std::intptr_t) { return 0; }

bool DSTableBase::CanPaste(const DataTransferObject* source, std::intptr_t a, std::intptr_t b, std::intptr_t c)
{
    return CanAcceptData(source, a, b, c);
}

int DSTableBase::Paste(const DataTransferObject* source, std::intptr_t a, std::intptr_t b, std::intptr_t c)
{
    return AcceptData(source, a, b, c);
}

void DSTableBase::RemoveRow(std::int32_t) {}
int DSTableBase::CanCut() { return 0; }
bool DSTableBase::HasRows() { return GetRowCount() > 0; }
int DSTableBase::CanRemove() { return 0; }
int DSTableBase::GetRowCommand(std::int32_t) { return 0; }
void DSTableBase::GetTitle(QString& title) { title.clear(); }
// Leaves `checked` unwritten, so a caller must not rely on it after a false result.
bool DSTableBase::IsRowChecked(std::int32_t, bool&) { return false; }
std::int32_t DSTableBase::MapIndex(std::int32_t) { return -1; }
void DSTableBase::SetAllChecked(bool) {}
void DSTableBase::Reopen() {}
