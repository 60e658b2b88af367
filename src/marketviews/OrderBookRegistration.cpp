// The order-book grid in the upper tab strip, under its title.
#include "OrderBookGrid.h"
#include "TabPages.h"
#include "TabUpWnd.h"

void RegisterOrderBookWindows()
{
    RegisterUpperTabWindow(UpperTitles::QuoteRetrieval, [](const UpperTabContext&) -> CFECurWnd* {
        return new CQuoteContainer;
    });
    // After a Tabs Order the strip lays the grid out again.
    CTabUpWnd::RegisterRelayout(UpperTitles::QuoteRetrieval, [](QWidget* window) {
        if (auto* grid = dynamic_cast<CQuoteContainer*>(window)) grid->ApplyLayout();
    });
    // The grid opens order pages in the main window's lower strip.
    CTabUpWnd::RegisterOrderTabs(UpperTitles::QuoteRetrieval, [](QWidget* window, QWidget* lower) {
        if (auto* grid = dynamic_cast<CQuoteContainer*>(window)) grid->SetOrderTabs(lower);
    });
}
