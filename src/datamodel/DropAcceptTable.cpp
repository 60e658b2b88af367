/*
 * Reads the packet that travels by clipboard or drag and decides from its header whether a target
 * takes it. A block of the known version starts with a 32-bit version word and two sized texts,
 * the class tag and then the table name. DataObjectMatches reads just these and looks the pair up
 * in an accept table, while ConsumeDataObject parses the whole block and passes the object to a
 * callback. A null data object stands for the clipboard in both. UniversalDataTransfer offers
 * similar reading, and the writing side, through the object that InstallUniversalDataTransfer
 * registers.
 */
#include "DropAcceptTable.h"

#include "ClipboardTarget.h"
#include "CodePage.h"

#include <cstring>

namespace {

// Builds the value low byte first, so neither alignment nor the machine's byte order matters: 01
// 02 00 00 gives 0x0201, or 513.
std::uint32_t Load32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A header text at pos: its size word and that many bytes ending in a NUL; pos moves past it.
bool ReadText(const std::uint8_t* block, std::size_t size, std::size_t& pos, QString& text)
{
    // Callers start with pos no greater than size and each step keeps it so; the unsigned
    // subtraction therefore cannot wrap.
    if (size - pos < 4) return false;
    const std::uint32_t n = Load32(block + pos);
    pos += 4;
    // The size counts the closing NUL: "Issue" has n = 6 and its NUL at pos + 5. That checked NUL
    // is what keeps strlen below inside the block.
    if (n == 0 || size - pos < n || block[pos + n - 1] != 0) return false;
    const char* chars = reinterpret_cast<const char*>(block + pos);
    text = QStringView(NarrowToWide(std::string_view(chars, std::strlen(chars)))).toString();
    // Moves by the declared size, not by strlen, so an earlier NUL shortens this text without
    // misplacing the next one.
    pos += n;
    return true;
}

// The universal block of the dropped object, or of the clipboard when source is null; false when
// there is none (or no clipboard is installed).
bool ReadUniversalBlock(const DataTransferObject* source, std::vector<std::uint8_t>& block)
{
    if (source) {
        if (!source->content.universal) return false;
        block = *source->content.universal;
        return true;
    }
    const ClipboardTarget* target = GetClipboardTarget();
    if (!target) return false;
    ClipboardContent content = target->Get();
    if (!content.universal) return false;
    block = std::move(*content.universal);
    return true;
}

bool SameText(const QString& text, const char* narrow)
{
    return text == QString::fromLatin1(narrow ? narrow : "");
}

} // namespace

// Name and tag must match exactly, case included, within one entry. The scan stops at the first
// entry whose valid is 0, so every table needs such an end entry.
bool AcceptTableMatches(const DropAcceptEntry* table, const QString& tableName, const QString& classTag)
{
    if (!table) return false;
    for (const DropAcceptEntry* e = table; e->valid; ++e)
        if (SameText(tableName, e->tableName) && SameText(classTag, e->classTag)) return true;
    return false;
}

// True does not prove that a name was found: a block with another version word also returns true,
// with both texts left empty.
bool ReadBlockHeader(const std::uint8_t* block, std::size_t size, QString& tableName, QString& classTag)
{
    tableName.clear();
    classTag.clear();
    if (!block || size < 4) return false;
    if (Load32(block) != static_cast<std::uint32_t>(CFEDataObject::BlockVersion)) return true;
    std::size_t pos = 4;
    // Parsed into locals first, so a broken second text leaves both outputs empty instead of half
    // filled.
    QString tag, table;
    if (!ReadText(block, size, pos, tag) || !ReadText(block, size, pos, table)) return false;
    classTag = tag;
    tableName = table;
    return true;
}

bool ReadPacketTableName(QString& text, const std::vector<std::uint8_t>& block)
{
    QString tag;
    return ReadBlockHeader(block.data(), block.size(), text, tag);
}

bool ReadPacketClassTag(QString& text, const std::vector<std::uint8_t>& block)
{
    QString table;
    return ReadBlockHeader(block.data(), block.size(), table, text);
}

int ReadPacketHeader(QString& tableName, QString& classTag, const DataTransferObject* dataObject)
{
    // Cleared here as well because ReadBlockHeader, which also clears them, is not reached when
    // there is no block.
    tableName.clear();
    classTag.clear();
    std::vector<std::uint8_t> block;
    if (!ReadUniversalBlock(dataObject, block)) return 0;
    return ReadBlockHeader(block.data(), block.size(), tableName, classTag) ? 1 : 0;
}

