#pragma once
// The model of the Orders window: every order and quote of the login firm (the key range of
// "Quote" whose firm_name is the login firm), narrowed by the window's instrument filter and kept
// in the orders list's sort order. The rows, the filter, the range and the order come from
// AllQuotesFilterCache; this class adds what the window's list asks of its model: the search by
// settlement pair and the order-entry command of a double-clicked row.
#include "AllQuotes.h"

#include <atomic>
#include <cstdint>

class FilteredAllQuotesCache final : public AllQuotesFilterCache {
public:
    // Made without semaphores and not opened: the window's first filter opens it.
    explicit FilteredAllQuotesCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredAllQuotesCache() override;

    // 0 when row `index` cannot be selected or its instrument is unknown or an auction instrument;
    // a buy (5296) or sell (5297) order when the instrument trades signed, else a quote update
    // (5311). Every row is the own firm's, so no trade report arises.
    int GetRowCommand(std::int32_t index) override;

    // Colour group 42: "StopOrder" (36) for a stop order, else "Text" (5). Read again whenever
    // the colour options change, so an open Orders window follows them.
    void RefreshColors() override;
    std::uint32_t GetCellTextColor(std::int32_t column) override;

protected:
    QStringView SearchText(const AllQuotesRow& row) const override { return row.settl_pair; }

private:
    std::atomic<std::uint32_t> textColor_{0};
    std::atomic<std::uint32_t> stopColor_{0};
};
