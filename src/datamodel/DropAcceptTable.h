#pragma once
// Paste and drop acceptance. Rows travel as a universal data table block (CFEDataObject) on the
// clipboard or in a dragged data object, under the clipboard format "QEL Universal Format". A
// window or table model accepts a block by two texts of its header, the class tag and the table
// name, matched exactly (case-sensitive) against its accept table.
#include "CFEDataObject.h"
#include "DSDataTransfer.h"
#include "DSTableBase.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// A constant list of (valid, table name, class tag) ended by an entry whose valid is 0, e.g.
//   const DropAcceptTable kAccept = {{1, "Issue", ""}, {1, "Issue", "ONLY_ISSUE"}, {0, nullptr, nullptr}};
using DropAcceptTable = DropAcceptEntry[];

// True when an entry before the end entry carries exactly this table name and class tag.
bool AcceptTableMatches(const DropAcceptEntry* table, const QString& tableName, const QString& classTag);

// The two header texts of a block. False when the block is not a whole header of the universal
// format (too short, or a text that runs past the block); a block whose version is not 1 gives true
// with both texts empty (it then matches no entry).
bool ReadBlockHeader(const std::uint8_t* block, std::size_t size, QString& tableName, QString& classTag);
bool ReadPacketTableName(QString& text, const std::vector<std::uint8_t>& block);
bool ReadPacketClassTag(QString& text, const std::vector<std::uint8_t>& block);

// The two header texts of the block in the data object (the clipboard when null); 1 when a block
// in the universal format was found, else 0.
int ReadPacketHeader(QString& tableName, QString& classTag, const DataTransferObject* dataObject);

// The rows that name an instrument: the instrument itself, a trade or report, a quote or own quote,
// an alert on either. The table of every window that takes just an instrument from what is dropped.
extern const DropAcceptEntry kInstrumentRowsAccept[];

// True when the block in the data object (the clipboard when null) is one the accept table takes.
bool DataObjectMatches(const DropAcceptEntry* table, const DataTransferObject* dataObject);
// Reads the universal block of the data object (the clipboard when null) and hands it to consume;
// 0 when there is none or it is refused (malformed, another version), else consume's result.
int ConsumeDataObject(const DataTransferObject* dataObject, const std::function<int(CFEDataObject&)>& consume);

// A new block holding the UTF-16 text and its 0 unit ((length + 1) x 2 bytes), for the clipboard.
std::vector<std::uint8_t> CopyTextToGlobal(const QString& text);
// The object's universal block.
std::vector<std::uint8_t> WriteDataObjectToGlobal(const CFEDataObject& object);

// The transfer of rows that the table models use (RowRecord::CopyToClipboard, StartDrag and the
// paste and drop defaults of DSTableBase): it puts universal blocks on the installed clipboard
// target (ClipboardTarget) and reads them from it, or from a dropped data object.
class UniversalDataTransfer final : public DSDataTransfer {
public:
    bool CopyToClipboard(const Fill& fill) override;
    void StartDrag(const Fill& fill) override;
    bool ReadHeader(const DataTransferObject* source, std::u16string& tableName, std::u16string& classTag) override;
    int ConsumeTable(const DataTransferObject* source, const Consume& consume) override;
};

// Installs the one UniversalDataTransfer as the table models' transfer (at start, by the GUI).
void InstallUniversalDataTransfer();