// Writes UTF-16 low byte first with a two-byte terminator: "AB" takes 2 * (2 + 1) = 6 bytes, 41 00
// 42 00 00 00. The buffer starts zeroed, so the loop need not write the end.
std::vector<std::uint8_t> CopyTextToGlobal(const QString& text)
{
    std::vector<std::uint8_t> block(2 * (static_cast<std::size_t>(text.size()) + 1), 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        block[2 * i] = static_cast<std::uint8_t>(c);
        block[2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    return block;
}

std::vector<std::uint8_t> WriteDataObjectToGlobal(const CFEDataObject& object) { return object.WriteToGlobal(); }

// ---- UniversalDataTransfer --------------------------------------------------------------------

bool UniversalDataTransfer::CopyToClipboard(const Fill& fill)
{
    ClipboardTarget* target = GetClipboardTarget();
    // Tested before fill runs, so the object is not built when there is nowhere to put it.
    if (!target) return false;
    CFEDataObject object;
    fill(object);
    ClipboardContent content;
    content.universal = object.WriteToGlobal();
    return target->Put(content);
}

void UniversalDataTransfer::StartDrag(const Fill& fill)
{
    ClipboardTarget* target = GetClipboardTarget();
    if (!target) return;
    CFEDataObject object;
    fill(object);
    ClipboardContent content;
    content.universal = object.WriteToGlobal();
    target->StartDrag(content);
}

// Both outputs are overwritten even on failure, and are then empty.
bool UniversalDataTransfer::ReadHeader(const DataTransferObject* source, std::u16string& tableName,
                                       std::u16string& classTag)
{
    QString table, tag;
    const int found = ReadPacketHeader(table, tag, source);
    tableName = table.toStdU16String();
    classTag = tag.toStdU16String();
    return found != 0;
}

// Returns what consume returns, but also 0 for a missing or refused block, so a consume that
// itself returns 0 looks the same to the caller.
int UniversalDataTransfer::ConsumeTable(const DataTransferObject* source, const Consume& consume)
{
    std::vector<std::uint8_t> block;
    if (!ReadUniversalBlock(source, block)) return 0;
    // A block that is refused is not handed on: nothing half-read reaches a model.
    CFEDataObject table;
    if (!table.ReadFromGlobal(block)) return 0;
    return consume(table);
}

void InstallUniversalDataTransfer()
{
    // Static because only its address is registered; repeated calls hand over the same object.
    static UniversalDataTransfer transfer;
    SetDSDataTransfer(&transfer);
}

// Any matching row is enough, so the order is free except for the last one, which ends the scan;
// new rows go before it. "Trade" with "class_CReportItem" is accepted, "Quote" with that tag is
// not.
const DropAcceptEntry kInstrumentRowsAccept[] = {{1, "Issue", ""},
                                                 {1, "Issue", "ONLY_ISSUE"},
                                                 {1, "Issue", "class_CQuoteDetailDlg"},
                                                 {1, "Issue", "class_CMVItem"},
                                                 {1, "Issue", "class_CMMItem"},
                                                 {1, "Issue", "Alert"},
                                                 {1, "Trade", "class_CReportItem"},
                                                 {1, "Trade", "class_CTradeItem"},
                                                 {1, "Quote", "class_CQuoteItem"},
                                                 {1, "Quote", "class_COwnQuoteItem"},
                                                 {1, "Quote", "Alert"},
                                                 {0, nullptr, nullptr}};

// Reads only the header, so a match does not promise that ConsumeDataObject can parse the rest of
// the block.
bool DataObjectMatches(const DropAcceptEntry* table, const DataTransferObject* dataObject)
{
    QString tableName;
    QString classTag;
    if (!ReadPacketHeader(tableName, classTag, dataObject))
        return false;
    return AcceptTableMatches(table, tableName, classTag);
}

int ConsumeDataObject(const DataTransferObject* dataObject, const std::function<int(CFEDataObject&)>& consume)
{
    ClipboardContent content;
    if (dataObject) {
        content = dataObject->content;
    } else {
        const ClipboardTarget* clipboard = GetClipboardTarget();
        if (!clipboard)
            return 0;
        content = clipboard->Get();
    }
    if (!content.universal)
        return 0;
    // A refused block reaches no window: it would see an empty table under any name.
    CFEDataObject data;
    if (!data.ReadFromGlobal(*content.universal))
        return 0;
    // The object is a local, so consume must not keep a reference to it after returning.
    return consume(data);
}
