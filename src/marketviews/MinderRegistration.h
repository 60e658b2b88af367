#pragma once
// Puts the Market Minder and the Firm Minder into the main window's first pane. Call before the
// main window is built.
void RegisterMinderPanes();
