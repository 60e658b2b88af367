// Feeds arbitrary bodies to the table row readers: the first byte chooses the table and whether a
// whole row or a change message is read. A body that does not decode must be refused, never read
// past its end.
#include "TableRecordCodec.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const auto tables = TableSchemaList();
    const TableDescriptor& table = tables[data[0] % tables.size()];
    MsgRecord msg;
    if (msg.SetBody(data + 1, static_cast<std::uint32_t>(size - 1))) return 0;
    TableRecord record(table);
    if (data[0] & 0x80) (void)table.UnpackDelta(record.Data(), msg);
    else (void)table.UnpackRecord(record.Data(), msg);
    (void)table.RecordHash(record.Data());
    (void)table.IsEmptyRecord(record.Data());
    MsgRecord again;
    (void)table.PackRecord(again, record.Data());
    return 0;
}
