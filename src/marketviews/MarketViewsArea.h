#pragma once
// The market views as one area of the program: their windows in the upper tab strip and the panes.
void RegisterMarketViewsArea();
