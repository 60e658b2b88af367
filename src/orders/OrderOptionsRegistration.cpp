// The order-entry area's pages of the options sheet.
#include "BuySellOptions.h"
#include "OptionsSheet.h"
#include "QuoteTradePages.h"

// Ties each page id to a factory that makes the page only when called, handing the caller's parent
// widget on, so registering builds no page itself.
void RegisterOrderOptionPages()
{
    RegisterOptionsPage(kOptionsPageQuoteRetrieval, [](QWidget* parent) -> PropertyPage* { return new CQRPropPage(parent); });
    RegisterOptionsPage(kOptionsPageTradePane, [](QWidget* parent) -> PropertyPage* { return new CTAPropPage(parent); });
    RegisterOptionsPage(kOptionsPageBuySell, [](QWidget* parent) -> PropertyPage* { return new CBuySellPropPage(parent); });
}
