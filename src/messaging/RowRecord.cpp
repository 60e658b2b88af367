#include "RowRecord.h"

#include "DSDataTransfer.h"

namespace {
DSDataTransfer* g_transfer = nullptr;
}

DSDataTransfer* GetDSDataTransfer()
{
    return g_transfer;
}

void SetDSDataTransfer(DSDataTransfer* transfer)
{
    g_transfer = transfer;
}

RowRecord::~RowRecord() = default;

int RowRecord::TestAttribute(int) const
{
    return 0;
}

void RowRecord::CopyToClipboard(void*, void* context) const
{
    if (DSDataTransfer* t = GetDSDataTransfer()) t->CopyToClipboard([&](CFEDataObject& object) { ExportTo(object, context); });
}

void RowRecord::StartDrag(void*, void* context) const
{
    if (DSDataTransfer* t = GetDSDataTransfer()) t->StartDrag([&](CFEDataObject& object) { ExportTo(object, context); });
}

void RowRecord::ExportTo(CFEDataObject&, void*) const {}
