#pragma once
// The areas above the shell (market views, order entry, alerts, administration) plug into the
// program here, so the shell never includes their headers. The program registers each area once,
// before the application object starts:
// - windows: registers the area's tab makers; called once per process, before the first main window;
// - start: makes the area's application-wide objects, after the global caches and before the main
//   window (areas in registration order);
// - exit: deletes them, after the main window is gone and before the global caches (reverse order).
#include <functional>
#include <string>

struct AreaModule {
    std::string name;
    std::function<void()> windows;
    std::function<void()> start;
    std::function<void()> exit;
};

// Adds an area; a second area of the same name replaces the first.
void RegisterAreaModule(AreaModule module);
// Forgets every area (tests).
void ClearAreaModules();

// Called by the shell.
void RegisterAreaWindows(); // once per process; later calls do nothing
void StartAreaModules();
void ExitAreaModules();     // only the areas whose start ran, each once
