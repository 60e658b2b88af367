#pragma once
// The Orders window: every order and quote of the login firm under the orders filter panel. A
// dropped instrument, quote or trade filters by its instrument.
#include "TradeListWindows.h"

class DSConnectionManager;
class FilteredAllQuotesCache;

class CAllQuotesWnd final : public TradeListWindow {
public:
    // Reads [OrdersWnd] ViewRate. The model opens at the first filter.
    explicit CAllQuotesWnd(DSConnectionManager* manager = nullptr);
    ~CAllQuotesWnd() override;

    FilteredAllQuotesCache* OrdersModel() const;

    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

protected:
    void SetModelFilter(const FilterSelection* selection, const ReportsFilterRecord* reports) override;
    bool IsModelReady() override;
};
