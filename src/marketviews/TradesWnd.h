#pragma once
// The Trades window: the market's trades under the trades filter panel, one instrument, a group of
// instruments or all. A dropped instrument, quote or trade filters by its instrument. Each new trade
// can be announced by the voice program ([Trade] BeepOnNew).
#include "TradeListWindows.h"

class DSConnectionManager;
class FilteredTradeCache;

class CTradesWnd final : public TradeListWindow {
public:
    // Reads [Trade] BeepOnNew and [TradesWnd] ViewRate. The model opens at the first filter.
    explicit CTradesWnd(DSConnectionManager* manager = nullptr);
    ~CTradesWnd() override;

    FilteredTradeCache* TradeModel() const;

    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

protected:
    void SetModelFilter(const FilterSelection* selection, const ReportsFilterRecord* reports) override;
    bool IsModelReady() override;
};
