/*
 * Binds the shared list window to a trade-report cache. A drop is turned into a filter record and
 * handed straight to ApplyRecord, the same path a posted record takes, which ends in
 * SetModelFilter here. The cache is created in the constructor call to the base and reached
 * afterwards by a downcast.
 */
#include "ReportsWnd.h"

#include "ColumnSets.h"
#include "TradeCaches.h"

namespace {
const DropAcceptEntry kReportsAccepts[] = {
    {1, "Issue", ""},
    {1, "Issue", "ONLY_ISSUE"},
    {1, "Issue", "class_CQuoteDetailDlg"},
    {1, "Issue", "class_CMVItem"},
    {1, "Issue", "class_CMMItem"},
    {1, "Firm", ""},
    {1, "Limits", ""},
    {1, "Trade", "class_CReportItem"},
    {1, "Trade", "class_CTradeItem"},
    {1, "Quote", "class_CQuoteItem"},
    {1, "Quote", "class_COwnQuoteItem"},
    {0, nullptr, nullptr},
};
} // namespace

CReportsWnd::CReportsWnd(DSConnectionManager* manager)
    : TradeListWindow(TradeListKind::Reports, new ReportsColumnSet, new TradeReportCache(ManagerOf(manager)))
{
    HandleMessage(UM_SHOWREPORT, [this](FeMessage& m) -> std::intptr_t {
        List()->SelectRowById(static_cast<std::uint32_t>(m.lparam), true);
        return 1;
    });
}

// Leaves while IsModelReady still resolves to this class; once this destructor is done, an insert
// notice would reach the base's pure virtual.
CReportsWnd::~CReportsWnd() { LeaveListeners(); }

TradeReportCache* CReportsWnd::ReportModel() const { return static_cast<TradeReportCache*>(Model()); }

const DropAcceptEntry* CReportsWnd::GetAcceptTable() { return kReportsAccepts; }

int CReportsWnd::ConsumeData(CFEDataObject& data, int, int y)
{
    const std::int32_t mask = Panel() ? Panel()->GetActMask() : -1;
    // With a panel 60 high, y = 60 still counts as the panel and y = 61 as the list.
    ReportsDropResult result = ReportsFilterFromDrop(data, y > PanelHeight(), mask);
    if (!result.accepted) return 0;
    // Accepted without a record means the drop is handled but the current filter stays.
    if (!result.record) return 1;
    FeMessage m;
    m.message = UM_POSTOBJECT;
    m.payload = std::make_unique<ReportsFilterRecord>(*result.record);
    ApplyRecord(m);
    return 1;
}

void CReportsWnd::SetModelFilter(const FilterSelection*, const ReportsFilterRecord* reports)
{
    if (!reports) return;
    TradeReportCache::Filter filter;
    filter.issue = reports->instrument;
    filter.firms = reports->contraFirm;
    filter.mask = reports->actMask;
    ReportModel()->SetFilter(filter);
}

bool CReportsWnd::IsModelReady() { return ReportModel()->IsReady(); }
