#pragma once
// The Reports window: the trade reports under the reports filter panel (instrument, contra firm,
// kinds). A dropped instrument, firm, limit, quote or trade sets the filter; a report dragged within
// the list changes nothing. Each new report can be announced by the voice program
// ([Report] BeepOnNew). UM_SHOWREPORT (lparam = row id) selects that report.
#include "TradeListWindows.h"

class DSConnectionManager;
class TradeReportCache;

class CReportsWnd final : public TradeListWindow {
public:
    // Reads [Report] BeepOnNew; [ViewRate] ReportsWnd is read at creation. The model opens at the
    // first filter.
    explicit CReportsWnd(DSConnectionManager* manager = nullptr);
    ~CReportsWnd() override;

    TradeReportCache* ReportModel() const;

    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

protected:
    void SetModelFilter(const FilterSelection* selection, const ReportsFilterRecord* reports) override;
    bool IsModelReady() override;
};
