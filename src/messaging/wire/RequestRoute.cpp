#include "RequestRoute.h"

RequestRoute RouteRequest(RequestOrigin origin, std::uint32_t typeWord)
{
    const bool checked = (typeWord & ISSUE_TYPE_CHECKED) != 0;
    const bool orderBook = (typeWord & ISSUE_TYPE_ORDER_BOOK) && (typeWord & ISSUE_TYPE_ORDER_BOOK2);
    switch (origin) {
    case RequestOrigin::TradeReport:
        if (checked) return {RequestService::CheckServer, CHECKED_TRADE, true};
        return {RequestService::BackServer, COREMSG_TRADE, false};
    case RequestOrigin::QuickOrder:
        // Without either route bit the quick order still goes to the back server: there is no
        // default destination to fall back on.
        if (checked) return {RequestService::CheckServer, CHECKED_ORDER, true};
        return {RequestService::BackServer, COREMSG_ORDER, false};
    case RequestOrigin::OrderDialog:
    default:
        if (checked) return {RequestService::CheckServer, CHECKED_ORDER, true};
        if (orderBook) return {RequestService::BackServer, COREMSG_ORDER, false};
        return {RequestService::BackServer, COREMSG_QUOTE, false};
    }
}
