/*
 * Stores two makers that build a minder under the given parent. CreateMinder runs before FontRelay
 * is asked for, and the pair goes back to the pane.
 */
#include "MinderRegistration.h"

#include "FirmMinderWnd.h"
#include "MainPanes.h"
#include "MarketMinderWnd.h"

void RegisterMinderPanes()
{
    SetMainPaneContentMaker(MainPaneContent::MarketMinder, [](QWidget* parent) {
        auto* minder = new CMarketMinder(parent);
        minder->CreateMinder();
        return MainPaneContentWindow{minder, minder->FontRelay()};
    });
    SetMainPaneContentMaker(MainPaneContent::FirmMinder, [](QWidget* parent) {
        auto* minder = new COwnQuotes(nullptr, parent);
        minder->CreateMinder();
        return MainPaneContentWindow{minder, minder->FontRelay()};
    });
}
