#pragma once
// How the application object makes its main window: made first (its window exists, not yet
// loaded), then loaded from the frame resource (menu, accelerators, icon, title, panes). Kept
// apart so the main frame plugs in here without changes to the start-up sequence.
#include <memory>

class FeFrame;

// Makes the main window object; null when it cannot be made.
std::unique_ptr<FeFrame> NewAppMainWindow();
// Loads the main window from its frame resource and shows it; false when it cannot be loaded.
bool LoadAppMainWindow(FeFrame& frame);
