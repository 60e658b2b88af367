#pragma once
// The middle column of the main window: the upper tab strip over the lower one.
#include "MainFrame.h"

#include <memory>

std::unique_ptr<MainPaneHook> MakeMainPane2();
